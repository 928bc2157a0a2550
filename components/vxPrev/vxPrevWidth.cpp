// Full-width / half-width conversion of text for report code.
#include "vxPrev/vxPrev.h"

using namespace vx;

String TCustomvxPrev::ToHankaku(const String& S) {
  if (S.empty()) return S;
  String r = MapHalfWidth(S);
  return r.empty() ? S : r;
}

String TCustomvxPrev::ToZenkaku(const String& S) {
  if (S.empty()) return S;
  String r = MapFullWidth(S);
  return r.empty() ? S : r;
}

// Full-width digits, signs and Latin letters U+FF10..U+FF5A to ASCII; nothing else changes.
String TCustomvxPrev::AlpToHank(const String& S) {
  String r = S;
  for (char16_t& c : r)
    if (c >= 0xFF10 && c <= 0xFF5A) c = static_cast<char16_t>(c - 0xFEE0);
  return r;
}
