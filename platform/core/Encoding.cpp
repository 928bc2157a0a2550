#include "platform/core/Encoding.h"

#include <QStringDecoder>

namespace {
String FromQString(const QString& q) {
  return String(reinterpret_cast<const char16_t*>(q.utf16()), static_cast<size_t>(q.size()));
}
}  // namespace

bool IsValidUtf8(std::string_view Bytes) {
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

String DecodeShiftJis(std::string_view Bytes) {
  QStringDecoder dec("Shift_JIS");
  if (!dec.isValid()) dec = QStringDecoder(QStringDecoder::Latin1);
  return FromQString(dec.decode(QByteArrayView(Bytes.data(), static_cast<qsizetype>(Bytes.size()))));
}

String DecodeTextBytes(std::string_view Bytes) {
  auto starts = [&](std::string_view bom) { return Bytes.substr(0, bom.size()) == bom; };
  if (starts("\xEF\xBB\xBF")) return FromUtf8(Bytes.substr(3));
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
  if (IsValidUtf8(Bytes)) return FromUtf8(Bytes);
  return DecodeShiftJis(Bytes);
}
