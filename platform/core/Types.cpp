#include "platform/core/Types.h"
#include "platform/core/QtText.h"

#include "platform/core/Encoding.h"

#include <QString>

using namespace vx;

// The exact converters of the stream code: unlike Qt's, they keep a byte-order mark that is
// part of the text.
std::string vx::ToUtf8(StringView s) { return EncodeUtf8(s); }

String vx::FromUtf8(std::string_view s) { return DecodeUtf8(s); }

String UpperCase(StringView s) {
  return FromQString(ToQString(s).toUpper());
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
