// The binary writer of the component stream.
#include <cstring>
#include <limits>

#include "platform/core/Encoding.h"
#include "platform/core/Streams.h"
#include "platform/core/StreamValues.h"

using namespace vx;

// Picks the smallest encoding by comparing the UTF-8 size with twice the UTF-16 length. "abc" is 3
// bytes, under 6, with no byte of 0x80 or more, so it gets vaString. "café" is 5 bytes, under 8,
// but has a high byte, so it gets vaUTF8String. Text of three-byte characters, or an empty text,
// fails the size test and gets vaWString.
TValueType vx::StringValueType(StringView s) {
  std::string u = EncodeUtf8(s);
  if (u.size() < 2 * s.size()) {
    for (unsigned char c : u)
      if (c >= 0x80) return TValueType::vaUTF8String;
    return u.size() > 255 ? TValueType::vaLString : TValueType::vaString;
  }
  return TValueType::vaWString;
}

void TWriter::WriteRaw(const void* Data, size_t Size) {
  const auto* p = static_cast<const uint8_t*>(Data);
  FOut.insert(FOut.end(), p, p + Size);
}

void TWriter::WriteStr(const std::string& S) {
  // The name's length has to fit the single length byte, so longer names throw instead of being
  // cut.
  if (S.size() > 255) throw EWriteError("Name too long for the stream: " + S.substr(0, 40));
  FOut.push_back(static_cast<uint8_t>(S.size()));
  WriteRaw(S.data(), S.size());
}

// Chooses the narrowest signed width and writes the value's two's-complement low bytes. For
// example, 200 becomes 03 C8 00 and -300 becomes 03 D4 FE.
void TWriter::WriteInteger(int64_t V) {
  if (V >= -128 && V <= 127) {
    WriteValue(TValueType::vaInt8);
    FOut.push_back(static_cast<uint8_t>(static_cast<int8_t>(V)));
  } else if (V >= -32768 && V <= 32767) {
    WriteValue(TValueType::vaInt16);
    vx::stream::PutLE(FOut, static_cast<uint64_t>(V), 2);
  } else if (V >= std::numeric_limits<int32_t>::min() && V <= std::numeric_limits<int32_t>::max()) {
    WriteValue(TValueType::vaInt32);
    vx::stream::PutLE(FOut, static_cast<uint64_t>(V), 4);
  } else {
    WriteValue(TValueType::vaInt64);
    vx::stream::PutLE(FOut, static_cast<uint64_t>(V), 8);
  }
}

void TWriter::WriteString(StringView S) { WriteString(S, StringValueType(S)); }

// The caller's type is used as given. Only vaString is checked against its one-byte limit, and a
// non-string type throws before any byte is written.
void TWriter::WriteString(StringView S, TValueType AsType) {
  switch (AsType) {
    case TValueType::vaWString:
      WriteValue(AsType);
      // The count is in UTF-16 code units, and each unit is two little-endian bytes.
      vx::stream::PutLE(FOut, S.size(), 4);
      for (char16_t c : S) vx::stream::PutLE(FOut, c, 2);
      return;
    case TValueType::vaString: {
      std::string u = EncodeUtf8(S);
      // The check comes before the type byte, so a string that is too long leaves no partial
      // record behind.
      if (u.size() > 255) throw EWriteError("String too long for a short string value");
      WriteValue(AsType);
      WriteStr(u);
      return;
    }
    case TValueType::vaLString:
    case TValueType::vaUTF8String: {
      // Both types share one layout, a 4-byte byte count followed by the UTF-8 bytes; only the
      // type byte differs.
      std::string u = EncodeUtf8(S);
      WriteValue(AsType);
      vx::stream::PutLE(FOut, u.size(), 4);
      WriteRaw(u.data(), u.size());
      return;
    }
    default:
      throw EWriteError("Not a string value type");
  }
}

