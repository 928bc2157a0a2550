// Text on a canvas: metrics from the font engine in logical units, and text drawn as glyph
// runs at exact (unrounded) positions, so what was measured is what is drawn on any device.
#include <QGlyphRun>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <list>
#include <limits>
#include <memory>
#include <optional>
#include <span>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/CanvasOps.h"
#include "platform/graphics/FontFace.h"
#include "platform/graphics/Fonts.h"

using namespace vx;

namespace {

// A font resolved against the engine, in logical units.
struct TResolvedFont {
  TFontKey key;
  TFaceMetrics face;
  double em = 0;       // em height
  double hscale = 1;   // horizontal scale of a derived (narrowed) font
  double escapement = 0;  // degrees, counter-clockwise
  bool vertical = false;
  TTextMetric tm;
};

int Round(double v) { return int(std::lround(v)); }

TResolvedFont ResolveWith(TFontEngine& engine, const TFont& font) {
  TResolvedFont r;
  r.key = TFontKey::Of(font);
  r.vertical = !font.Name().empty() && font.Name()[0] == u'@';
  r.face = engine.Metrics(r.key);
  const double cell = r.face.Ascent + r.face.Descent;
  if (font.Height() < 0)
    r.em = -font.Height();
  else if (font.Height() > 0)
    r.em = font.Height() / (cell > 0 ? cell : 1.0);
  else
    r.em = 8.0 * font.PixelsPerInch() / 72.0;  // the default height: 8 points
  TTextMetric& tm = r.tm;
  tm.tmHeight = Round(cell * r.em);
  tm.tmAscent = Round(r.face.Ascent * r.em);
  tm.tmDescent = tm.tmHeight - tm.tmAscent;
  tm.tmInternalLeading = tm.tmHeight - Round(r.em);
  tm.tmExternalLeading = Round(r.face.ExternalLeading * r.em);
  // The natural average width is the integer one, so a derived font whose Width equals the
  // reported average keeps the face's proportions exactly.
  const int naturalAve = std::max(1, Round(r.face.AveCharWidth * r.em));
  if (font.Width() != 0) r.hscale = std::abs(font.Width()) / double(naturalAve);
  tm.tmAveCharWidth = font.Width() != 0 ? std::abs(font.Width()) : naturalAve;
  tm.tmMaxCharWidth = Round(r.face.MaxCharWidth * r.em * r.hscale);
  tm.tmOverhang = 0;
  r.escapement = font.Escapement() / 10.0;
  return r;
}

// A page draws thousands of texts in a handful of fonts, so the fonts resolved last are kept
// (per thread) with what they were resolved from: the font's attributes that Resolve reads and
// the engine that measured them. A kept font is shared, so one drawing the text may hold it
// while it resolves others.
struct TResolvedEntry {
  std::weak_ptr<TFontEngine> engine;
  TFontName name;
  TFontStyles style;
  TFontPitch pitch = fpDefault;
  int height = 0, pixelsPerInch = 0, width = 0, escapement = 0;
  std::shared_ptr<const TResolvedFont> font;

