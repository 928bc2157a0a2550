// Running text: paragraphs printed line by line into a column with word wrapping,
// justification and the Japanese line-breaking rules, consuming the paragraph list so that a
// long text continues on the next page from where it stopped.
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/core/ScopeExit.h"
#include "vxPrev/vxPrev.h"

using namespace vx;

namespace {

// May not begin a line: pulled up onto the end of the line before.
constexpr std::array<char16_t, 14> NoLineStartChars = {
    u')', u']', u'}', u'.', u',', u'\uFF63', u'\uFF09', u'\uFF3D', u'\uFF5D', u'\uFF0E',
    u'\uFF0C', u'\u300D', u'\u3002', u'\u3001'};
// May not end a line: pushed down to the start of the next line.
constexpr std::array<char16_t, 8> NoLineEndChars = {
    u'(', u'[', u'{', u'\uFF62', u'\uFF08', u'\uFF3B', u'\uFF5B', u'\u300C'};

template <size_t N>
bool In(const std::array<char16_t, N>& table, char16_t c) {
  return std::find(table.begin(), table.end(), c) != table.end();
}

// Spreads shift over the first g advances, the leftover units one each to the first of them.
void Respace(TDXArray& DX, Integer g, Integer shift) {
  const Integer q = shift / g;
  Integer r = shift % g;
  for (Integer j = 0; j < g; ++j) {
    Integer& d = DX[static_cast<size_t>(j)];
    d += q;
    if (r > 0) { d += 1; --r; }
    else if (r < 0) { d -= 1; ++r; }
  }
}

}  // namespace

void TCustomvxPrev::PushLineEndChars(const String& S, Integer& Count, Integer Cnt,
                                     String& Moved) {
  Moved.clear();
  if (S.empty() || Cnt <= 0) return;
  Integer pos = std::min<Integer>(Count, static_cast<Integer>(S.size()));
  Integer taken = 0;
  // The first character always stays, so a line is never left empty.
  while (pos > 1 && taken < Cnt && In(NoLineEndChars, S[static_cast<size_t>(pos - 1)])) {
    --pos;
    ++taken;
  }
  Moved = S.substr(static_cast<size_t>(pos), static_cast<size_t>(taken));
  Count -= taken;
}

void TCustomvxPrev::PullLineStartChars(const String& S, Integer& Count, Integer Cnt,
                                       String& Pulled) {
  Pulled.clear();
  if (S.empty() || Cnt <= 0) return;
  for (size_t i = 0; i < S.size() && Integer(i) < Cnt && In(NoLineStartChars, S[i]); ++i)
    Pulled += S[i];
  Count += static_cast<Integer>(Pulled.size());
}

Integer TCustomvxPrev::StringListOut(TStringList& SL, TFormatOptions Options, Integer Xl,
                                     Integer Xr, Integer Yt, Integer Yb, Integer RowH,
                                     Integer KinsokuCnt) {
  if (SL.Count() == 0 || !FCanvas) return Yt;
  TCanvas& c = *FCanvas;
  // Rows fit while their top lies between Yt and Yb; with Yt below Yb nothing fits (taking
  // the distance either way would print below the limit and lose the text from the list).
  const int64_t avail = int64_t(Yb) - Yt;
  int64_t n = 0;
  const Integer resolution = FXResolution > 0 ? FXResolution : 254;
  const double twips = 1440.0 / resolution;
  const TFont& font = c.Font();
  double height = font.Height();
  if (height == 0) {  // the default height: its character height as the canvas resolves it
    const TTextMetric tm = c.GetTextMetrics();
    height = -(tm.tmHeight - tm.tmInternalLeading);
  }
  TLineLayouter layouter(font, resolution, height * twips, std::abs(double(Xr) - Xl) * twips,
                         Options);

  // Paragraphs are taken by index and the printed ones removed in one step at the end.
  int done = 0;
  String remainder;
  bool stopped = false;
  const int total = SL.Count();
  TDXArray DX;
  for (int index = 0; index < total && !stopped; ++index) {
    // The paragraph being printed: its text and how far it has been printed.
    String text = SL.Strings(index);
    size_t pos = 0;
    if (text.empty()) {
      if (int64_t(RowH) * n > avail) { stopped = true; break; }
      ++n;
    }
    while (pos < text.size()) {
      if (int64_t(RowH) * n > avail) {
        remainder = text.substr(pos);
        stopped = true;
        break;
      }
      const StringView line = StringView(text).substr(pos);
      Integer Offset = 0, Count = 0;
      size_t consumed = 0;
      layouter.Layout(line, Offset, Count, DX, consumed);
      size_t next = pos + consumed;  // where the next line starts in text
      Integer shift = 0, p = 0;
      String Moved, Pulled;
      const String lineText(line.substr(0, static_cast<size_t>(Count)));
      PushLineEndChars(lineText, Count, KinsokuCnt, Moved);
      if (!Moved.empty()) {
        // Keep the line's end where it was: the moved characters' width and the stretch the
        // new last character had been given towards them both go back into the gaps.
        const size_t last = static_cast<size_t>(Count - 1);
        shift = c.TextWidth(Moved) + DX[last] - c.TextWidth(StringView(lineText).substr(last, 1));
        DX.resize(static_cast<size_t>(Count));
        const size_t movedAt = pos + static_cast<size_t>(Count);
        if (movedAt + Moved.size() == next) {
          next = movedAt;
        } else {  // the break's spaces lay between: the next line is Moved + the rest
          text = Moved + text.substr(next);
          next = 0;
        }
      } else {
        PullLineStartChars(text.substr(next, static_cast<size_t>(std::max(KinsokuCnt, 0))), Count,
                           KinsokuCnt, Pulled);
        p = static_cast<Integer>(Pulled.size());
        if (p > 0) {
          next += Pulled.size();
          const Integer width = c.TextWidth(Pulled);
          shift = -width;
          for (Integer j = 0; j < p; ++j)
            DX.push_back(j + 1 < p ? width / p : width - (p - 1) * (width / p));
        }
      }
      if (Count > 1 && shift != 0 && Count - p >= 2) Respace(DX, Count - 1 - p, shift);
      c.SetBkMode(TRANSPARENT);
      const String drawn = lineText.substr(0, static_cast<size_t>(Count - p)) + Pulled;
      c.ExtTextOut(Xl + Offset, static_cast<int>(Yt + RowH * n), 0, nullptr, drawn, DX);
      ++n;
      pos = next;
    }
    if (!stopped) ++done;
  }
  // Printed paragraphs leave the list; an interrupted one keeps its unprinted remainder.
  if (done > 0 || stopped) {
    TStringList rest;
    for (int i = done; i < total; ++i)
      rest.Add(i == done && !remainder.empty() ? remainder : SL.Strings(i));
    SL.Assign(&rest);
  }
  return static_cast<Integer>(Yt + int64_t(RowH) * n);
}

Integer TCustomvxPrev::TextOutFile(Integer Yt, Integer Xl, Integer Xr, Integer RowH,
                                   const String& FileName) {
  TStringList list;
  list.LoadFromFile(FileName);
  if (list.Count() == 0) return Yt;
  // Whatever does not fit above the bottom margin is dropped with the list.
  return StringListOut(list, foJustify, Xl, Xr, Yt, FPaperHeight - FBottomMargin, RowH, 2);
}
