/*
 * Converts between outside byte encodings and the platform's UTF-16 String. UTF-8 is validated,
 * decoded and encoded by hand, and Shift_JIS goes through Qt's string codecs. DecodeUtf8 finds
 * each sequence by asking IsValidUtf8 about growing prefixes, so both share one rule for a
 * well-formed sequence. Shift_JIS encoding first rewrites a few signs to their code-page forms,
 * then tries the whole text, and only on failure scans character by character to name the one that
 * fails. DecodeTextBytes chooses among these by byte-order mark, then by UTF-8 validity.
 */
#include "platform/core/Encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdio>

#include "platform/core/Exceptions.h"
#include "platform/core/QtText.h"

using namespace vx;

// Walks one sequence at a time. The lead byte fixes the length and its payload bits, and each
// continuation byte must be 10xxxxxx and adds six bits. Lone continuation bytes and the leads C0,
// C1 and F5 to FF are refused outright. Empty input is valid.
bool vx::IsValidUtf8(std::string_view Bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(Bytes.data());
  size_t n = Bytes.size(), i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of input is invalid, e.g. E3 81 as the last two bytes.
    if (n - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// Takes the shortest prefix of one to four bytes that validates. When none does, one U+FFFD
// replaces only the first byte and decoding resumes at the next. So E3 81 41 gives FFFD, FFFD,
// 'A', and a bad byte never swallows the good text after it.
String vx::DecodeUtf8(std::string_view Bytes) {
  String out;
  // The unit count never exceeds the byte count: ASCII gives one unit per byte, and four bytes
  // give two units.
  out.reserve(Bytes.size());
  size_t i = 0;
  while (i < Bytes.size()) {
    size_t len = 0;
    for (size_t n = 1; n <= 4 && i + n <= Bytes.size(); ++n)
      if (IsValidUtf8(Bytes.substr(i, n))) {
        len = n;
        break;
      }
    if (len == 0) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(Bytes.data() + i);
    uint32_t cp = len == 1 ? p[0]
                  : len == 2 ? ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu)
                  : len == 3 ? ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu)
                             : ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) |
                                   ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    // Code points above FFFF become a surrogate pair, e.g. 0x1F600 - 0x10000 = 0xF600 gives
    // D800+0x3D = D83D and DC00+0x200 = DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

// Joins a high surrogate with a following low one, and turns any other surrogate into U+FFFD.
// Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
std::string vx::EncodeUtf8(StringView Text) {
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    uint32_t cp = Text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 &&
        Text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (Text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

String vx::DecodeShiftJis(std::string_view Bytes) {
  QStringDecoder dec("Shift_JIS");
  // With no Shift_JIS codec in Qt, Latin-1 maps each byte to the same code point, so decoding
  // still yields text.
  if (!dec.isValid()) dec = QStringDecoder(QStringDecoder::Latin1);
  return FromQString(dec.decode(QByteArrayView(Bytes.data(), static_cast<qsizetype>(Bytes.size()))));
}

namespace {

// The JIS forms of signs that the Japanese code page holds under another code point.
char16_t CodePageForm(char16_t c) {
  // The mapping works per UTF-16 unit; characters not listed, surrogates included, pass through
  // unchanged.
  switch (c) {
    case u'\u00A5': return u'\\';      // yen sign: byte 5C
    case u'\u203E': return u'~';        // overline: byte 7E
    case u'\u2212': return u'\uFF0D';   // minus sign
    case u'\u301C': return u'\uFF5E';   // wave dash
    case u'\u2016': return u'\u2225';   // double vertical line
    case u'\u2014': return u'\u2015';   // em dash
    case u'\u00A2': return u'\uFFE0';   // cent sign
    case u'\u00A3': return u'\uFFE1';   // pound sign
    case u'\u00AC': return u'\uFFE2';   // not sign
    default: return c;
  }
}

// True only when the codec exists and encoding raised no error; Out receives the bytes either way.
bool EncodesInShiftJis(const QString& Text, QByteArray* Out) {
  QStringEncoder enc("Shift_JIS");
  QByteArray bytes = enc.encode(Text);
  if (Out) *Out = std::move(bytes);
  return enc.isValid() && !enc.hasError();
}

// Works on a copy, so the caller's text is unchanged; the unit count stays the same, so indexes
// carry over.
QString CodePageText(StringView Text) {
  String mapped(Text);
  for (char16_t& c : mapped) c = CodePageForm(c);
  return ToQString(mapped);
}

}  // namespace

// The whole text is tried first, so text that encodes costs one pass. Only on failure is each
// character tested alone, a high surrogate with its next unit counting as one. Indexes are UTF-16
// units of Text.
size_t vx::FindNonShiftJis(StringView Text) {
  const QString text = CodePageText(Text);
  if (EncodesInShiftJis(text, nullptr)) return StringView::npos;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    if (!EncodesInShiftJis(text.mid(i, n), nullptr)) return static_cast<size_t>(i);
    i += n - 1;
  }
  return 0;  // no one character fails, the text as a whole does
}

// On failure the character is located and reported in UTF-8 with its code point; %04X pads to four
// digits and prints longer values whole, e.g. U+1F600.
std::string vx::EncodeShiftJis(StringView Text) {
  QByteArray bytes;
  if (EncodesInShiftJis(CodePageText(Text), &bytes))
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
  const size_t at = FindNonShiftJis(Text);
  const bool pair = at + 1 < Text.size() && Text[at] >= 0xD800 && Text[at] <= 0xDBFF;
  const StringView one = Text.substr(at, pair ? 2 : 1);
  const char32_t cp = pair ? QChar::surrogateToUcs4(one[0], one[1]) : one[0];
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
  throw EConvertError("The character " + EncodeUtf8(one) + " (" + code + ") has no Shift_JIS code");
}

// Mark checks come first and the UTF-8 mark is stripped. For UTF-16, byte pairs make units, e.g.
// FF FE 41 00 gives 'A', and an odd trailing byte is dropped.
String vx::DecodeTextBytes(std::string_view Bytes) {
  auto starts = [&](std::string_view bom) { return Bytes.substr(0, bom.size()) == bom; };
  if (starts("\xEF\xBB\xBF")) return DecodeUtf8(Bytes.substr(3));
  if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
    bool le = Bytes[0] == '\xFF';
    String s;
    s.reserve((Bytes.size() - 2) / 2);
    for (size_t i = 2; i + 1 < Bytes.size(); i += 2) {
      auto lo = static_cast<unsigned char>(Bytes[le ? i : i + 1]);
      auto hi = static_cast<unsigned char>(Bytes[le ? i + 1 : i]);
      s.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    return s;
  }
  if (IsValidUtf8(Bytes)) return DecodeUtf8(Bytes);
  return DecodeShiftJis(Bytes);
}