  bool Matches(const std::shared_ptr<TFontEngine>& e, const TFont& f) const {
    return font && height == f.Height() && width == f.Width() &&
           escapement == f.Escapement() && pixelsPerInch == f.PixelsPerInch() &&
           pitch == f.Pitch() && style.Contains(fsBold) == f.Style().Contains(fsBold) &&
           style.Contains(fsItalic) == f.Style().Contains(fsItalic) &&
           name.size() == f.Name().size() &&
           std::memcmp(name.data(), f.Name().data(), name.size() * sizeof(char16_t)) == 0 &&
           !engine.owner_before(e) && !e.owner_before(engine);
  }
};

std::shared_ptr<const TResolvedFont> Resolve(const TFont& font) {
  constexpr size_t kKept = 4;
  thread_local std::array<TResolvedEntry, kKept> kept;
  thread_local size_t oldest = 0;
  const std::shared_ptr<TFontEngine> engine = FontEngine();
  for (const TResolvedEntry& e : kept)
    if (e.Matches(engine, font)) return e.font;
  TResolvedEntry& e = kept[oldest];
  oldest = (oldest + 1) % kKept;
  e.engine = engine;
  e.name = font.Name();
  e.style = font.Style();
  e.pitch = font.Pitch();
  e.height = font.Height();
  e.pixelsPerInch = font.PixelsPerInch();
  e.width = font.Width();
  e.escapement = font.Escapement();
  e.font = std::make_shared<const TResolvedFont>(ResolveWith(*engine, font));
  return e.font;
}

std::vector<double> Advances(const TResolvedFont& f, StringView text) {
  std::vector<double> adv;
  FontEngine()->Advances(f.key, text, adv);
  for (double& a : adv) a *= f.em * f.hscale;
  return adv;
}

StringView UpToNul(StringView s) {
  size_t n = s.find(u'\0');
  return n == StringView::npos ? s : s.substr(0, n);
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// A buffer kept from text to text on this thread, so that drawing a text does not allocate it
// anew each time; one asked for while the kept one is in use (a text drawn from inside the
// drawing of another) is a buffer of its own.
void Release(std::vector<double>&) {}
// The faces are let go after each text: none outlives the application's fonts.
void Release(TGlyphMapping& map) { map.faces.clear(); }
// The glyphs, positions and characters of the run being drawn.
struct TRunBuffers {
  std::vector<quint32> glyphs;
  std::vector<QPointF> positions;
  std::u16string chars;
};
void Release(TRunBuffers&) {}

template <class T> class TScratch {
 public:
  TScratch() : usesKept_(!InUse()) { InUse() = true; }
  ~TScratch() {
    if (!usesKept_) return;
    Release(Kept());
    InUse() = false;
  }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;
  T& Get() { return usesKept_ ? Kept() : own_; }

 private:
  static T& Kept() {
    thread_local T kept;
    return kept;
  }
  static bool& InUse() {
    thread_local bool inUse = false;
    return inUse;
  }
  const bool usesKept_;
  T own_;
};

// Calls fn(i, advance) for every code unit of text in order, measuring a piece at a time, so
// a long text needs no table of advances as long as itself; stops when fn returns false. The
// advances are those Advances gives, bit for bit.
template <class Fn> void ForEachAdvance(const TResolvedFont& f, StringView text, Fn&& fn) {
  constexpr size_t kPiece = 4096;
  TScratch<std::vector<double>> scratch;
  std::vector<double>& adv = scratch.Get();
  for (size_t at = 0; at < text.size();) {
    size_t end = std::min(text.size(), at + kPiece);
    // A surrogate pair is measured in one piece: its second unit belongs to the first.
    if (end < text.size() && IsHighSurrogate(text[end - 1])) ++end;
    FontEngine()->Advances(f.key, text.substr(at, end - at), adv);
    for (size_t i = 0; i < adv.size(); ++i)
      if (!fn(at + i, adv[i] * (f.em * f.hscale))) return;
    at = end;
  }
}

// What of a line of text can show through the canvas's clip and within its bounds: the
// stretch [lo, hi] along its baseline, in the line's own units from its start. Glyphs may
// reach beyond their cells (slanted, overstruck, wide marks), so the stretch is widened by a
// generous margin. nullopt when everything can show (no clip and no bounds, or a mapping
// that cannot be turned back).
struct TShowSpan {
  double lo, hi;
};
std::optional<TShowSpan> ShowSpan(const TCanvas& c, const TResolvedFont& f, double x, double y) {
  const std::optional<QRectF> clip = TCanvasOps::Visible(c);
  if (!clip) return std::nullopt;
  const QTransform mapping = TCanvasOps::Mapping(c);
  QRectF seen;
  if (f.escapement == 0 && mapping.m11() != 0 && mapping.m22() != 0) {
    // The common case, worked out directly: the mapping only scales and moves.
    const double l = (clip->left() - mapping.dx()) / mapping.m11() - x;
    const double r = (clip->right() - mapping.dx()) / mapping.m11() - x;
    const double t = (clip->top() - mapping.dy()) / mapping.m22() - y;
    const double b = (clip->bottom() - mapping.dy()) / mapping.m22() - y;
    seen = QRectF(QPointF(std::min(l, r), std::min(t, b)), QPointF(std::max(l, r), std::max(t, b)));
  } else {
    bool invertible = false;
    const QTransform toLine =
        (QTransform().rotate(-f.escapement) * QTransform::fromTranslate(x, y) * mapping)
            .inverted(&invertible);
    if (!invertible) return std::nullopt;
    seen = toLine.mapRect(*clip);
  }
  const double margin = 2 * (f.em * std::max(1.0, f.hscale) + f.tm.tmMaxCharWidth);
  if (!(seen.bottom() >= -margin && seen.top() <= f.tm.tmHeight + margin))
    return TShowSpan{1, 0};  // the line passes above or below the clip: nothing shows
  return TShowSpan{seen.left() - margin, seen.right() + margin};
}

// A line measured from its start with the font's advances: its width and the offsets of the
// code units that can show (a contiguous stretch, since advances are never negative).
struct TMeasuredLine {
  double width = 0;  // the sum of all advances; when stopped early, of those up to the stop
  bool complete = true;
  size_t first = 0;             // first unit that can show
  std::vector<double> offsets;  // of units first, first + 1, ...
  double end = 0;               // offset just after the last of them
};

// Only the units whose cells reach into span get offsets (all of them without a span). With
// whole false the walk ends once it is past the span or past stopAt, so the text beyond
// what can show is never measured.
// walk(fn) calls fn(i, advance) for the units in order, as ForEachAdvance does.
template <class Walk>
TMeasuredLine MeasureWith(Walk&& walk, StringView text, const std::optional<TShowSpan>& span,
                          bool whole, double stopAt) {
  TMeasuredLine m;
  m.offsets.reserve(std::min<size_t>(text.size(), 4096));
  bool keeping = false, kept = false;
  walk([&](size_t i, double advance) {
    const double offset = m.width;
    if (!whole && (offset > stopAt || (span && offset > span->hi))) {
      m.complete = false;
      return false;
    }
    bool show = !span || (offset + advance >= span->lo && offset <= span->hi);
    // The second unit of a pair goes with the first.
    if (!show && keeping && IsLowSurrogate(text[i]) && IsHighSurrogate(text[i - 1])) show = true;
    if (show && !kept) m.first = i;
    if (show) {
      m.offsets.push_back(offset);
      m.end = offset + advance;
    }
    kept = kept || show;
    keeping = show;
    m.width = offset + advance;
    return true;
  });
  if (!kept) m.first = text.size();
  return m;
}

TMeasuredLine MeasureLine(const TResolvedFont& f, StringView text,
                          const std::optional<TShowSpan>& span, bool whole,
                          double stopAt = std::numeric_limits<double>::infinity()) {
  return MeasureWith([&](auto&& fn) { ForEachAdvance(f, text, fn); }, text, span, whole, stopAt);
}

}  // namespace

// Draws one line of text whose cell's top-left corner is (x, y) in logical units, with the
// given offsets of each code unit along the baseline (logical units) and total advance.
struct TTextPainter {
  // text and offsets are the units of the line that can show (all of them, or a stretch),
  // end the offset just after them and total the width of the whole line; underlined
  // indexes text.
  static void Run(TCanvas& c, const TResolvedFont& f, double x, double y, StringView text,
                  std::span<const double> offsets, double end, double total, bool opaque,
                  TColor bk, const std::vector<size_t>& underlined) {
    QTransform local = QTransform().rotate(-f.escapement) * QTransform::fromTranslate(x, y);
    const TFont& font = c.CurrentFont();
    const QColor color = ToQColor(font.Color());
    const double asc = f.tm.tmAscent;

    if (opaque && total > 0) {
      TShapeOp bg;
      bg.kind = TShapeOp::Rect;
      bg.rect = QRectF(0, 0, total, f.tm.tmHeight);
      bg.brush = QBrush(ToQColor(bk));
      TCanvasOps::Emit(c, std::move(bg), local);
    }

    TScratch<TGlyphMapping> scratch;
    TGlyphMapping& map = scratch.Get();
    FontEngine()->MapGlyphs(f.key, text, f.vertical, map);
    const QTransform scaled = QTransform::fromScale(f.hscale, 1) * local;
    for (size_t faceIndex = 0; faceIndex < map.faces.size(); ++faceIndex) {
      const TGlyphMapping::Face& face = map.faces[faceIndex];
      if (!face.raw.isValid()) continue;
      QRawFont raw = RawFontAtSize(face.raw, f.em);
      const size_t count = std::min(map.glyphs.size(), offsets.size());
      qsizetype inRun = 0;
      for (size_t i = 0; i < count; ++i)
        inRun += map.glyphs[i].face == int(faceIndex) && !map.glyphs[i].upright;
      // Buffers kept from run to run: the run goes to the canvas from them (EmitGlyphs), so
      // a recording encodes it without lists or a QGlyphRun made for it.
      TScratch<TRunBuffers> runScratch;
      TRunBuffers& buffers = runScratch.Get();
      std::vector<quint32>& glyphs = buffers.glyphs;
      std::vector<QPointF>& positions = buffers.positions;
      std::u16string& chars = buffers.chars;
      glyphs.clear();
      positions.clear();
      chars.clear();
      glyphs.reserve(size_t(inRun));
      positions.reserve(size_t(inRun));
      chars.reserve(size_t(inRun));
      for (size_t i = 0; i < count; ++i) {
        const TGlyphMapping::Glyph& g = map.glyphs[i];
        if (g.face != int(faceIndex)) continue;
        // The glyph's character: one unit, or both of a pair.
        const size_t units =
            IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]) ? 2 : 1;
        if (g.upright) {
          Upright(c, f, raw, face, g.index, offsets[i], i + 1 < offsets.size() ? offsets[i + 1] - offsets[i] : end - offsets[i], scaled, color, text.substr(i, units));
          continue;
        }
        glyphs.push_back(g.index);
        positions.push_back(QPointF(offsets[i] / f.hscale, asc));
        chars.append(text.substr(i, units));
      }
      if (glyphs.empty()) continue;
      const double boldOffset = face.fakeBold ? f.em * 0.03 : 0.0;
      QTransform glyphXf;
      if (face.fakeItalic) glyphXf = QTransform(1, 0, -0.2, 1, 0.2 * asc, 0);
      glyphXf *= scaled;
      if (glyphXf.type() <= QTransform::TxScale) {
        // Plain horizontal text, perhaps narrowed: the offset goes into the positions, so
        // texts of one font share one transform, which a recorded page stores once and
        // playback need not switch for each text.
        const QPointF shift(glyphXf.dx() / glyphXf.m11(), glyphXf.dy() / glyphXf.m22());
        for (QPointF& p : positions) p += shift;
        glyphXf = QTransform::fromScale(glyphXf.m11(), glyphXf.m22());
      }
      TCanvasOps::EmitGlyphs(c, raw, glyphs, positions, color, boldOffset, chars, glyphXf);
    }

