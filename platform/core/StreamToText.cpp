// Binary component stream -> text form. Works on the bytes alone, without the classes.
#include <charconv>
#include <cstring>

#include "platform/core/Encoding.h"
#include "platform/core/StreamText.h"
#include "platform/core/StreamValues.h"

using namespace vx;

namespace {

using vx::stream::GetLE;

// Letters and the underscore may start a word; digits and dots may follow, so dotted property
// paths such as Font.Height print without quotes.
bool IsWordChar(char c, bool first) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         (!first && ((c >= '0' && c <= '9') || c == '.'));
}

// These words are keywords of the text form, and the comparison is case-sensitive. A name equal to
// one of them is quoted so the parser does not read it as a keyword.
bool IsKeyword(std::string_view s) {
  return s == "object" || s == "end" || s == "item" || s == "flags" || s == "trailer" ||
         s == "True" || s == "False" || s == "nil";
}

// For example, "Font.Height" prints bare, while "1abc", "end" and an empty name print quoted.
bool IsBareWord(std::string_view s) {
  if (s.empty() || IsKeyword(s)) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (!IsWordChar(s[i], i == 0)) return false;
  return true;
}

// Appends quoted parts and #n escapes. Units are bytes (byte strings) or UTF-16 units.
class TLiteral {
 public:
  // FOpen tracks whether a quote is currently open, and FEmpty whether anything has been written.
  // Text("a'b"), Escape(13) and Text("c") produce 'a''b'#13'c'.
  explicit TLiteral(std::string& out) : FOut(out) {}
  // Closes the literal; an empty one is written as ''. Called explicitly, not from a
  // destructor, because appending can fail.
  void Finish() {
    Close();
    if (FEmpty) FOut += "''";
  }
  void Text(std::string_view utf8) {
    if (!FOpen) FOut += '\'';
    FOpen = true;
    FEmpty = false;
    for (char c : utf8) {
      if (c == '\'') FOut += '\'';
      FOut += c;
    }
  }
  // The open quote is closed first, so the escape stands between quoted parts.
  void Escape(uint32_t n) {
    Close();
    FEmpty = false;
    FOut += '#';
    FOut += std::to_string(n);
  }

 private:
  void Close() {
    if (FOpen) FOut += '\'';
    FOpen = false;
  }
  std::string& FOut;
  bool FOpen = false;
  bool FEmpty = true;
};

bool IsControl(uint32_t c) { return c < 0x20 || c == 0x7F; }

// Length of the valid UTF-8 sequence at p (0 when invalid).
size_t Utf8SeqLen(std::string_view s, size_t i) {
  // Tries lengths 1 to 4 and returns the first length whose bytes form valid UTF-8, never reading
  // past the end of the string.
  for (size_t len = 1; len <= 4 && i + len <= s.size(); ++len)
    if (IsValidUtf8(s.substr(i, len))) return len;
  return 0;
}

// Valid UTF-8 characters that are not control characters are written as text; invalid bytes and
// control bytes become #n escapes of one byte each. The bytes 41 0D FF give 'A'#13#255.
void PutByteLiteral(std::string& out, std::string_view bytes) {
  TLiteral lit(out);
  for (size_t i = 0; i < bytes.size();) {
    auto b = static_cast<unsigned char>(bytes[i]);
    size_t len = Utf8SeqLen(bytes, i);
    if (len == 0 || IsControl(b)) {
      lit.Escape(b);
      ++i;
    } else {
      lit.Text(bytes.substr(i, len));
      i += len;
    }
  }
  lit.Finish();
}

// A surrogate pair is written as one UTF-8 character. A lone surrogate or a control unit cannot be
// written as UTF-8 text, so it becomes a #n escape of one UTF-16 unit.
void PutUnitLiteral(std::string& out, const String& s) {
  TLiteral lit(out);
  for (size_t i = 0; i < s.size();) {
    char16_t c = s[i];
    bool high = c >= 0xD800 && c <= 0xDBFF;
    bool pair = high && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
    if (pair) {
      lit.Text(EncodeUtf8(s.substr(i, 2)));
      i += 2;
    } else if ((c >= 0xD800 && c <= 0xDFFF) || IsControl(c)) {
      lit.Escape(c);
      ++i;
    } else {
      lit.Text(EncodeUtf8(s.substr(i, 1)));
      ++i;
    }
  }
  lit.Finish();
}

