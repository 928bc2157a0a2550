// The platform's number and date pictures in the words of a spreadsheet's number formats.
#include <algorithm>

#include "platform/core/SysUtils.h"
#include "platform/office/Sheet.h"

using namespace vx;

namespace {

// Characters Excel shows as they are without quotes; anything else outside the placeholders is
// quoted, because letters, % and / mean something to Excel that they do not mean in a picture.
bool Bare(char16_t c) { return String(u"-+() $\u00A5").find(c) != String::npos; }

// Collects literal text and writes it quoted ("..."), a double quote escaped as \".
class TFormatText {
 public:
  void Literal(StringView Text) {
    for (char16_t c : Text) {
      if (c == u'"') {
        Flush();
        FOut += u"\\\"";
      } else if (Bare(c) && FPending.empty()) {
        FOut.push_back(c);
      } else {
        FPending.push_back(c);
      }
    }
  }
  void Code(StringView Text) {
    Flush();
    FOut.append(Text);
  }
  String Done() {
    Flush();
    return FOut;
  }

 private:
  void Flush() {
    if (FPending.empty()) return;
    FOut += u"\"" + FPending + u"\"";
    FPending.clear();
  }
  String FOut, FPending;
};

bool IsExponentAt(StringView s, size_t i) {
  return (s[i] == u'E' || s[i] == u'e') && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-');
}

// The end of the literal that starts with the quote at i (the closing quote, or the end).
size_t LiteralEnd(StringView s, size_t i) {
  const size_t close = s.find(s[i], i + 1);
  return close == StringView::npos ? s.size() : close;
}

// One section of a picture. The platform groups thousands when a comma stands anywhere before
// the point; Excel groups only for a comma between digit placeholders (and divides by 1000 for
// one at their end), so the commas are dropped and one is put after the first placeholder.
String Section(StringView s) {
  int intPlaces = 0;
  bool thousands = false, point = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == u'\'' || c == u'"') i = LiteralEnd(s, i);
    else if (IsExponentAt(s, i)) break;
    else if ((c == u'0' || c == u'#') && !point) ++intPlaces;
    else if (c == u'.') point = true;
    else if (c == u',' && !point) thousands = true;
  }
  TFormatText out;
  int intSeen = 0;
  bool pointSeen = false, exponentDone = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c == u'\'' || c == u'"') {
      const size_t end = LiteralEnd(s, i);
      out.Literal(s.substr(i + 1, end - i - 1));
      i = end;
    } else if (exponentDone) {
      out.Literal(s.substr(i, 1));  // nothing after the exponent's digits is a placeholder
    } else if (c == u'0' || c == u'#') {
      if (!pointSeen) {
        if (thousands && intPlaces == 1) out.Code(u"#,");
        out.Code(s.substr(i, 1));
        if (thousands && intPlaces > 1 && ++intSeen == 1) out.Code(u",");
      } else {
        out.Code(s.substr(i, 1));
      }
    } else if (c == u'.') {
      if (pointSeen) continue;  // a second point is ignored, as the platform does
      if (thousands && intPlaces == 0) out.Code(u"#,#");
      pointSeen = true;
      out.Code(u".");
    } else if (c == u',') {
      continue;
    } else if (IsExponentAt(s, i)) {
      String e{u'E', s[i + 1]};
      i += 2;
      int zeros = 0;
      while (i < s.size() && s[i] == u'0') ++zeros, ++i;
      --i;
      e.append(static_cast<size_t>(std::max(zeros, 1)), u'0');
      out.Code(e);
      exponentDone = true;
    } else {
      out.Literal(s.substr(i, 1));
    }
  }
  return out.Done();
}

// Sections as the platform splits them: at most three, the third running to the end.
std::vector<StringView> Sections(StringView f) {
  std::vector<StringView> out;
  size_t start = 0;
  for (size_t i = 0; i < f.size() && out.size() < 2; ++i) {
    if (f[i] == u'\'' || f[i] == u'"') i = LiteralEnd(f, i);
    else if (f[i] == u';') {
      out.push_back(f.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(f.substr(std::min(start, f.size())));
  return out;
}

}  // namespace

String vx::office::ExcelNumberFormat(const String& Picture) {
  if (Picture.empty()) return String();
  const std::vector<StringView> s = Sections(Picture);
  const String positive = Section(s[0]);
  const bool negative = s.size() > 1 && !s[1].empty();
  const bool zero = s.size() > 2 && !s[2].empty();
  if (!negative && !zero) return positive;
  String out = positive + u";" + (negative ? Section(s[1]) : u"-" + positive);
  if (zero) out += u";" + Section(s[2]);
  return out;
}

String vx::office::ExcelCurrencyFormat() {
  String body = u"#,##0";
  if (FormatSettings.CurrencyDecimals > 0)
    body += u"." + String(FormatSettings.CurrencyDecimals, u'0');
  // The locale's own forms of 1 and -1 give what stands around the amount.
  auto around = [&](int64_t one) {
    const String shown = CurrToStrF(one, ffCurrency, 0);
    const size_t at = shown.find(u'1');
    TFormatText out;
    out.Literal(StringView(shown).substr(0, at));
    out.Code(body);
    out.Literal(StringView(shown).substr(at + 1));
    return out.Done();
  };
  const String positive = around(10000), negative = around(-10000);
  // Excel writes a minus before a one-section format by itself.
  if (negative == u"-" + positive) return positive;
  return positive + u";" + negative;
}

String vx::office::ExcelDateFormat(const String& Picture) {
  TFormatText out;
  for (size_t i = 0; i < Picture.size(); ++i) {
    const char16_t c = Picture[i];
    if (c == u'\'' || c == u'"') {
      const size_t end = LiteralEnd(Picture, i);
      out.Literal(StringView(Picture).substr(i + 1, end - i - 1));
      i = end;
    } else if (c == u'n' || c == u'N') {
      out.Code(u"m");  // minutes: Excel takes an m after an h as minutes
    } else if (String(u"yYmMdDhHsS").find(c) != String::npos) {
      out.Code(String(1, static_cast<char16_t>(c | 0x20)));
    } else if (c == u'z' || c == u'Z') {
      continue;  // milliseconds have no place in a date cell's format
    } else if (c == u'/' || c == u':' || c == u'.') {
      out.Code(String(1, c));
    } else if ((c == u'a' || c == u'A') && Picture.compare(i, 5, u"am/pm") == 0) {
      out.Code(u"AM/PM");
      i += 4;
    } else {
      out.Literal(StringView(Picture).substr(i, 1));
    }
  }
  return out.Done();
}
