// Text form -> binary component stream (the grammar is described in StreamText.h).
#include <charconv>
#include <cstring>
#include <limits>

#include "platform/core/Encoding.h"
#include "platform/core/StreamText.h"
#include "platform/core/StreamValues.h"

using namespace vx;

namespace {

using vx::stream::PutLE;

// Words start with an ASCII letter or underscore and may go on with digits and dots, so a dotted
// path like Font.Name reads as one word.
bool IsWordStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsWordChar(char c) { return IsWordStart(c) || (c >= '0' && c <= '9') || c == '.'; }
// Returns -1 for any non-hex character, including the '\0' that Peek gives at the end, so one test
// covers both the end of text and a bad digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One part of a string literal: quoted UTF-8 text, or an escape number.
struct TPart {
  // True for a #number escape, whose value is in Code; false for a quoted run, whose bytes are in
  // Text with doubled quotes already undone.
  bool IsEscape;
  std::string Text;
  uint32_t Code = 0;
};

// Recursive-descent translator in which each parsing method appends its binary form to FOut as it
// reads, so the order of calls is the order of bytes. FPos is the only cursor. Methods that begin
// with Skip accept leading whitespace; the others expect FPos at their token.
class TFromText {
 public:
  explicit TFromText(std::string_view text) : FText(text) {}

  // Writes the signature, then the root component, then an optional trailer whose hex bytes are
  // appended unchanged after the root's closing zero. Any text left over is an error, so a text
  // holds one root.
  TBytes Run() {
    Raw("TPF0", 4);
    Component(0);
    Skip();
    if (Word("trailer")) {
      Skip();
      TBytes bytes = Hex();
      FOut.insert(FOut.end(), bytes.begin(), bytes.end());
      Skip();
    }
    if (FPos < FText.size()) Error("Unexpected text after the last end");
    return std::move(FOut);
  }

 private:
  [[noreturn]] void Error(const std::string& m) const {
    size_t line = 1;
    for (size_t i = 0; i < FPos && i < FText.size(); ++i)
      if (FText[i] == '\n') ++line;
    throw EReadError(m + " (line " + std::to_string(line) + ")");
  }
  // Called for every component and value, so components, lists and collections share one depth
  // limit, and deep input ends in an error instead of exhausting the stack.
  void Enter(int depth) const {
    if (depth > kMaxStreamDepth) Error("Text nested too deeply");
  }
  void Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    FOut.insert(FOut.end(), b, b + n);
  }
  void Type(uint8_t t) { FOut.push_back(t); }
  // One length byte comes first, hence the cap of 255; it counts bytes, not characters.
  void ShortStr(std::string_view s) {
    if (s.size() > 255) Error("Name longer than 255 bytes");
    FOut.push_back(static_cast<uint8_t>(s.size()));
    Raw(s.data(), s.size());
  }