// Decides whether a wide string needs the w prefix. Without the prefix, #n would mean a character
// rather than one UTF-16 unit.
bool HasLoneSurrogate(const String& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
      ++i;
    else if (c >= 0xD800 && c <= 0xDFFF)
      return true;
  }
  return false;
}

// Writes two uppercase digits per byte, with no separators.
void PutHex(std::string& out, const uint8_t* p, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  for (size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
}

// Converts in one forward pass, appending text as the bytes are read, with all readers sharing
// FPos. Run moves FOut out, so each object converts only once.
class TToText {
 public:
  TToText(std::span<const uint8_t> bytes, bool expand) : FData(bytes), FExpand(expand) {}

  std::string Run() {
    const uint8_t* sig = Take(4);
    if (std::memcmp(sig, "TPF0", 4) != 0) Error("Invalid stream format");
    Component(0);
    // Bytes after the root component are kept as trailer hex, so converting back reproduces them.
    if (FPos < FData.size()) {
      FOut += "trailer {";
      PutHex(FOut, FData.data() + FPos, FData.size() - FPos);
      FOut += "}\n";
    }
    return std::move(FOut);
  }

 private:
  [[noreturn]] void Error(const std::string& m) const {
    throw EReadError(m + " (at byte " + std::to_string(FPos) + ")");
  }
  // Uses the same overflow-safe bounds test as the binary reader.
  const uint8_t* Take(size_t n) {
    if (n > FData.size() - FPos) Error("Unexpected end of stream");
    const uint8_t* p = FData.data() + FPos;
    FPos += n;
    return p;
  }
  uint8_t Byte() { return *Take(1); }
  uint8_t Peek() {
    if (FPos >= FData.size()) Error("Unexpected end of stream");
    return FData[FPos];
  }
  std::string_view Bytes(size_t n) {
    const uint8_t* p = Take(n);
    return std::string_view(reinterpret_cast<const char*>(p), n);
  }
  std::string_view ShortStr() { return Bytes(Byte()); }
  size_t Len4() { return static_cast<size_t>(GetLE(Take(4), 4)); }
  void Indent(int depth) { FOut.append(static_cast<size_t>(depth) * 2, ' '); }
  // Only checks the depth; each recursive call passes depth + 1 down itself.
  void Enter(int depth) const {
    if (depth > kMaxStreamDepth) Error("Stream nested too deeply");
  }

  void Name(std::string_view s) {
    if (IsBareWord(s))
      FOut += s;
    else
      PutByteLiteral(FOut, s);
  }

  // The child position comes before the class and name in the stream but is printed after the
  // header. Swapping FOut with a scratch string lets Value render it out of order, giving for
  // example "object X: TY flags F2 3".
  void Component(int depth) {
    Enter(depth);
    int flags = -1;
    bool hasPos = false;
    std::string position;
    if ((Peek() & kFilerFlagMark) == kFilerFlagMark) {
      flags = Byte();
      hasPos = (flags & 0x02) != 0;
      if (hasPos) {
        std::swap(position, FOut);
        Value(depth + 1);
        std::swap(position, FOut);
      }
    }
    Indent(depth);
    FOut += "object ";
    std::string_view cls = ShortStr();
    std::string_view name = ShortStr();
    // Written name first, as the header reads in the text form.
    Name(name);
    FOut += ": ";
    Name(cls);
    if (flags >= 0) {
      FOut += " flags ";
      static const char* digits = "0123456789ABCDEF";
      FOut += digits[flags >> 4];
      FOut += digits[flags & 15];
      if (hasPos) {
        FOut += ' ';
        FOut += position;
      }
    }
    FOut += '\n';
    Properties(depth + 1);
    while (Peek() != 0) Component(depth + 1);
    // Consumes the zero byte that ends the list of children.
    Byte();
    Indent(depth);
    FOut += "end\n";
  }

  void Properties(int depth) {
    Enter(depth);
    while (Peek() != 0) {
      Indent(depth);
      Name(ShortStr());
      FOut += " = ";
      Value(depth);
      FOut += '\n';
    }
    // Consumes the zero byte that ends the property list.
    Byte();
  }

  // A width suffix is written only when the stored width is not the smallest that holds the value.
  // 5 stored in four bytes prints "5:i32", while 2099 stored in two bytes prints "2099".
  void Integer(uint8_t type, int64_t v) {
    FOut += std::to_string(v);
    uint8_t canonical = v >= -128 && v <= 127 ? 0x02 : v >= -32768 && v <= 32767 ? 0x03
                        : v >= INT32_MIN && v <= INT32_MAX ? 0x04 : 0x13;
    if (type == canonical) return;
    FOut += type == 0x02 ? ":i8" : type == 0x03 ? ":i16" : type == 0x04 ? ":i32" : ":i64";
  }

  // Uses the shortest text from to_chars, but only when parsing it back gives identical bytes;
  // NaN, infinities and any inexact case fall back to $ and the raw bytes in hex. Adding ".0"
  // makes a whole value such as 2 read back as the float 2.0 rather than an integer.
  template <class F>
  void Float(const uint8_t* raw, size_t size, F value, const char* suffix) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    std::string text(buf, res.ptr);
    bool finite = text.find_first_of("ni") == std::string::npos;  // not nan / inf
    if (finite && text.find_first_of(".e") == std::string::npos) text += ".0";
    F back{};
    bool exact = false;
    if (finite) {
      auto parsed = std::from_chars(text.data(), text.data() + text.size(), back);
      exact = parsed.ec == std::errc() && std::memcmp(&back, &value, size) == 0;
    }
    if (exact) {
      FOut += text;
    } else {
      FOut += '$';
      PutHex(FOut, raw, size);
    }
    // The extended type passes an empty suffix, because it is the default for decimal floats.
    if (*suffix) {
      FOut += ':';
      FOut += suffix;
    }
  }

  // The s, l or u prefix is written only when StringValueType would choose a different type for
  // this text. Bytes that are not valid UTF-8 always get a prefix.
  void ByteString(uint8_t type, std::string_view bytes) {
    bool canonical = false;
    if (IsValidUtf8(bytes)) {
      String s = DecodeUtf8(bytes);
      canonical = static_cast<uint8_t>(StringValueType(s)) == type;
    }
    if (!canonical) FOut += type == 0x06 ? "s" : type == 0x0C ? "l" : "u";
    PutByteLiteral(FOut, bytes);
  }

  void Block(int depth, std::string_view bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    FOut += '{';
    // Up to 32 bytes stay on one line. Longer blocks are wrapped at 32 bytes per line, one level
    // deeper: 70 bytes give lines of 32, 32 and 6 bytes.
    if (bytes.size() <= 32) {
      PutHex(FOut, p, bytes.size());
    } else {
      for (size_t i = 0; i < bytes.size(); i += 32) {
        FOut += '\n';
        Indent(depth + 1);
        PutHex(FOut, p + i, std::min<size_t>(32, bytes.size() - i));
      }
    }
    FOut += '}';
    // Nested streams inside nested streams are expanded only so deep, so that a crafted
    // file cannot exhaust the stack of the dump.
    static thread_local int expansions = 0;
    // Each nested conversion is a new TToText, so the limit lives in a thread_local counter rather
    // than in a member.
    if (FExpand && expansions < 8 && bytes.size() > 4 && bytes.substr(0, 4) == "TPF0") {
      ++expansions;
      // The decrement runs on every exit from this block, including an exception.
      struct TLeave { ~TLeave() { --expansions; } } leave;
      try {
        std::string nested = ComponentStreamToText(std::span<const uint8_t>(p, bytes.size()), true);
        size_t start = 0;
        while (start < nested.size()) {
          // Each nested line is prefixed with "//", so the text parser ignores the expanded view.
          // When no newline is left, substr takes the rest of the text.
          size_t nl = nested.find('\n', start);
          FOut += '\n';
          Indent(depth + 1);
          FOut += "// ";
          FOut += nested.substr(start, nl - start);
          start = nl == std::string::npos ? nested.size() : nl + 1;
        }
      } catch (const EReadError&) {
        // Not a stream after all: the hex says everything.
      }
    }
  }

  void Value(int depth) {
    Enter(depth);
    uint8_t type = Byte();
    switch (type) {
      case 0x01:
        FOut += '(';
        // An empty list prints as "()" on one line.
        if (Peek() == 0) {
          Byte();
          FOut += ')';
          return;
        }
        while (Peek() != 0) {
          FOut += '\n';
          Indent(depth + 1);
          Value(depth + 1);
        }
        Byte();
        FOut += ')';
        return;
      case 0x02: return Integer(type, static_cast<int8_t>(Byte()));
      case 0x03: return Integer(type, static_cast<int16_t>(GetLE(Take(2), 2)));
      case 0x04: return Integer(type, static_cast<int32_t>(GetLE(Take(4), 4)));
      case 0x13: return Integer(type, static_cast<int64_t>(GetLE(Take(8), 8)));
      case 0x05: {
        const uint8_t* raw = Take(10);
        return Float(raw, 10, vx::stream::ExtendedToLongDouble(raw), "");
      }
      case 0x0F: {
        const uint8_t* raw = Take(4);
        float f;
        std::memcpy(&f, raw, 4);
        return Float(raw, 4, f, "f32");
      }
      case 0x15: {
        const uint8_t* raw = Take(8);
        double d;
        std::memcpy(&d, raw, 8);
        return Float(raw, 8, d, "f64");
      }
      case 0x06: return ByteString(type, ShortStr());
      case 0x0C:
      case 0x14: {
        size_t n = Len4();
        return ByteString(type, Bytes(n));
      }
      case 0x12: {
        size_t n = Len4();
        // Halving the remaining byte count avoids overflow in 2 * n, as in the binary reader.
        if (n > (FData.size() - FPos) / 2) Error("String length past the end of the stream");
        const uint8_t* p = Take(2 * n);
        String s(n, u'\0');
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(GetLE(p + 2 * i, 2));
        // Adds the w prefix when the unprefixed rule would pick another type, or when a lone
        // surrogate needs unit escapes.
        if (StringValueType(s) != TValueType::vaWString || HasLoneSurrogate(s)) FOut += 'w';
        return PutUnitLiteral(FOut, s);
      }
      case 0x07: {
        std::string_view id = ShortStr();
        if (IsBareWord(id)) {
          FOut += id;
        } else {
          FOut += 'i';
          PutByteLiteral(FOut, id);
        }
        return;
      }
      case 0x08: FOut += "False"; return;
      case 0x09: FOut += "True"; return;
      case 0x0D: FOut += "nil"; return;
      case 0x0A: {
        size_t n = Len4();
        return Block(depth, Bytes(n));
      }
      case 0x0B: {
        FOut += '[';
        bool first = true;
        // An empty short string ends the set.
        for (std::string_view s = ShortStr(); !s.empty(); s = ShortStr()) {
          if (!first) FOut += ", ";
          first = false;
          if (IsBareWord(s)) {
            FOut += s;
          } else {
            FOut += 'i';
            PutByteLiteral(FOut, s);
          }
        }
        FOut += ']';
        return;
      }
      case 0x0E:
        FOut += '<';
        while (Peek() != 0) {
          FOut += '\n';
          Indent(depth + 1);
          FOut += "item";
          uint8_t t = Peek();
          // An optional integer order is printed in brackets. The list byte that opens the item's
          // properties must follow it.
          if (t == 0x02 || t == 0x03 || t == 0x04 || t == 0x13) {
            FOut += " [";
            Value(depth + 1);
            FOut += ']';
          }
          if (Byte() != 0x01) Error("Collection item expected");
          FOut += '\n';
          Properties(depth + 2);
          Indent(depth + 1);
          FOut += "end";
        }
        Byte();
        FOut += '>';
        return;
      default:
        // Stepping back makes the error offset point at the unknown type byte.
        --FPos;
        Error("Unknown value type " + std::to_string(type));
    }
  }

  std::span<const uint8_t> FData;
  size_t FPos = 0;
  bool FExpand;
  std::string FOut;
};

}  // namespace

// Checks only the four-byte signature, not the rest of the stream.
bool vx::IsBinaryComponentStream(std::span<const uint8_t> Bytes) {
  return Bytes.size() >= 4 && std::memcmp(Bytes.data(), "TPF0", 4) == 0;
}

// Uses a fresh converter for each call; Block calls this recursively for nested streams.
std::string vx::ComponentStreamToText(std::span<const uint8_t> Bytes, bool ExpandNested) {
  return TToText(Bytes, ExpandNested).Run();
}