    auto line = [&](double x0, double x1, double top, double h) {
      TShapeOp s;
      s.kind = TShapeOp::Rect;
      s.rect = QRectF(QPointF(x0, top), QPointF(x1, top + h));
      s.brush = QBrush(color);
      TCanvasOps::Emit(c, std::move(s), local);
    };
    const double thick = std::max(f.face.UnderlineThickness * f.em, 0.5);
    const double under = asc + f.face.UnderlinePosition * f.em;
    if (font.Style().Contains(fsUnderline)) line(0, total, under, thick);
    if (font.Style().Contains(fsStrikeOut))
      line(0, total, asc - f.face.StrikeoutPosition * f.em - thick / 2, thick);
    for (size_t i : underlined) {
      if (i >= offsets.size()) continue;
      line(offsets[i], i + 1 < offsets.size() ? offsets[i + 1] : end, under, thick);
    }
  }

  // A character that stands upright in a vertical line: centred in its cell, turned back
  // against the line's rotation.
  static void Upright(TCanvas& c, const TResolvedFont& f, const QRawFont& raw,
                      const TGlyphMapping::Face& face, quint32 glyph, double offset,
                      double advance, const QTransform& scaled, const QColor& color,
                      StringView chars) {
    const double adv = advance / f.hscale;
    QList<QPointF> own = raw.advancesForGlyphIndexes(QList<quint32>{glyph},
                                                     QRawFont::UseDesignMetrics);
    const double width = own.isEmpty() ? f.em : own[0].x();
    TGlyphOp op;
    op.run.setRawFont(raw);
    op.run.setGlyphIndexes({glyph});
    op.run.setPositions({QPointF(0, 0)});
    op.text = chars;
    op.color = color;
    if (face.fakeBold) op.boldOffset = f.em * 0.03;
    QTransform xf = QTransform::fromTranslate(-width / 2, 0.38 * f.em) * QTransform().rotate(-90) *
                    QTransform::fromTranslate(offset / f.hscale + adv / 2, f.tm.tmHeight / 2.0);
    TCanvasOps::Emit(c, std::move(op), xf * scaled);
  }
};

