// The binary reader of the component stream.
#include <algorithm>
#include <cstring>
#include <exception>

#include "platform/core/Encoding.h"
#include "platform/core/StreamValues.h"
#include "platform/core/Streams.h"

using namespace vx;

namespace {

// Compares two strings ignoring case for ASCII letters only; any other byte, including UTF-8
// multibyte sequences, must match exactly, and strings of different lengths are unequal without
// comparing bytes. For example "Caption" matches "CAPTION", but "Ä" does not match "ä".
bool SameAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Subtracting 32 maps 'a'..'z' onto 'A'..'Z'; every other character passes through
           // unchanged.
           auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
           return up(x) == up(y);
         });
}

// Guards the nesting of lists, collections and child components.
struct TDepthGuard {
  TReader& R;
  int& Depth;
  // The counter is raised before the check, and the destructor of a fully constructed guard lowers
  // it again on any exit from the guarded scope, so FDepth counts only the nesting levels that are
  // currently open.
  TDepthGuard(TReader& r, int& d) : R(r), Depth(d) {
    if (++Depth > kMaxStreamDepth) R.Error("Stream nested too deeply");
  }
  ~TDepthGuard() { --Depth; }
};

}  // namespace

// Lets callers peek at the next type byte and decide whether an integer follows, for example an
// optional collection item order or an integer stored where a float is expected.
bool vx::IsIntegerType(TValueType t) {
  return t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32 ||
         t == TValueType::vaInt64;
}

bool vx::IsStringType(TValueType t) {
  return t == TValueType::vaString || t == TValueType::vaLString ||
         t == TValueType::vaUTF8String || t == TValueType::vaWString;
}

// Every read failure ends here, with the current offset appended, for example "List expected (at
// byte 37)". After ReadValue the offset already points past the type byte that was rejected.
void TReader::Error(const std::string& Message) const {
  throw EReadError(Message + " (at byte " + std::to_string(FPos) + ")");
}

// The test is written as N > FSize - FPos and not as FPos + N > FSize, so a huge N taken from the
// stream cannot wrap around. It relies on FPos never exceeding FSize. The returned pointer points
// into the input buffer; nothing is copied.
const uint8_t* TReader::Take(size_t N) {
  if (N > FSize - FPos) Error("Unexpected end of stream");
  const uint8_t* p = FData + FPos;
  FPos += N;
  return p;
}

// Consumes the type byte, while NextValue only peeks at it. Any byte value is cast; unknown values
// are rejected by the default branches of the callers' switches.
TValueType TReader::ReadValue() { return static_cast<TValueType>(ReadByte()); }

TValueType TReader::NextValue() {
  if (FPos >= FSize) Error("Unexpected end of stream");
  return static_cast<TValueType>(FData[FPos]);
}

void TReader::ReadListBegin() {
  if (ReadValue() != TValueType::vaList) Error("List expected");
}

// Lists, property lists and child lists all end with the null type byte, which this consumes.
void TReader::ReadListEnd() {
  if (ReadValue() != TValueType::vaNull) Error("End of list expected");
}

// Reads a short string: one length byte with no type byte, so at most 255 bytes. Used for names,
// class names, identifiers and set elements. A zero length gives an empty string, which ReadSet
// uses as its terminator.
std::string TReader::ReadStr() {
  size_t n = ReadByte();
  const uint8_t* p = Take(n);
  return std::string(reinterpret_cast<const char*>(p), n);
}

// The type byte selects the width, and the bytes are little-endian. Casting to the signed type of
// that width sign-extends the value: Int16 bytes FE FF give 0xFFFE, which becomes -2.
int64_t TReader::ReadInteger() {
  switch (ReadValue()) {
    case TValueType::vaInt8: return static_cast<int8_t>(ReadByte());
    case TValueType::vaInt16: return static_cast<int16_t>(vx::stream::GetLE(Take(2), 2));
    case TValueType::vaInt32: return static_cast<int32_t>(vx::stream::GetLE(Take(4), 4));
    case TValueType::vaInt64: return static_cast<int64_t>(vx::stream::GetLE(Take(8), 8));
    default: Error("Integer value expected");
  }
}

