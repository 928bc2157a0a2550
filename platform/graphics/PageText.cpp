#include "platform/graphics/PageText.h"

#include <QByteArray>
#include <QGlyphRun>
#include <QRawFont>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "platform/graphics/Metafile.h"
#include "platform/graphics/PaintOp.h"

namespace vx {

namespace {

// The character each glyph of a face stands for, from the face's character map. Where
// several characters share a glyph (a kanji and its radical or compatibility form), the
// ordinary one wins, since that is what report text is written with.
class TReverseCmap {
 public:
  explicit TReverseCmap(const QRawFont& face) {
    const QByteArray cmap = face.fontTable("cmap");
    Parse(reinterpret_cast<const uint8_t*>(cmap.constData()), size_t(cmap.size()));
  }
  char32_t CharOf(quint32 glyph) const {
    return glyph < chars_.size() && chars_[glyph] ? chars_[glyph] : U'\uFFFD';
  }

 private:
  static uint16_t U16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
  static uint32_t U32(const uint8_t* p) { return uint32_t(U16(p)) << 16 | U16(p + 2); }

  // 0: ordinary text; 1: anything else; 2: compatibility and private forms.
  static int Rank(char32_t c) {
    if ((c >= 0x2E80 && c <= 0x2FDF) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0x2F800 && c <= 0x2FA1F) || (c >= 0xE000 && c <= 0xF8FF) ||
        (c >= 0x3200 && c <= 0x33FF))
      return 2;
    if (c < 0x2000 || (c >= 0x3000 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) ||
        (c >= 0xFF00 && c <= 0xFFEF))
      return 0;
    return 1;
  }

  void Put(quint32 glyph, char32_t c) {
    if (glyph == 0 || glyph > 0xFFFF) return;
    if (glyph >= chars_.size()) chars_.resize(glyph + 1, 0);
    char32_t& slot = chars_[glyph];
    if (!slot || Rank(c) < Rank(slot)) slot = c;
  }

  void Parse(const uint8_t* p, size_t n) {
    if (n < 4) return;
    // The best subtable: a full Unicode map (format 12) before a BMP one (format 4).
    size_t best = 0;
    int bestScore = 0;
    const size_t tables = U16(p + 2);
    for (size_t i = 0; i < tables && 4 + 8 * (i + 1) <= n; ++i) {
      const uint8_t* rec = p + 4 + 8 * i;
      const uint16_t platform = U16(rec), encoding = U16(rec + 2);
      const size_t offset = U32(rec + 4);
      if (offset + 2 > n) continue;
      const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
      const uint16_t format = U16(p + offset);
      const int score = !unicode ? 0 : format == 12 ? 2 : format == 4 ? 1 : 0;
      if (score > bestScore) {
        bestScore = score;
        best = offset;
      }
    }
    if (bestScore == 2) Format12(p + best, n - best);
    else if (bestScore == 1) Format4(p + best, n - best);
  }

  void Format4(const uint8_t* t, size_t n) {
    if (n < 14) return;
    const size_t segs = U16(t + 6) / 2;
    const size_t need = 16 + 8 * segs;
    if (n < need) return;
    const uint8_t* ends = t + 14;
    const uint8_t* starts = ends + 2 * segs + 2;
    const uint8_t* deltas = starts + 2 * segs;
    const uint8_t* ranges = deltas + 2 * segs;
    for (size_t s = 0; s < segs; ++s) {
      const uint32_t start = U16(starts + 2 * s), end = U16(ends + 2 * s);
      const uint16_t delta = U16(deltas + 2 * s), range = U16(ranges + 2 * s);
      if (start > end || start == 0xFFFF) continue;
      for (uint32_t c = start; c <= end; ++c) {
        uint32_t g;
        if (range == 0) {
          g = (c + delta) & 0xFFFF;
        } else {
          const size_t at = size_t(ranges + 2 * s - t) + range + 2 * (c - start);
          if (at + 2 > n) break;
          g = U16(t + at);
          if (g) g = (g + delta) & 0xFFFF;
        }
        Put(g, c);
      }
    }
  }