TTextMetric TCanvas::GetTextMetrics() const { return Resolve(CurrentFont())->tm; }

std::vector<double> TCanvas::GetCharAdvances(StringView text) const {
  return Advances(*Resolve(CurrentFont()), text);
}

std::vector<int> TCanvas::GetCharWidths(StringView text) const {
  std::vector<double> adv = GetCharAdvances(text);
  std::vector<int> out(adv.size());
  for (size_t i = 0; i < adv.size(); ++i) out[i] = Round(adv[i]);
  return out;
}

int TCanvas::TextWidth(StringView text) const {
  double sum = 0;
  ForEachAdvance(*Resolve(CurrentFont()), text, [&](size_t, double a) {
    sum += a;
    return true;
  });
  return Round(sum);
}

int TCanvas::TextHeight(StringView) const { return GetTextMetrics().tmHeight; }

TSize TCanvas::TextExtent(StringView text) const { return {TextWidth(text), TextHeight(text)}; }

std::vector<TKerningPair> TCanvas::GetKerningPairs() const {
  const std::shared_ptr<const TResolvedFont> held = Resolve(CurrentFont());
  const TResolvedFont& f = *held;
  std::vector<TKerningPair> out;
  for (auto& [pair, amount] : FontEngine()->KerningPairs(f.key)) {
    int v = Round(amount * f.em * f.hscale);
    if (v != 0) out.push_back({pair.first, pair.second, v});
  }
  return out;
}