  // Whitespace and // comments.
  void Skip() {
    // A // comment runs to the newline, which the next round consumes. A lone '/' stops skipping
    // and is left for the caller.
    while (FPos < FText.size()) {
      char c = FText[FPos];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++FPos;
      } else if (c == '/' && FPos + 1 < FText.size() && FText[FPos + 1] == '/') {
        while (FPos < FText.size() && FText[FPos] != '\n') ++FPos;
      } else {
        break;
      }
    }
  }
  char Peek() const { return FPos < FText.size() ? FText[FPos] : '\0'; }
  void Expect(char c) {
    Skip();
    if (Peek() != c) Error(std::string("'") + c + "' expected");
    ++FPos;
  }
  // Empty when the next character cannot start a word; the cursor never moves.
  std::string_view PeekWord() const {
    size_t e = FPos;
    if (e < FText.size() && IsWordStart(FText[e]))
      while (e < FText.size() && IsWordChar(FText[e])) ++e;
    return FText.substr(FPos, e - FPos);
  }
  // Consumes the keyword when it is the next word.
  bool Word(std::string_view w) {
    // Compares whole words, so "object" does not match the start of "objects".
    if (PeekWord() != w) return false;
    FPos += w.size();
    return true;
  }

  // Reads adjacent quoted runs and #number escapes with nothing between them, e.g. 'ab'#13#10'c'
  // gives four parts. Inside quotes a doubled quote stands for one: in 'it''s' the second quote of
  // the pair is skipped and the first kept.
  std::vector<TPart> Literal() {
    std::vector<TPart> parts;
    for (;;) {
      char c = Peek();
      if (c == '\'') {
        ++FPos;
        std::string text;
        for (;;) {
          if (FPos >= FText.size()) Error("Unterminated string");
          char d = FText[FPos++];
          if (d == '\'') {
            if (Peek() != '\'') break;
            ++FPos;
          }
          text += d;
        }
        parts.push_back(TPart{false, std::move(text)});
      } else if (c == '#') {
        ++FPos;
        size_t start = FPos;
        while (Peek() >= '0' && Peek() <= '9') ++FPos;
        uint32_t code = 0;
        auto r = std::from_chars(FText.data() + start, FText.data() + FPos, code);
        // An empty digit run and a value beyond uint32 range both end here.
        if (r.ec != std::errc() || FPos == start) Error("Bad character code");
        parts.push_back(TPart{true, {}, code});
      } else {
        break;
      }
    }
    if (parts.empty()) Error("String expected");
    return parts;
  }

  // Quoted text keeps its UTF-8 bytes as written, and each escape must fit one byte, e.g. 'A'#200
  // gives 41 C8.
  std::string LiteralBytes(const std::vector<TPart>& parts) {
    std::string out;
    for (const TPart& p : parts) {
      if (!p.IsEscape) {
        out += p.Text;
      } else {
        if (p.Code > 255) Error("Byte code above 255");
        out += static_cast<char>(p.Code);
      }
    }
    return out;
  }

  // Quoted runs are decoded from UTF-8. With codePoints false each escape is one unit up to 65535.
  // With it true, escapes above FFFF become surrogate pairs, e.g. #128512 gives D83D DE00.
  String LiteralUnits(const std::vector<TPart>& parts, bool codePoints) {
    String out;
    for (const TPart& p : parts) {
      if (!p.IsEscape) {
        out += DecodeUtf8(p.Text);
      } else if (!codePoints || p.Code < 0x10000) {
        if (p.Code > 0xFFFF) Error("Character code above 65535");
        out += static_cast<char16_t>(p.Code);
      } else {
        if (p.Code > 0x10FFFF) Error("Character code above 10FFFF");
        uint32_t v = p.Code - 0x10000;
        out += static_cast<char16_t>(0xD800 + (v >> 10));
        out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
      }
    }
    return out;
  }

  // A name: a word, or a byte literal.
  std::string Name() {
    // A bare word, or a literal whose bytes are used as they are, so names that are not words can
    // still be written.
    Skip();
    char c = Peek();
    if (c == '\'' || c == '#') return LiteralBytes(Literal());
    std::string_view w = PeekWord();
    if (w.empty()) Error("Name expected");
    FPos += w.size();
    return std::string(w);
  }

  // Skip runs before each digit, so whitespace and comments may separate them. Digits pair high
  // nibble first, e.g. { 0A 1f } gives 0A 1F, and an unpaired last digit is an error.
  TBytes Hex() {
    Expect('{');
    TBytes bytes;
    int high = -1;
    for (;;) {
      Skip();
      char c = Peek();
      if (c == '}') break;
      int d = HexDigit(c);
      if (d < 0) Error("Hex digit expected");
      ++FPos;
      if (high < 0) {
        high = d;
      } else {
        bytes.push_back(static_cast<uint8_t>(high * 16 + d));
        high = -1;
      }
    }
    if (high >= 0) Error("Odd number of hex digits");
    ++FPos;
    return bytes;
  }

  // Writes an optional flag byte, then the class and the name as short strings, then properties up
  // to a zero, then children up to a zero. The class is written before the name, although the text
  // gives the name first.
  void Component(int depth) {
    Enter(depth);
    Skip();
    if (!Word("object")) Error("object expected");
    std::string name = Name();
    Expect(':');
    std::string cls = Name();
    Skip();
    if (Word("flags")) {
      Skip();
      // Exactly two hex digits, with every bit of kFilerFlagMark set; when bit 02 is set, a value
      // follows the flag byte.
      int hi = HexDigit(Peek()), lo = HexDigit(FPos + 1 < FText.size() ? FText[FPos + 1] : 0);
      if (hi < 0 || lo < 0) Error("Flag byte expected");
      FPos += 2;
      uint8_t flags = static_cast<uint8_t>(hi * 16 + lo);
      if ((flags & kFilerFlagMark) != kFilerFlagMark) Error("Flag byte must be F0 to FF");
      FOut.push_back(flags);
      if (flags & 0x02) Value(depth + 1);
    } else if (cls.size() >= kFilerFlagMark) {
      // Without a flag byte the class name's length would read as one.
      FOut.push_back(kFilerFlagMark);
    }
    ShortStr(cls);
    ShortStr(name);
    // Properties until the first child or the end.
    for (;;) {
      Skip();
      std::string_view w = PeekWord();
      if (w == "object" || w == "end") break;
      // Checked after the word test, so text that ends before end fails here with a direct
      // message.
      if (FPos >= FText.size()) Error("end expected");
      Property(depth + 1);
    }
    // One zero closes the properties and another the children, so an empty component still ends in
    // two zero bytes.
    Type(0);
    for (;;) {
      Skip();
      if (Word("end")) break;
      if (PeekWord() != "object") Error("object or end expected");
      Component(depth + 1);
    }
    Type(0);
  }

  void Property(int depth) {
    ShortStr(Name());
    Expect('=');
    Value(depth);
  }

  // A dot, an exponent or a float suffix makes a float: none or ext gives type 05 (10 bytes), f32
  // gives 0F and f64 gives 15. Otherwise the value is an int64. With no suffix TWriter chooses the
  // form, while i8 to i64 force type and width, e.g. 300:i16 writes 03 2C 01.
  void Number() {
    size_t start = FPos;
    // strchr also matches the terminating NUL, so the extra test keeps a NUL byte out of the
    // number.
    while (FPos < FText.size() && std::strchr("+-0123456789.eE", FText[FPos]) && FText[FPos])
      ++FPos;
    std::string_view num = FText.substr(start, FPos - start);
    std::string_view suffix;
    if (Peek() == ':') {
      size_t s = ++FPos;
      while (FPos < FText.size() && (IsWordChar(FText[FPos]))) ++FPos;
      suffix = FText.substr(s, FPos - s);
    }
    bool isFloat = num.find_first_of(".eE") != std::string_view::npos;
    if (isFloat || suffix == "ext" || suffix == "f32" || suffix == "f64") {
      if (suffix.empty() || suffix == "ext") {
        long double v = 0;
        if (std::from_chars(num.data(), num.data() + num.size(), v).ec != std::errc())
          Error("Bad number");
        uint8_t raw[10];
        vx::stream::LongDoubleToExtended(v, raw);
        Type(0x05);
        Raw(raw, 10);
      } else if (suffix == "f32") {
        float v = 0;
        if (std::from_chars(num.data(), num.data() + num.size(), v).ec != std::errc())
          Error("Bad number");
        Type(0x0F);
        Raw(&v, 4);
      } else {
        double v = 0;
        if (std::from_chars(num.data(), num.data() + num.size(), v).ec != std::errc())
          Error("Bad number");
        Type(0x15);
        Raw(&v, 8);
      }
      return;
    }
    int64_t v = 0;
    // A leading '+' is dropped because from_chars rejects it. The whole run must parse, so "1-2"
    // is an error.
    std::string_view digits = num.substr(!num.empty() && num[0] == '+' ? 1 : 0);
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) Error("Bad integer");
    auto fits = [&](int64_t lo, int64_t hi) {
      if (v < lo || v > hi) Error("Integer does not fit its width");
    };
    if (suffix.empty()) {
      TBytes tmp;
      TWriter(tmp).WriteInteger(v);
      FOut.insert(FOut.end(), tmp.begin(), tmp.end());
    } else if (suffix == "i8") {
      fits(-128, 127);
      Type(0x02);
      PutLE(FOut, static_cast<uint64_t>(v), 1);
    } else if (suffix == "i16") {
      fits(-32768, 32767);
      Type(0x03);
      PutLE(FOut, static_cast<uint64_t>(v), 2);
    } else if (suffix == "i32") {
      fits(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
      Type(0x04);
      PutLE(FOut, static_cast<uint64_t>(v), 4);
    } else if (suffix == "i64") {
      // Every int64 fits, so no range check is made.
      Type(0x13);
      PutLE(FOut, static_cast<uint64_t>(v), 8);
    } else {
      Error("Unknown number suffix");
    }
  }

  // Hex byte pairs are copied with no conversion, and a suffix chooses the type. The byte count
  // must match it: 10 for ext, 4 for f32, 8 for f64.
  void RawFloat() {
    ++FPos;  // '$'
    TBytes bytes;
    while (HexDigit(Peek()) >= 0 && HexDigit(FPos + 1 < FText.size() ? FText[FPos + 1] : 0) >= 0) {
      bytes.push_back(static_cast<uint8_t>(HexDigit(FText[FPos]) * 16 + HexDigit(FText[FPos + 1])));
      FPos += 2;
    }
    std::string_view suffix;
    if (Peek() == ':') {
      size_t s = ++FPos;
      while (FPos < FText.size() && IsWordChar(FText[FPos])) ++FPos;
      suffix = FText.substr(s, FPos - s);
    }
    uint8_t type = suffix.empty() || suffix == "ext" ? 0x05 : suffix == "f32" ? 0x0F
                   : suffix == "f64" ? 0x15 : 0;
    size_t size = type == 0x05 ? 10 : type == 0x0F ? 4 : 8;
    if (type == 0 || bytes.size() != size) Error("Bad raw float");
    Type(type);
    Raw(bytes.data(), bytes.size());
  }

  // The prefix picks the stored form: s gives a short string 06; l and u give 0C and 14 with a
  // four-byte length. i gives identifier 07, w wide text through TWriter, and no prefix lets
  // TWriter choose, with escapes read as code points.
  void StringValue(char prefix) {
    std::vector<TPart> parts = Literal();
    switch (prefix) {
      case 's': {
        std::string b = LiteralBytes(parts);
        if (b.size() > 255) Error("Short string longer than 255 bytes");
        Type(0x06);
        ShortStr(b);
        return;
      }
      case 'l':
      case 'u': {
        std::string b = LiteralBytes(parts);
        Type(prefix == 'l' ? 0x0C : 0x14);
        PutLE(FOut, b.size(), 4);
        Raw(b.data(), b.size());
        return;
      }
      case 'i': {
        Type(0x07);
        ShortStr(LiteralBytes(parts));
        return;
      }
      case 'w': {
        String s = LiteralUnits(parts, false);
        TBytes tmp;
        TWriter(tmp).WriteString(s, TValueType::vaWString);
        FOut.insert(FOut.end(), tmp.begin(), tmp.end());
        return;
      }
      default: {
        String s = LiteralUnits(parts, true);
        TBytes tmp;
        TWriter(tmp).WriteString(s);
        FOut.insert(FOut.end(), tmp.begin(), tmp.end());
        return;
      }
    }
  }

  // Dispatches on the first character: ( list, { binary, [ set, < collection, quote or # string, $
  // raw float, digit, sign or dot number, or a word. A prefix letter counts only directly before a
  // quote or #, so a word like size stays an identifier.
  void Value(int depth) {
    Enter(depth);
    Skip();
    char c = Peek();
    char next = FPos + 1 < FText.size() ? FText[FPos + 1] : '\0';
    if (c == '(') {
      ++FPos;
      Type(0x01);
      for (;;) {
        Skip();
        if (Peek() == ')') break;
        if (FPos >= FText.size()) Error("')' expected");
        Value(depth + 1);
      }
      ++FPos;
      Type(0x00);
    } else if (c == '{') {
      TBytes bytes = Hex();
      Type(0x0A);
      PutLE(FOut, bytes.size(), 4);
      Raw(bytes.data(), bytes.size());
    } else if (c == '[') {
      ++FPos;
      Type(0x0B);
      Skip();
      if (Peek() != ']') {
        for (;;) {
          Skip();
          if (Peek() == 'i' && (FPos + 1 < FText.size()) &&
              (FText[FPos + 1] == '\'' || FText[FPos + 1] == '#')) {
            ++FPos;
            std::string b = LiteralBytes(Literal());
            if (b.empty()) Error("Empty set element");
            ShortStr(b);
          } else {
            std::string n = Name();
            if (n.empty()) Error("Empty set element");
            ShortStr(n);
          }
          Skip();
          if (Peek() == ']') break;
          Expect(',');
        }
      }
      ++FPos;
      Type(0x00);
    } else if (c == '<') {
      ++FPos;
      Type(0x0E);
      for (;;) {
        Skip();
        if (Peek() == '>') break;
        if (!Word("item")) Error("item or '>' expected");
        Skip();
        if (Peek() == '[') {
          ++FPos;
          Skip();
          // An item's index is an integer: the binary reader takes nothing else there, so
          // "[3e]" (a float) would make a stream that no reader accepts.
          const size_t at = FOut.size();
          Number();
          // Number writes its type byte first, so the byte at the old end of FOut shows which form
          // was written.
          const uint8_t type = FOut[at];
          if (type != 0x02 && type != 0x03 && type != 0x04 && type != 0x13)
            Error("Integer item index expected");
          Expect(']');
        }
        // Type 01 opens the item's properties, the zero after end closes them, and the final zero
        // after '>' closes the collection.
        Type(0x01);
        for (;;) {
          Skip();
          if (Word("end")) break;
          if (FPos >= FText.size()) Error("end expected");
          Property(depth + 2);
        }
        Type(0x00);
      }
      ++FPos;
      Type(0x00);
    } else if (c == '\'' || c == '#') {
      StringValue('\0');
    } else if ((c == 's' || c == 'l' || c == 'u' || c == 'w' || c == 'i') &&
               (next == '\'' || next == '#')) {
      ++FPos;
      StringValue(c);
    } else if (c == '$') {
      RawFloat();
    } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
      Number();
    } else if (IsWordStart(c)) {
      std::string_view w = PeekWord();
      FPos += w.size();
      // Comparisons are case-sensitive: any other word, true included, becomes identifier 07.
      if (w == "True") {
        Type(0x09);
      } else if (w == "False") {
        Type(0x08);
      } else if (w == "nil") {
        Type(0x0D);
      } else {
        Type(0x07);
        ShortStr(w);
      }
    } else {
      Error("Value expected");
    }
  }

  // FText only views the caller's text, which must outlive the translator, as it does within
  // ComponentTextToStream's single expression.
  std::string_view FText;
  size_t FPos = 0;
  TBytes FOut;
};

}  // namespace

// Each call builds a fresh translator, so calls share no state.
TBytes vx::ComponentTextToStream(std::string_view Text) { return TFromText(Text).Run(); }