  void Format12(const uint8_t* t, size_t n) {
    if (n < 16) return;
    const size_t groups = U32(t + 12);
    for (size_t i = 0; i < groups && 16 + 12 * (i + 1) <= n; ++i) {
      const uint8_t* g = t + 16 + 12 * i;
      const uint32_t start = U32(g), end = U32(g + 4), glyph = U32(g + 8);
      if (end < start || end > 0x10FFFF || end - start > 0x10000) continue;
      for (uint32_t c = start; c <= end; ++c) Put(glyph + (c - start), c);
    }
  }

  std::vector<char32_t> chars_;
};

// Maps of the faces met so far, shared by every page: a face's map is read once.
const TReverseCmap& CmapOf(const QRawFont& face) {
  static std::mutex mu;
  static std::map<QString, std::unique_ptr<TReverseCmap>> cache;
  const QString key = face.familyName() + u'|' + face.styleName() + u'|' +
                      QString::number(face.weight()) + u'|' + QString::number(int(face.style()));
  std::lock_guard lock(mu);
  auto& slot = cache[key];
  if (!slot) slot = std::make_unique<TReverseCmap>(face);
  return *slot;
}

}  // namespace

// What a face needs for every run: its character map, its ascent and descent, and the
// advances of the glyphs that ended a run (asked of the face once each). Consecutive runs
// mostly share a face: the last few faces are compared by identity before the shared cache
// of character maps is asked.
struct TPageTextReader::TFaces {
  struct TFace {
    QRawFont face;
    const TReverseCmap* cmap;
    double ascent, descent;
    std::vector<double> lastAdvance;  // by glyph; NaN: not asked yet
    double LastAdvance(quint32 glyph) {
      if (glyph >= lastAdvance.size()) {
        if (glyph > 0xFFFF) return Ask(glyph);
        lastAdvance.resize(glyph + 1, std::numeric_limits<double>::quiet_NaN());
      }
      double& slot = lastAdvance[glyph];
      if (std::isnan(slot)) slot = Ask(glyph);
      return slot;
    }
    double Ask(quint32 glyph) const {
      const QList<QPointF> a =
          face.advancesForGlyphIndexes(QList<quint32>{glyph}, QRawFont::UseDesignMetrics);
      return a.isEmpty() ? ascent + descent : a[0].x();
    }
  };
  std::vector<std::unique_ptr<TFace>> recent;

  TFace& Face(const QRawFont& face) {
    for (auto& f : recent)
      if (f->face == face) return *f;
    if (recent.size() >= 16) recent.erase(recent.begin());
    recent.push_back(std::make_unique<TFace>(
        TFace{face, &CmapOf(face), face.ascent(), face.descent(), {}}));
    return *recent.back();
  }
};

namespace {

struct TExtractor {
  using TFace = TPageTextReader::TFaces::TFace;
  TExtractor(std::vector<TPageTextRun>& o, TPageTextReader::TFaces& f) : out(o), faces(f) {}
  std::vector<TPageTextRun>& out;
  TPageTextReader::TFaces& faces;
  size_t used = 0;
  int depth = 0;
  // The transform of the last run (op to page) and what follows from it.
  bool haveXf = false;
  QTransform lastOpXf, lastToPage, xf;
  bool plain = true;       // scaled and moved, not turned: boxes need no general mapping
  bool horizontal = true;  // left to right on a horizontal baseline
  double downScale = 1;    // how much longer a unit down the glyphs is on the page

  void Transform(const QTransform& opXf, const QTransform& toPage) {
    haveXf = true;
    lastOpXf = opXf;
    lastToPage = toPage;
    xf = opXf * toPage;
    const QPointF origin = xf.map(QPointF(0, 0));
    const QPointF along = xf.map(QPointF(1, 0)) - origin;
    const QPointF down = xf.map(QPointF(0, 1)) - origin;
    plain = xf.type() <= QTransform::TxScale;
    horizontal = along.x() > 0 && std::abs(along.y()) < 1e-9 * along.x() &&
                 std::abs(down.x()) < 1e-9 * std::abs(down.y()) && down.y() > 0;
    downScale = std::hypot(down.x(), down.y());
  }