// The three reserved words get one-byte types instead of an identifier record. The comparison is
// case-sensitive, so "true" is written as an ordinary identifier.
void TWriter::WriteIdent(const std::string& S) {
  if (S == "False") {
    WriteValue(TValueType::vaFalse);
  } else if (S == "True") {
    WriteValue(TValueType::vaTrue);
  } else if (S == "nil") {
    WriteValue(TValueType::vaNil);
  } else {
    WriteValue(TValueType::vaIdent);
    WriteStr(S);
  }
}

// Every float is widened to the 10-byte extended layout, even though readers also accept narrower
// float types.
void TWriter::WriteFloat(double V) {
  WriteValue(TValueType::vaExtended);
  uint8_t ext[10];
  vx::stream::DoubleToExtended(V, ext);
  WriteRaw(ext, 10);
}

// The length field is 4 bytes, so blocks above the uint32 range are refused before anything is
// written.
void TWriter::WriteBinary(std::span<const uint8_t> Bytes) {
  if (Bytes.size() > std::numeric_limits<uint32_t>::max())
    throw EWriteError("Byte block too large");
  WriteValue(TValueType::vaBinary);
  vx::stream::PutLE(FOut, Bytes.size(), 4);
  WriteRaw(Bytes.data(), Bytes.size());
}

// Empty names are skipped because an empty name is what ends the set.
void TWriter::WriteSet(const std::vector<std::string>& Names) {
  WriteValue(TValueType::vaSet);
  for (const std::string& n : Names)
    if (!n.empty()) WriteStr(n);
  WriteStr("");
}

// Each item is 01, its properties, then 00; a final 00 closes the collection.
void TWriter::WriteCollection(const TCollection& C) {
  WriteValue(TValueType::vaCollection);
  // The nested-object prefix is cleared while items are written, so item property names are not
  // qualified by the path of the collection property. The prefix is restored afterwards.
  std::string saved = std::move(FPrefix);
  FPrefix.clear();
  for (int i = 0; i < C.Count(); ++i) {
    WriteListBegin();
    WriteProperties(*C.Items(i));
    WriteListEnd();
  }
  FPrefix = std::move(saved);
  WriteListEnd();
}

void TWriter::WritePropName(const std::string& Name) { WriteStr(FPrefix + Name); }

// The read callback is ignored here. Without data or a writer, no record is produced; otherwise
// the callback must write exactly one value after the name.
void TWriter::DefineProperty(const std::string& Name, std::function<void(TReader&)>,
                             std::function<void(TWriter&)> WriteData, bool HasData) {
  if (!HasData || !WriteData) return;
  WritePropName(Name);
  WriteData(*this);
}

void TWriter::DefineBinaryProperty(const std::string& Name,
                                   std::function<void(std::span<const uint8_t>)>,
                                   std::function<void(TBytes&)> WriteData, bool HasData) {
  if (!HasData || !WriteData) return;
  // The block is filled before the name is written, so a callback that throws leaves no name
  // without a value.
  TBytes block;
  WriteData(block);
  WritePropName(Name);
  WriteBinary(block);
}

// Builds the dotted owner path up to, but not including, the root. For example, Button1 owned by
// Panel1, which the root owns, gives "Panel1.Button1"; the root itself gives just its own name.
std::string TWriter::ReferencePath(const TComponent* C) const {
  if (C == FRoot) return EncodeUtf8(C->Name());
  std::string path = EncodeUtf8(C->Name());
  for (const TComponent* o = C->Owner(); o && o != FRoot; o = o->Owner())
    path = EncodeUtf8(o->Name()) + "." + path;
  return path;
}

