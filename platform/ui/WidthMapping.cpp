// Full-width / half-width mapping of the locale. Built from the Unicode compatibility
// decompositions of type <wide> and <narrow> (Qt carries the character database), plus the
// Japanese locale's own pairs where it departs from Unicode: the ASCII quote, double quote and
// backslash become the right single and double quotation marks and the full-width yen sign.
#include <QChar>
#include <QString>
#include <unordered_map>

#include "platform/ui/System.h"

namespace vx {

namespace {

constexpr char16_t kVoiced = 0x3099, kSemiVoiced = 0x309A;          // combining marks
constexpr char16_t kVoicedSign = 0x309B, kSemiVoicedSign = 0x309C;  // spacing marks
constexpr char16_t kHalfVoiced = 0xFF9E, kHalfSemiVoiced = 0xFF9F;

struct Tables {
  std::unordered_map<char16_t, char16_t> toHalf, toFull;
  // Precomposed full-width kana keyed by (base << 16 | combining mark).
  std::unordered_map<uint32_t, char16_t> compose;
  // Base and mark of each precomposed kana that splits in half-width form.
  std::unordered_map<char16_t, std::pair<char16_t, char16_t>> split;

  Tables() {
    for (char32_t u = 0xFF01; u <= 0xFFEE; ++u) {
      QChar c(static_cast<char16_t>(u));
      QString d = c.decomposition();
      if (d.size() != 1) continue;
      char16_t other = d.at(0).unicode();
      if (c.decompositionTag() == QChar::Wide) {  // full-width form of an ASCII/narrow char
        toHalf[static_cast<char16_t>(u)] = other;
        toFull[other] = static_cast<char16_t>(u);
      } else if (c.decompositionTag() == QChar::Narrow) {  // half-width form of a wide char
        toHalf[other] = static_cast<char16_t>(u);
        toFull[static_cast<char16_t>(u)] = other;
      }
    }
    // Half-width marks stand alone as the spacing sound marks, not the combining ones.
    toHalf.erase(kVoiced);
    toHalf.erase(kSemiVoiced);
    toHalf[kVoicedSign] = kHalfVoiced;
    toHalf[kSemiVoicedSign] = kHalfSemiVoiced;
    toFull[kHalfVoiced] = kVoicedSign;
    toFull[kHalfSemiVoiced] = kSemiVoicedSign;
    toHalf[0x3000] = u' ';
    toFull[u' '] = 0x3000;
    // The Japanese locale's pairs.
    toFull[u'\''] = 0x2019;
    toFull[u'"'] = 0x201D;
    toFull[u'\\'] = 0xFFE5;
    toHalf[0x2019] = u'\'';
    toHalf[0x201D] = u'"';
    toHalf[0xFFE5] = u'\\';
    // Voiced and semi-voiced katakana: split into base + mark when the base has a half form.
    for (char16_t u = 0x30A1; u <= 0x30FA; ++u) {
      QString d = QChar(u).decomposition();
      if (QChar(u).decompositionTag() != QChar::Canonical || d.size() != 2) continue;
      char16_t base = d.at(0).unicode(), mark = d.at(1).unicode();
      if (mark != kVoiced && mark != kSemiVoiced) continue;
      auto h = toHalf.find(base);
      if (h == toHalf.end()) continue;
      split[u] = {h->second, mark == kVoiced ? kHalfVoiced : kHalfSemiVoiced};
      compose[(static_cast<uint32_t>(h->second) << 16) |
              (mark == kVoiced ? kHalfVoiced : kHalfSemiVoiced)] = u;
    }
  }
};

const Tables& T() {
  static const Tables t;
  return t;
}

}  // namespace

String MapHalfWidth(StringView s) {
  const Tables& t = T();
  String out;
  out.reserve(s.size());
  for (char16_t c : s) {
    if (auto sp = t.split.find(c); sp != t.split.end()) {
      out.push_back(sp->second.first);
      out.push_back(sp->second.second);
    } else if (auto h = t.toHalf.find(c); h != t.toHalf.end()) {
      out.push_back(h->second);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

String MapFullWidth(StringView s) {
  const Tables& t = T();
  String out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (i + 1 < s.size() && (s[i + 1] == kHalfVoiced || s[i + 1] == kHalfSemiVoiced)) {
      auto j = t.compose.find((static_cast<uint32_t>(c) << 16) | s[i + 1]);
      if (j != t.compose.end()) {
        out.push_back(j->second);
        ++i;
        continue;
      }
    }
    auto f = t.toFull.find(c);
    out.push_back(f != t.toFull.end() ? f->second : c);
  }
  return out;
}

}  // namespace vx