  void List(const TDisplayList& list, const QTransform& toPage) {
    if (depth > 32) return;  // a page that contains itself
    ++depth;
    list.ForEachGlyphRun(
        [&](const TDisplayList::TGlyphRunView& g) { Glyphs(g, toPage); },
        [&](const TPaintOp& op) {
          if (auto* g = std::get_if<TGlyphOp>(&op.body)) {
            const QRawFont face = g->run.rawFont();
            const QList<quint32> glyphs = g->run.glyphIndexes();
            const QList<QPointF> pos = g->run.positions();
            Glyphs({op.xf, face, glyphs, pos, g->boldOffset}, toPage);
          } else if (auto* p = std::get_if<TPictureOp>(&op.body); p && p->list) {
            List(*p->list,
                 RectToRect(QRectF(0, 0, p->list->frameWidth, p->list->frameHeight),
                            p->target) *
                     op.xf * toPage);
          }
        });
    --depth;
  }

  void Glyphs(const TDisplayList::TGlyphRunView& g, const QTransform& toPage) {
    const QRawFont& raw = g.face;
    if (!raw.isValid()) return;
    const std::span<const quint32> glyphs = g.glyphs;
    const std::span<const QPointF> pos = g.positions;
    if (glyphs.empty() || pos.size() != glyphs.size()) return;
    // Most runs of a page share one transform: what it takes is worked out when it changes.
    if (!haveXf || g.xf != lastOpXf || toPage != lastToPage) Transform(g.xf, toPage);
    TFace& face = faces.Face(raw);
    const double asc = face.ascent, desc = face.descent;

    if (used == out.size()) out.emplace_back();
    TPageTextRun& run = out[used++];
    run.Text.clear();
    run.Boxes.clear();
    run.Text.reserve(glyphs.size());
    run.Boxes.reserve(glyphs.size());
    run.Horizontal = horizontal;
    run.Height = (asc + desc) * downScale;
    run.Baseline = xf.map(pos[0]).y();
    for (size_t i = 0; i < glyphs.size(); ++i) {
      double advance;
      if (i + 1 < glyphs.size() && pos[i + 1].x() > pos[i].x() &&
          pos[i + 1].y() == pos[i].y()) {
        advance = pos[i + 1].x() - pos[i].x();
      } else {
        advance = face.LastAdvance(glyphs[i]);
      }
      const double x0 = pos[i].x(), x1 = x0 + advance + g.boldOffset;
      const double y0 = pos[i].y() - asc, y1 = pos[i].y() + desc;
      TPageTextBox b;
      if (plain) {
        const double l = x0 * xf.m11() + xf.dx(), r = x1 * xf.m11() + xf.dx();
        const double t = y0 * xf.m22() + xf.dy(), bt = y1 * xf.m22() + xf.dy();
        b = {std::min(l, r), std::min(t, bt), std::max(l, r), std::max(t, bt)};
      } else {
        const QRectF box = xf.mapRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)));
        b = {box.left(), box.top(), box.right(), box.bottom()};
      }
      const char32_t c = face.cmap->CharOf(glyphs[i]);
      if (c > 0xFFFF) {
        run.Text += char16_t(0xD800 + ((c - 0x10000) >> 10));
        run.Text += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        run.Boxes.push_back(b);
      } else {
        run.Text += char16_t(c);
      }
      run.Boxes.push_back(b);
    }
  }
};

}  // namespace

TPageTextReader::TPageTextReader() : FFaces(std::make_unique<TFaces>()) {}
TPageTextReader::~TPageTextReader() = default;

size_t TPageTextReader::Read(const TMetafile& Page, std::vector<TPageTextRun>& Runs) {
  const auto& content = Page.Content();
  if (!content || content->frameWidth <= 0 || content->frameHeight <= 0) return 0;
  // Device units of the recording -> tenths of a millimetre of the page.
  const QTransform toPage = QTransform::fromScale(Page.MMWidth() / 10.0 / content->frameWidth,
                                                  Page.MMHeight() / 10.0 / content->frameHeight);
  TExtractor x(Runs, *FFaces);
  x.List(*content, toPage);
  return x.used;
}

std::vector<TPageTextRun> PageTextRuns(const TMetafile& Page) {
  std::vector<TPageTextRun> runs;
  runs.resize(TPageTextReader().Read(Page, runs));
  return runs;
}

}  // namespace vx
