#include "platform/core/Types.h"

#include <QString>

std::string ToUtf8(StringView s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())).toStdString();
}

String FromUtf8(std::string_view s) {
  QString q = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  return String(reinterpret_cast<const char16_t*>(q.utf16()), static_cast<size_t>(q.size()));
}

String UpperCase(StringView s) {
  QString q = QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())).toUpper();
  return String(reinterpret_cast<const char16_t*>(q.utf16()), static_cast<size_t>(q.size()));
}

String Trim(StringView s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return String(s.substr(b, e - b));
}

String IntToStr(int64_t v) {
  std::string a = std::to_string(v);
  return String(a.begin(), a.end());
}