void TWriter::WriteProperty(const TPersistent& Obj, const TPropInfo& P) {
  // A property whose stored test fails produces no record at all.
  if (!P.IsStored(Obj)) return;
  switch (P.Kind) {
    // A sub-object has no record of its own. Its properties are written flat under the accumulated
    // prefix, so nesting gives names like "A.B.Size".
    case TPropKind::Object: {
      const TPersistent* sub = P.GetObj(Obj);
      std::string saved = FPrefix;
      FPrefix += P.Name + ".";
      WriteProperties(*sub);
      FPrefix = std::move(saved);
      return;
    }
    case TPropKind::Collection:
      WritePropName(P.Name);
      WriteCollection(*dynamic_cast<const TCollection*>(P.GetObj(Obj)));
      return;
    case TPropKind::Integer: {
      int64_t v = P.GetOrd(Obj);
      WritePropName(P.Name);
      // An ordinal equal to one of the property's named constants is written as that identifier;
      // the first match in IntIdents wins.
      for (const auto& [name, value] : P.IntIdents)
        if (value == v) return WriteIdent(name);
      return WriteInteger(v);
    }
    case TPropKind::Boolean:
      WritePropName(P.Name);
      return WriteBoolean(P.GetOrd(Obj) != 0);
    case TPropKind::Enum: {
      int64_t v = P.GetOrd(Obj);
      WritePropName(P.Name);
      // An ordinal outside the name list is kept as a plain integer instead of failing.
      if (v >= 0 && v < static_cast<int64_t>(P.Names.size()))
        return WriteIdent(P.Names[static_cast<size_t>(v)]);
      return WriteInteger(v);
    }
    case TPropKind::Set: {
      uint64_t bits = static_cast<uint64_t>(P.GetOrd(Obj));
      std::vector<std::string> names;
      // Bit i of the ordinal selects Names[i], so at most 64 names can be stored.
      for (size_t i = 0; i < P.Names.size() && i < 64; ++i)
        if (bits & (uint64_t{1} << i)) names.push_back(P.Names[i]);
      WritePropName(P.Name);
      return WriteSet(names);
    }
    case TPropKind::Float:
      WritePropName(P.Name);
      return WriteFloat(P.GetFloat(Obj));
    case TPropKind::String:
      WritePropName(P.Name);
      return WriteString(P.GetStr(Obj));
    case TPropKind::Component: {
      auto* c = dynamic_cast<const TComponent*>(P.GetObj(Obj));
      if (!c || c->Name().empty()) return;  // an unnamed component cannot be found again
      WritePropName(P.Name);
      return WriteIdent(ReferencePath(c));
    }
  }
}

void TWriter::WriteProperties(const TPersistent& Obj) {
  for (const TPropInfo& p : Obj.Properties().Items()) WriteProperty(Obj, p);
  // DefineProperties is non-const, hence the const_cast. Defined values are written after the
  // published ones.
  const_cast<TPersistent&>(Obj).DefineProperties(*this);
}

void TWriter::WriteComponent(TComponent& C) {
  // A reader takes a header byte of F0 to FF for the filer flags, so a class name of 240 bytes
  // or more would be misread through its length byte: such a name gets an empty flag byte.
  const std::string cls = C.ClassName();
  if (cls.size() >= kFilerFlagMark) FOut.push_back(kFilerFlagMark);
  WriteStr(cls);
  WriteStr(EncodeUtf8(C.Name()));
  WriteProperties(C);
  WriteListEnd();
  // GetChildren receives the current root and calls back for each child to write, so every child
  // becomes a full nested component record. The final 00 ends the child list.
  C.GetChildren([this](TComponent& child) { WriteComponent(child); }, FRoot);
  WriteListEnd();
}

void TWriter::WriteRootComponent(TComponent& Root) {
  // The previous root is restored afterwards, so an enclosing write keeps building reference paths
  // from its own root.
  TComponent* savedRoot = FRoot;
  FRoot = &Root;
  WriteRaw("TPF0", 4);
  WriteComponent(Root);
  FRoot = savedRoot;
}

TBytes vx::WriteComponentToBytes(TComponent& Root) {
  TBytes out;
  TWriter w(out);
  w.WriteRootComponent(Root);
  return out;
}