void TCanvas::TextOut(int x, int y, StringView text) {
  RealiseBrush();
  const std::shared_ptr<const TResolvedFont> held = Resolve(CurrentFont());
  const TResolvedFont& f = *held;
  // The whole text is summed for the current position; only what can show is drawn.
  const TMeasuredLine m = MeasureLine(f, text, ShowSpan(*this, f, x, y), true);
  if (!text.empty())
    TTextPainter::Run(*this, f, x, y, text.substr(m.first, m.offsets.size()), m.offsets, m.end,
                      m.width, bkMode_ == OPAQUE, bkColor_, {});
  penPos_ = {x + Round(m.width), y};
}

void TCanvas::ExtTextOut(int x, int y, unsigned options, const TRect* clip, StringView text,
                         std::span<const int> dx) {
  const std::shared_ptr<const TResolvedFont> held = Resolve(CurrentFont());
  const TResolvedFont& f = *held;
  std::optional<QRectF> saved = TCanvasOps::Clip(*this);
  if (clip && (options & ETO_OPAQUE)) {
    TShapeOp bg;
    bg.kind = TShapeOp::Rect;
    bg.rect = QRectF(QPointF(clip->Left, clip->Top), QPointF(clip->Right, clip->Bottom));
    bg.brush = QBrush(ToQColor(bkColor_));
    TCanvasOps::Emit(*this, std::move(bg));
  }
  if (clip && (options & ETO_CLIPPED)) IntersectClipRect(clip->Left, clip->Top, clip->Right, clip->Bottom);
  const std::optional<TShowSpan> span = ShowSpan(*this, f, x, y);
  TMeasuredLine m;
  if (dx.size() >= text.size()) {
    // Given advances may go backwards: every unit is placed, and the stretch drawn runs from
    // the first to the last unit whose cell can show.
    std::vector<double> offsets(text.size());
    double sum = 0;
    size_t first = text.size(), last = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      offsets[i] = sum;
      sum += dx[i];
      if (!span || (std::max(offsets[i], sum) >= span->lo && std::min(offsets[i], sum) <= span->hi)) {
        first = std::min(first, i);
        last = i + 1;
      }
    }
    if (first < last && last < text.size() && IsLowSurrogate(text[last]) && IsHighSurrogate(text[last - 1])) ++last;
    if (first < last && first > 0 && IsLowSurrogate(text[first]) && IsHighSurrogate(text[first - 1])) --first;
    m.width = sum;
    if (first < last) {
      m.first = first;
      m.offsets.assign(offsets.begin() + long(first), offsets.begin() + long(last));
      m.end = last < text.size() ? offsets[last] : sum;
    } else {
      m.first = text.size();
    }
  } else {
    m = MeasureLine(f, text, span, true);
  }
  if (!text.empty())
    TTextPainter::Run(*this, f, x, y, text.substr(m.first, m.offsets.size()), m.offsets, m.end,
                      m.width, bkMode_ == OPAQUE && !(options & ETO_OPAQUE), bkColor_, {});
  TCanvasOps::SetClip(*this, saved);
}