// A short string has a one-byte length; long, UTF-8 and wide strings have a 4-byte length. For
// wide strings the length counts UTF-16 units rather than bytes.
String TReader::ReadString() {
  TValueType t = ReadValue();
  size_t n = 0;
  switch (t) {
    case TValueType::vaString:
      n = ReadByte();
      break;
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
    case TValueType::vaWString:
      n = static_cast<size_t>(vx::stream::GetLE(Take(4), 4));
      break;
    default:
      Error("String value expected");
  }
  if (t == TValueType::vaWString) {
    // The length is compared against half the remaining bytes instead of doubling it, so a length
    // near the size limit cannot overflow 2 * n. For example, n = 3 needs 6 bytes.
    if (n > Remaining() / 2) Error("String length past the end of the stream");
    const uint8_t* p = Take(2 * n);
    String s(n, u'\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(vx::stream::GetLE(p + 2 * i, 2));
    return s;
  }
  // This gives a more specific message than the end-of-stream error that Take would raise for the
  // same case.
  if (n > Remaining()) Error("String length past the end of the stream");
  const uint8_t* p = Take(n);
  std::string_view bytes(reinterpret_cast<const char*>(p), n);
  // Short and long strings of older streams may carry the Japanese ANSI code page.
  if (t != TValueType::vaUTF8String && !IsValidUtf8(bytes)) return DecodeShiftJis(bytes);
  // Reached for UTF-8 strings and for short or long strings whose bytes are valid UTF-8, so pure
  // ASCII never goes through the Shift-JIS decoder.
  return DecodeUtf8(bytes);
}

// The boolean, nil and null type bytes are spelled out as words, so callers can match enum names
// and component references as plain text.
std::string TReader::ReadIdent() {
  switch (ReadValue()) {
    case TValueType::vaIdent: return ReadStr();
    case TValueType::vaFalse: return "False";
    case TValueType::vaTrue: return "True";
    case TValueType::vaNil: return "nil";
    case TValueType::vaNull: return "Null";
    default: Error("Identifier expected");
  }
}

// Only the two boolean type bytes are accepted; an integer 0 or 1 is rejected.
bool TReader::ReadBoolean() {
  TValueType t = ReadValue();
  if (t == TValueType::vaTrue) return true;
  if (t == TValueType::vaFalse) return false;
  Error("Boolean value expected");
}

// The type is only peeked at first, because ReadInteger consumes its own type byte. For every
// other type the byte is consumed before the switch. A single-precision value widens to double
// exactly.
double TReader::ReadFloat() {
  TValueType t = NextValue();
  if (IsIntegerType(t)) return static_cast<double>(ReadInteger());
  ReadValue();
  switch (t) {
    case TValueType::vaExtended: return vx::stream::ExtendedToDouble(Take(10));
    case TValueType::vaSingle: {
      // GetLE assembles the integer whatever the host byte order is, and memcpy then reinterprets
      // those 32 bits as a float without a pointer cast.
      uint32_t bits = static_cast<uint32_t>(vx::stream::GetLE(Take(4), 4));
      float f;
      std::memcpy(&f, &bits, 4);
      return f;
    }
    case TValueType::vaDouble: {
      uint64_t bits = vx::stream::GetLE(Take(8), 8);
      double d;
      std::memcpy(&d, &bits, 8);
      return d;
    }
    default: Error("Floating-point value expected");
  }
}

// A 4-byte length is followed by that many raw bytes, which are copied into the result.
TBytes TReader::ReadBinary() {
  if (ReadValue() != TValueType::vaBinary) Error("Byte block expected");
  size_t n = static_cast<size_t>(vx::stream::GetLE(Take(4), 4));
  if (n > Remaining()) Error("Byte block length past the end of the stream");
  const uint8_t* p = Take(n);
  return TBytes(p, p + n);
}

// A set is a run of short strings ended by an empty one, so an element can never have an empty
// name. Duplicate elements are kept in the list.
std::vector<std::string> TReader::ReadSet() {
  if (ReadValue() != TValueType::vaSet) Error("Set value expected");
  std::vector<std::string> names;
  for (;;) {
    std::string s = ReadStr();
    if (s.empty()) return names;
    names.push_back(std::move(s));
  }
}

// Steps over one value of any type without interpreting it. It recurses into lists and collection
// item properties under the depth guard, so a deeply nested stream raises EReadError instead of
// exhausting the stack.
void TReader::SkipValue() {
  TDepthGuard guard(*this, FDepth);
  switch (ReadValue()) {
    case TValueType::vaNull:
    case TValueType::vaFalse:
    case TValueType::vaTrue:
    case TValueType::vaNil:
      return;
    case TValueType::vaList:
      while (!EndOfList()) SkipValue();
      ReadListEnd();
      return;
    case TValueType::vaInt8: Take(1); return;
    case TValueType::vaInt16: Take(2); return;
    case TValueType::vaInt32: Take(4); return;
    case TValueType::vaInt64: Take(8); return;
    // Ten bytes, the same size that ReadFloat takes for the extended type.
    case TValueType::vaExtended: Take(10); return;
    case TValueType::vaSingle: Take(4); return;
    case TValueType::vaDouble: Take(8); return;
    case TValueType::vaString:
    case TValueType::vaIdent:
      Take(ReadByte());
      return;
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
    case TValueType::vaBinary:
      // The inner Take reads the 4-byte length, and the outer Take checks that length against the
      // remaining bytes before skipping.
      Take(static_cast<size_t>(vx::stream::GetLE(Take(4), 4)));
      return;
    case TValueType::vaWString: {
      size_t n = static_cast<size_t>(vx::stream::GetLE(Take(4), 4));
      // Halving the remaining byte count avoids the overflow that 2 * n could cause, as in
      // ReadString.
      if (n > Remaining() / 2) Error("String length past the end of the stream");
      Take(2 * n);
      return;
    }
    case TValueType::vaSet:
      // A nonzero length byte means an element follows, so the position steps back one byte and
      // ReadStr reads that length byte again. A zero byte ends the set and stays consumed.
      while (ReadByte() != 0) {
        --FPos;
        ReadStr();
      }
      return;
    // Mirrors ReadCollection without creating items: each item has an optional integer order and
    // then a list of name and value pairs.
    case TValueType::vaCollection:
      while (!EndOfList()) {
        if (IsIntegerType(NextValue())) ReadInteger();
        ReadListBegin();
        while (!EndOfList()) {
          ReadStr();
          SkipValue();
        }
        ReadListEnd();
      }
      ReadListEnd();
      return;
    default:
      // Stepping back makes the reported offset, and FData[FPos] in the message, refer to the
      // unknown type byte itself.
      --FPos;
      Error("Unknown value type " + std::to_string(FData[FPos]));
  }
}

// Extra values ---------------------------------------------------------------------------

void TReader::DefineProperty(const std::string& Name, std::function<void(TReader&)> ReadData,
                             std::function<void(TWriter&)>, bool) {
  // Runs from an object's DefineProperties during ReadProperty. Only the entry whose name matches
  // FPropName, ignoring ASCII case, reads, and only the first such entry, because FPropHandled
  // blocks the rest. The writer callback and the flag are ignored when reading. An entry without a
  // reader is passed over, so a later entry with the same name can still claim the value.
  if (FPropHandled || !ReadData || !SameAscii(Name, FPropName)) return;
  FPropHandled = true;
  ReadData(*this);
}

void TReader::DefineBinaryProperty(const std::string& Name,
                                   std::function<void(std::span<const uint8_t>)> ReadData,
                                   std::function<void(TBytes&)>, bool) {
  // Works like DefineProperty but reads the byte block itself. The span passed to the callback
  // points into the input buffer rather than a copy.
  if (FPropHandled || !ReadData || !SameAscii(Name, FPropName)) return;
  FPropHandled = true;
  if (ReadValue() != TValueType::vaBinary) Error("Byte block expected");
  size_t n = static_cast<size_t>(vx::stream::GetLE(Take(4), 4));
  if (n > Remaining()) Error("Byte block length past the end of the stream");
  const uint8_t* p = Take(n);
  ReadData(std::span<const uint8_t>(p, n));
}

// Properties ----------------------------------------------------------------------------

void TReader::ReadProperties(TPersistent& Obj) {
  while (!EndOfList()) ReadProperty(Obj);
  // Properties are name and value pairs up to the end marker. Consuming the marker here leaves the
  // stream at the next child component or item.
  ReadListEnd();
}

void TReader::ReadProperty(TPersistent& Obj) {
  // The name may be a dotted path, for example "Font.Height". Every segment before the last must
  // name an Object property whose object is not null, and the walk descends into that object. The
  // last segment is then looked up in the object reached.
  std::string path = ReadStr();
  TPersistent* inst = &Obj;
  std::string_view rest = path;
  for (size_t dot; (dot = rest.find('.')) != std::string_view::npos;) {
    std::string_view seg = rest.substr(0, dot);
    const TPropInfo* p = inst->Properties().Find(seg);
    if (!p || p->Kind != TPropKind::Object || !p->GetObj(*inst))
      Error("Property " + path + " does not exist");
    inst = p->GetObj(*inst);
    rest = rest.substr(dot + 1);
  }
  if (const TPropInfo* p = inst->Properties().Find(rest)) {
    ReadPropValue(*inst, *p);
    return;
  }
  // A name that is not a published property is offered to DefineProperties. The outer name and
  // flag are saved and restored, so a defined property whose reader itself calls ReadProperty
  // cannot corrupt the state of the caller.
  std::string savedName = std::move(FPropName);
  bool savedHandled = FPropHandled;
  FPropName = std::string(rest);
  FPropHandled = false;
  inst->DefineProperties(*this);
  bool handled = FPropHandled;
  FPropName = std::move(savedName);
  FPropHandled = savedHandled;
  // When nothing claimed the name, its value bytes are still unread. Raising an error here stops
  // the read before it can continue at a misaligned position.
  if (!handled) Error("Property " + path + " does not exist");
}

// Each branch consumes exactly one value, chosen by the kind of the property.
void TReader::ReadPropValue(TPersistent& Obj, const TPropInfo& P) {
  switch (P.Kind) {
    case TPropKind::Integer: {
      // An integer property may be stored as an identifier, which IntIdents maps to its value,
      // matched ignoring ASCII case.
      if (NextValue() == TValueType::vaIdent) {
        std::string id = ReadIdent();
        for (const auto& [name, value] : P.IntIdents)
          if (SameAscii(name, id)) return P.SetOrd(Obj, value);
        Error("Invalid property value " + id + " of " + P.Name);
      }
      return P.SetOrd(Obj, ReadInteger());
    }
    case TPropKind::Boolean:
      return P.SetOrd(Obj, ReadBoolean() ? 1 : 0);
    case TPropKind::Enum: {
      // An enum also accepts its ordinal, checked against the number of names: three names accept
      // 0 to 2.
      if (IsIntegerType(NextValue())) {
        int64_t v = ReadInteger();
        if (v < 0 || v >= static_cast<int64_t>(P.Names.size()))
          Error("Invalid property value of " + P.Name);
        return P.SetOrd(Obj, v);
      }
      std::string id = ReadIdent();
      for (size_t i = 0; i < P.Names.size(); ++i)
        if (SameAscii(P.Names[i], id)) return P.SetOrd(Obj, static_cast<int64_t>(i));
      Error("Invalid property value " + id + " of " + P.Name);
    }
    // Each element name's index in Names becomes one bit, so only the first 64 names can be
    // stored. For example, names a, b, c with the set [a, c] give bits 0b101, which is 5. An
    // unknown name raises an error.
    case TPropKind::Set: {
      uint64_t bits = 0;
      for (const std::string& id : ReadSet()) {
        size_t i = 0;
        while (i < P.Names.size() && !SameAscii(P.Names[i], id)) ++i;
        if (i == P.Names.size() || i >= 64) Error("Invalid set element " + id + " of " + P.Name);
        bits |= uint64_t{1} << i;
      }
      return P.SetOrd(Obj, static_cast<int64_t>(bits));
    }
    case TPropKind::Float:
      return P.SetFloat(Obj, ReadFloat());
    case TPropKind::String:
      return P.SetStr(Obj, ReadString());
    // References are not resolved yet, because the target may be read later in the stream. The
    // path, an identifier or a string converted to UTF-8, is queued and set by ResolveFixups. Only
    // nil is applied at once.
    case TPropKind::Component: {
      TValueType t = NextValue();
      if (t == TValueType::vaNil) {
        ReadValue();
        return P.SetComp(Obj, nullptr);
      }
      std::string target = t == TValueType::vaIdent ? ReadIdent() : EncodeUtf8(ReadString());
      FFixups.push_back(TFixup{&Obj, &P, std::move(target)});
      return;
    }
    // Items are read into the collection object that the getter returns; the property itself is
    // never replaced.
    case TPropKind::Collection: {
      auto* c = dynamic_cast<TCollection*>(P.GetObj(Obj));
      if (!c) Error("Property " + P.Name + " has no collection");
      return ReadCollection(*c);
    }
    // Only nil is accepted here; it is consumed and leaves the object unchanged. Values of the
    // object's own properties arrive as dotted paths, which ReadProperty handles.
    case TPropKind::Object:
      if (NextValue() == TValueType::vaNil) {
        ReadValue();
        return;
      }
      Error("Invalid property value of " + P.Name);
  }
}

void TReader::ReadCollection(TCollection& C) {
  if (ReadValue() != TValueType::vaCollection) Error("Collection expected");
  TDepthGuard guard(*this, FDepth);
  // A collection read twice drops its old items: references still waiting for them go too.
  std::erase_if(FFixups, [&C](const TFixup& f) {
    // The walk follows the owner chain, so references queued for an item of this collection, or
    // for anything owned by one, are removed before Clear deletes those items.
    for (const TPersistent* o = f.Instance; o; o = o->GetOwner())
      if (o == &C) return true;
    return false;
  });
  C.Clear();
  while (!EndOfList()) {
    // Items are appended in stream order, so the order value is read and dropped.
    if (IsIntegerType(NextValue())) ReadInteger();  // the item order is not needed
    ReadListBegin();
    // The item is created before its properties are read, so each property lands on a fresh item.
    TCollectionItem* item = C.Add();
    ReadProperties(*item);
  }
  ReadListEnd();
  // Called once, after all items have been read.
  C.Changed();
}

// Components ----------------------------------------------------------------------------

namespace {
// The optional filer-flag byte before a component header: inherited, child position, inline.
void SkipFilerFlags(TReader& r) {
  // NextValue only peeks, so without the mark nothing is consumed. Only the low four bits of the
  // byte are flags, and bit 0x02 says that an integer child position follows, which is read and
  // discarded.
  if ((static_cast<uint8_t>(r.NextValue()) & kFilerFlagMark) != kFilerFlagMark) return;
  uint8_t flags = static_cast<uint8_t>(r.ReadValue()) & 0x0F;
  if (flags & 0x02) r.ReadInteger();
}
}  // namespace

void TReader::ReadComponentBody(TComponent& C) {
  // A component found again by name is recorded only once, so Loaded later runs once for it.
  // csReading is cleared at the end of this method, but csLoading stays set until
  // ReadRootComponent calls Loaded.
  if (std::find(FLoaded.begin(), FLoaded.end(), &C) == FLoaded.end()) FLoaded.push_back(&C);
  C.FState |= csLoading | csReading;
  ReadProperties(C);
  while (!EndOfList()) ReadComponent();
  ReadListEnd();
  C.FState &= ~csReading;
}

// A component with this name under the root is reused; otherwise one is created from the factory
// for the class name, given the root. Only a component created here is deleted when reading its
// body fails. It is removed from FLoaded first, so no deleted pointer is left there.
TComponent* TReader::ReadComponent() {
  TDepthGuard guard(*this, FDepth);
  SkipFilerFlags(*this);
  std::string className = ReadStr();
  String name = DecodeUtf8(ReadStr());
  TComponent* c = FRoot->FindComponent(name);
  bool created = false;
  if (!c) {
    TComponentFactory factory = FindComponentFactory(className);
    if (!factory) Error("Class " + className + " not found");
    c = factory(FRoot);
    if (!c) Error("Class " + className + " cannot be created");
    created = true;
  }
  try {
    if (created) c->SetName(name);
    ReadComponentBody(*c);
  } catch (const EComponentError& e) {
    if (created) {
      FLoaded.erase(std::remove(FLoaded.begin(), FLoaded.end(), c), FLoaded.end());
      delete c;
    }
    Error(e.what());
  } catch (...) {
    if (created) {
      FLoaded.erase(std::remove(FLoaded.begin(), FLoaded.end(), c), FLoaded.end());
      delete c;
    }
    throw;
  }
  return c;
}

// The path is split at dots, so "Form2.Edit1" gives Form2 and Edit1. The first segment is searched
// among the root's components, then compared with the root's own name ignoring case, then looked
// up globally. Each later segment is searched inside the component found so far. A miss at any
// step returns null.
TComponent* TReader::ResolvePath(const std::string& Path) const {
  std::vector<String> segs;
  size_t start = 0;
  for (;;) {
    size_t dot = Path.find('.', start);
    segs.push_back(DecodeUtf8(Path.substr(start, dot == std::string::npos ? dot : dot - start)));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  TComponent* cur = FRoot->FindComponent(segs[0]);
  // The check for an empty name keeps an empty first segment from matching a root that has no
  // name.
  if (!cur && !segs[0].empty() && UpperCase(segs[0]) == UpperCase(FRoot->Name())) cur = FRoot;
  if (!cur) cur = FindGlobalComponent(segs[0]);
  for (size_t i = 1; cur && i < segs.size(); ++i) cur = cur->FindComponent(segs[i]);
  return cur;
}

void TReader::ResolveFixups() {
  std::vector<TFixup> fixups = std::move(FFixups);
  // A moved-from vector is only valid, not necessarily empty, so it is cleared explicitly. Fixups
  // whose path does not resolve are dropped, and their properties keep their current values.
  FFixups.clear();
  for (const TFixup& f : fixups)
    if (TComponent* target = ResolvePath(f.Path)) f.Prop->SetComp(*f.Instance, target);
}

void TReader::ReadRootComponent(TComponent& Root) {
  // The order is signature, filer flags, class name, name, optional rename, body, fixups, and then
  // Loaded. If reading fails, the loading flags are removed from every component recorded so far
  // and no Loaded call runs.
  FRoot = &Root;
  FLoaded.clear();
  FFixups.clear();
  try {
    const uint8_t* sig = Take(4);
    if (std::memcmp(sig, "TPF0", 4) != 0) Error("Invalid stream format");
    SkipFilerFlags(*this);
    ReadStr();  // the class name is not compared: a settings file may come from a subclass
    String name = DecodeUtf8(ReadStr());
    Root.FState |= csLoading | csReading;
    FLoaded.push_back(&Root);
    if (!name.empty() && name != Root.Name()) {
      // A top-level form keeps program-wide names unique, as a second instance needs.
      String unique = name;
      // If another global component already holds the name, numbered suffixes are tried: "Form1"
      // becomes "Form1_1", then "Form1_2", until the name is free or belongs to the root itself.
      for (int i = 1; FindGlobalComponent(unique) && FindGlobalComponent(unique) != &Root; ++i)
        unique = name + u"_" + IntToStr(i);
      try {
        Root.SetName(unique);
      } catch (const EComponentError& e) {
        Error(e.what());
      }
    }
    ReadComponentBody(Root);
    ResolveFixups();
  } catch (...) {
    for (TComponent* c : FLoaded) c->FState &= ~(csLoading | csReading);
    FLoaded.clear();
    FFixups.clear();
    throw;
  }
  // Components receive Loaded in the order they were recorded, with each parent before its
  // children. csReading is cleared before the call and csLoading after it. An exception from one
  // Loaded does not stop the others; the first one is rethrown once all have run.
  std::vector<TComponent*> loaded = std::move(FLoaded);
  FLoaded.clear();
  std::exception_ptr failure;
  for (TComponent* c : loaded) {
    c->FState &= ~csReading;
    try {
      c->Loaded();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    c->FState &= ~csLoading;
  }
  if (failure) std::rethrow_exception(failure);
}

// The reader points into Data, so the buffer must stay alive for the whole call.
void vx::ReadComponentFromBytes(const uint8_t* Data, size_t Size, TComponent& Root) {
  TReader r(Data, Size);
  r.ReadRootComponent(Root);
}