namespace {

// Removes prefix characters: "&x" draws x underlined, "&&" draws one "&".
String StripPrefixes(StringView s, std::vector<size_t>& underlined) {
  String out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'&') {
      if (i + 1 < s.size() && s[i + 1] == u'&') {
        out += u'&';
        ++i;
      } else if (i + 1 < s.size()) {
        underlined.push_back(out.size());
      }
      continue;
    }
    out += s[i];
  }
  return out;
}

std::vector<String> SplitLines(StringView s) {
  std::vector<String> lines(1);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'\r' || s[i] == u'\n') {
      if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += s[i];
    }
  }
  return lines;
}

}  // namespace

int TCanvas::DrawText(StringView input, TRect& rect, unsigned flags) {
  StringView text = UpToNul(input);
  const std::shared_ptr<const TResolvedFont> held = Resolve(CurrentFont());
  const TResolvedFont& f = *held;
  const int lineH = f.tm.tmHeight;

  // Lines are views into the text itself where they can be (one line without prefixes is
  // the common case, and may be very long), else into texts kept here.
  std::list<String> made;
  std::vector<StringView> raw;
  if (flags & DT_SINGLELINE) {
    raw.push_back(text);
  } else {
    for (String& l : SplitLines(text)) {
      const StringView whole = made.emplace_back(std::move(l));
      if (!(flags & DT_WORDBREAK)) {
        raw.push_back(whole);
        continue;
      }
      // Break after the last space that fits; a word wider than the rectangle stays whole.
      // The paragraph is measured once and each line walks on from where the last one broke
      // (only the word that did not fit is looked at twice), so a long paragraph costs time
      // in proportion to its length.
      const std::vector<double> adv = Advances(f, whole);
      size_t start = 0;
      do {
        double sum = 0;
        size_t cut = whole.size(), lastSpace = StringView::npos;
        for (size_t i = start; i < whole.size(); ++i) {
          if (whole[i] == u' ') lastSpace = i;
          sum += adv[i];
          if (sum > rect.Width() && whole[i] != u' ' && lastSpace != StringView::npos) {
            cut = lastSpace;
            break;
          }
        }
        raw.push_back(whole.substr(start, cut - start));
        start = cut < whole.size() ? cut + 1 : whole.size();
      } while (start < whole.size());
    }
  }

  struct Line {
    StringView text;
    std::vector<size_t> underlined;
    double width = 0;
    bool complete = true;  // false: wider than the rectangle, width only a lower bound
    std::vector<double> advances;  // of a short line, kept from measuring it for drawing it
  };
  constexpr size_t kKeepAdvances = 4096;
  // A line placed at the rectangle's left edge is only measured until it is known not to
  // fit: whatever lies beyond is clipped away, and a very long line costs what a short one
  // does. Centred and right-aligned lines need their whole width for their place.
  const bool leftPlaced = !(flags & (DT_CENTER | DT_RIGHT | DT_CALCRECT));
  std::vector<Line> lines;
  double maxWidth = 0;
  for (StringView r : raw) {
    Line line;
    line.text = r;
    if (!(flags & DT_NOPREFIX) && r.find(u'&') != StringView::npos)
      line.text = made.emplace_back(StripPrefixes(r, line.underlined));
    const double limit = leftPlaced ? std::max(0, rect.Width()) + 1.0
                                    : std::numeric_limits<double>::infinity();
    const bool keep = line.text.size() <= kKeepAdvances;
    if (keep) line.advances.reserve(line.text.size());
    ForEachAdvance(f, line.text, [&](size_t, double a) {
      if (line.width > limit) return line.complete = false;
      if (keep) line.advances.push_back(a);
      line.width += a;
      return true;
    });
    maxWidth = std::max(maxWidth, line.width);
    lines.push_back(std::move(line));
  }
  const int total = lineH * int(lines.size());
  if (flags & DT_CALCRECT) {
    rect.Right = rect.Left + Round(maxWidth);
    rect.Bottom = rect.Top + total;
    return total;
  }

  int y = rect.Top;
  if (flags & DT_SINGLELINE) {
    if (flags & DT_VCENTER)
      y = rect.Top + (rect.Height() - lineH) / 2;
    else if (flags & DT_BOTTOM)
      y = rect.Bottom - lineH;
  }
  auto lineX = [&](const Line& line) {
    const int w = Round(line.width);
    if (flags & DT_CENTER) return rect.Left + (rect.Width() - w) / 2;
    if (flags & DT_RIGHT) return rect.Right - w;
    return rect.Left;
  };
  // Text whose cells all lie inside the rectangle is not clipped: the clip would change
  // nothing, and a page of table cells would otherwise carry a clip per cell into the page
  // store and every PDF it prints to.
  bool inside = y >= rect.Top && y + total <= rect.Bottom;
  for (size_t i = 0; inside && i < lines.size(); ++i) {
    const int x = lineX(lines[i]);
    inside = lines[i].text.empty() ||
             (lines[i].complete && x >= rect.Left &&
              x + static_cast<int>(std::ceil(lines[i].width)) <= rect.Right);
  }
  const bool clip = !(flags & DT_NOCLIP) && !inside;
  std::optional<QRectF> saved;
  if (clip) {
    saved = TCanvasOps::Clip(*this);
    IntersectClipRect(rect.Left, rect.Top, rect.Right, rect.Bottom);
  }
  for (const Line& line : lines) {
    if (!line.text.empty()) {
      const int x = lineX(line);
      const std::optional<TShowSpan> span = ShowSpan(*this, f, x, y);
      const TMeasuredLine m =
          line.advances.size() == line.text.size()
              ? MeasureWith(
                    [&](auto&& fn) {
                      for (size_t i = 0; i < line.advances.size(); ++i)
                        if (!fn(i, line.advances[i])) return;
                    },
                    line.text, span, false, std::numeric_limits<double>::infinity())
              : MeasureLine(f, line.text, span, false);
      // A line cut short is drawn (background, underline) a little beyond what can show.
      const double width = line.complete ? line.width : std::max(line.width, m.width);
      std::vector<size_t> underlined;
      for (size_t u : line.underlined)
        if (u >= m.first && u - m.first < m.offsets.size()) underlined.push_back(u - m.first);
      TTextPainter::Run(*this, f, x, y, line.text.substr(m.first, m.offsets.size()), m.offsets,
                        m.end, width, bkMode_ == OPAQUE, bkColor_, underlined);
    }
    y += lineH;
  }
  if (clip) TCanvasOps::SetClip(*this, saved);
  return total;
}
