#include "platform/graphics/PageText.h"

#include <QByteArray>
#include <QGlyphRun>
#include <QRawFont>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include "platform/graphics/GlyphChars.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/PaintOp.h"

namespace vx {

struct TPageTextFaces::TFace {
  QRawFont face;
  bool valid;  // runs of a face that draws nothing are passed over
  const TReverseCmap* cmap;
  double ascent, descent;
  // The advance of glyph g in the face's design units: units[g], and the last entry for the
  // glyphs after (the metrics table's own rule); empty without a table.
  std::vector<uint16_t> units;
  double scale = 0;  // pixels per design unit
  double Advance(quint32 glyph) const {
    if (units.empty()) return ascent + descent;
    return units[std::min<size_t>(glyph, units.size() - 1)] * scale;
  }
};

TPageTextFaces::TPageTextFaces() = default;
TPageTextFaces::~TPageTextFaces() = default;

void TPageTextFaces::Learn(const TMetafile& Page) {
  if (const auto& content = Page.Content()) LearnList(*content, 0);
}

void TPageTextFaces::LearnList(const TDisplayList& List, int Depth) {
  if (Depth > 32) return;  // a page that contains itself
  for (const QRawFont& face : List.FaceTable()) LearnFace(face);
  for (const TPaintOp& op : List.KeptOps()) {
    if (auto* g = std::get_if<TGlyphOp>(&op.body)) LearnFace(g->run.rawFont());
    else if (auto* p = std::get_if<TPictureOp>(&op.body); p && p->list) LearnList(*p->list, Depth + 1);
  }
}

void TPageTextFaces::LearnFace(const QRawFont& Face) {
  for (const auto& f : FFaces)
    if (f->face == Face) return;
  auto f = std::make_unique<TFace>(TFace{Face, Face.isValid(), nullptr, 0, 0, {}, 0});
  if (f->valid) {
    f->cmap = &CmapOf(Face);
    std::lock_guard lock(FaceQueryMutex());
    f->ascent = Face.ascent();
    f->descent = Face.descent();
    const QByteArray hhea = Face.fontTable("hhea"), head = Face.fontTable("head"),
                     hmtx = Face.fontTable("hmtx");
    auto u16 = [](const QByteArray& table, qsizetype at) {
      return uint16_t(uint8_t(table[at]) << 8 | uint8_t(table[at + 1]));
    };
    const size_t longMetrics = hhea.size() >= 36 ? u16(hhea, 34) : 0;
    const unsigned perEm = head.size() >= 20 ? u16(head, 18) : 0;
    if (longMetrics > 0 && perEm > 0 && size_t(hmtx.size()) >= 4 * longMetrics) {
      f->units.resize(longMetrics);
      for (size_t g = 0; g < longMetrics; ++g) f->units[g] = u16(hmtx, qsizetype(4 * g));
      f->scale = Face.pixelSize() / perEm;
    }
  }
  FFaces.push_back(std::move(f));
}

const TPageTextFaces::TFace* TPageTextFaces::Find(const QRawFont& Face) const {
  for (const auto& f : FFaces)
    if (f->face == Face) return f.get();
  return nullptr;
}

namespace {

// True when a surrogate pair starts at unit u.
bool IsPairAt(std::u16string_view s, size_t u) {
  return s[u] >= 0xD800 && s[u] < 0xDC00 && u + 1 < s.size() && s[u + 1] >= 0xDC00 &&
         s[u + 1] < 0xE000;
}

struct TExtractor {
  using TFace = TPageTextFaces::TFace;
  TExtractor(std::vector<TPageTextRun>& o, const TPageTextFaces& f) : out(o), faces(f) {}
  std::vector<TPageTextRun>& out;
  const TPageTextFaces& faces;
  size_t used = 0;
  int depth = 0;
  // The transform of the last run (op to page) and what follows from it.
  bool haveXf = false;
  QTransform lastOpXf, lastToPage, xf;
  // The run before drew with these very objects (its list's table entries): nothing to
  // compare. Forgotten where they could be other objects at the same address (a list ends,
  // an operation kept as drawn lends its own).
  const QTransform* sameOpXf = nullptr;
  const QRawFont* sameRaw = nullptr;
  const TFace* sameFace = nullptr;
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
    Forget();
    list.ForEachGlyphRun(
        [&](const TDisplayList::TGlyphRunView& g) { Glyphs(g, toPage); },
        [&](const TPaintOp& op) {
          if (auto* g = std::get_if<TGlyphOp>(&op.body)) {
            const QRawFont face = g->run.rawFont();
            const QList<quint32> glyphs = g->run.glyphIndexes();
            const QList<QPointF> pos = g->run.positions();
            Forget();
            Glyphs({op.xf, face, glyphs, pos, g->boldOffset, g->text}, toPage);
            Forget();
          } else if (auto* p = std::get_if<TPictureOp>(&op.body); p && p->list) {
            List(*p->list,
                 RectToRect(QRectF(0, 0, p->list->frameWidth, p->list->frameHeight),
                            p->target) *
                     op.xf * toPage);
          }
        });
    Forget();
    --depth;
  }
  void Forget() {
    sameOpXf = nullptr;
    sameRaw = nullptr;
  }

  // The common run, in one pass: scaled and moved, not turned, its characters from the
  // face's map, one unit a glyph. Each box is worked out as the general way below works it
  // out (the same sums in the same order), with a glyph's top and bottom taken again only
  // where its baseline differs from the glyph's before. False, with nothing to keep, for a
  // character outside the basic plane (a pair of units): the general way reads that run.
  bool PlainRun(const TDisplayList::TGlyphRunView& g, const TFace& face, TPageTextRun& run) {
    const size_t n = g.glyphs.size();
    const quint32* glyphs = g.glyphs.data();
    const QPointF* pos = g.positions.data();
    const TReverseCmap& cmap = *face.cmap;
    const double asc = face.ascent, desc = face.descent, bold = g.boldOffset;
    const double m11 = xf.m11(), dx = xf.dx(), m22 = xf.m22(), dy = xf.dy();
    run.Text.resize(n);
    run.Boxes.resize(n);
    char16_t* text = run.Text.data();
    TPageTextBox* boxes = run.Boxes.data();
    double y = std::numeric_limits<double>::quiet_NaN(), top = 0, bottom = 0;
    double least = std::numeric_limits<double>::max();
    for (size_t i = 0; i < n; ++i) {
      const char32_t c = cmap.CharOf(glyphs[i]);
      if (c >= 0xD800 && (c <= 0xDFFF || c > 0xFFFF)) return false;
      text[i] = char16_t(c);
      const double x0 = pos[i].x();
      if (!(pos[i].y() == y)) {
        y = pos[i].y();
        const double t = (y - asc) * m22 + dy, bt = (y + desc) * m22 + dy;
        top = std::min(t, bt);
        bottom = std::max(t, bt);
        least = std::min(least, top);
      }
      const double advance = i + 1 < n && pos[i + 1].x() > x0 && pos[i + 1].y() == y
                                 ? pos[i + 1].x() - x0
                                 : face.Advance(glyphs[i]);
      const double l = x0 * m11 + dx, r = (x0 + advance + bold) * m11 + dx;
      TPageTextBox& b = boxes[i];  // field by field: see boxOf below
      b.Left = std::min(l, r);
      b.Top = top;
      b.Right = std::max(l, r);
      b.Bottom = bottom;
    }
    run.Left = boxes[0].Left;
    run.Right = boxes[n - 1].Right;
    run.Top = least;
    return true;
  }

  void Glyphs(const TDisplayList::TGlyphRunView& g, const QTransform& toPage) {
    const QRawFont& raw = g.face;
    const std::span<const quint32> glyphs = g.glyphs;
    const std::span<const QPointF> pos = g.positions;
    const size_t n = glyphs.size();
    if (n == 0 || pos.size() != n) return;
    // Most runs of a page share one transform: what it takes is worked out when it changes.
    if (&g.xf != sameOpXf) {
      if (!haveXf || g.xf != lastOpXf || toPage != lastToPage) Transform(g.xf, toPage);
      sameOpXf = &g.xf;
    }
    if (&raw != sameRaw) {
      sameFace = faces.Find(raw);
      sameRaw = &raw;
    }
    if (!sameFace || !sameFace->valid) return;
    const TFace& face = *sameFace;
    const double asc = face.ascent, desc = face.descent;

    if (used == out.size()) out.emplace_back();
    TPageTextRun& run = out[used++];
    run.Horizontal = horizontal;
    run.Height = (asc + desc) * downScale;
    // What QTransform::map gives for a transform that only scales and moves, without a call.
    run.Baseline = plain ? pos[0].y() * xf.m22() + xf.dy() : xf.map(pos[0]).y();

    if (plain && g.text.empty() && PlainRun(g, face, run)) return;

    // The cell of glyph i: from its origin to the next glyph's (or its own advance), from the
    // ascent above the baseline to the descent below.
    // Written field by field where it is kept: a box made aside and copied whole would be
    // read back before its stores settle, a stall for every glyph.
    auto boxOf = [&](size_t i, TPageTextBox& out) {
      double advance;
      if (i + 1 < n && pos[i + 1].x() > pos[i].x() && pos[i + 1].y() == pos[i].y()) {
        advance = pos[i + 1].x() - pos[i].x();
      } else {
        advance = face.Advance(glyphs[i]);
      }
      const double x0 = pos[i].x(), x1 = x0 + advance + g.boldOffset;
      const double y0 = pos[i].y() - asc, y1 = pos[i].y() + desc;
      if (plain) {
        const double l = x0 * xf.m11() + xf.dx(), r = x1 * xf.m11() + xf.dx();
        const double t = y0 * xf.m22() + xf.dy(), bt = y1 * xf.m22() + xf.dy();
        out.Left = std::min(l, r);
        out.Top = std::min(t, bt);
        out.Right = std::max(l, r);
        out.Bottom = std::max(t, bt);
        return;
      }
      const QRectF box = xf.mapRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)));
      out.Left = box.left();
      out.Top = box.top();
      out.Right = box.right();
      out.Bottom = box.bottom();
    };

    // The characters: the ones the run kept, one per glyph; without them (or when they do
    // not pair up with the glyphs) the face's map tells. Written through a pointer into room
    // for the worst case (a pair for every glyph), then cut to what was written.
    std::u16string_view own = g.text;
    if (!own.empty()) {
      size_t points = 0;
      for (size_t u = 0; u < own.size(); ++u, ++points)
        if (IsPairAt(own, u)) ++u;
      if (points != n) own = {};
    }
    run.Text.resize(2 * n);
    char16_t* text = run.Text.data();
    size_t units = 0;
    bool pairs = false;
    if (!own.empty()) {
      std::copy(own.begin(), own.end(), text);
      units = own.size();
      pairs = units != n;
    } else {
      const TReverseCmap& cmap = *face.cmap;
      for (size_t i = 0; i < n; ++i) {
        const char32_t c = cmap.CharOf(glyphs[i]);
        if (c > 0xFFFF) {
          text[units++] = char16_t(0xD800 + ((c - 0x10000) >> 10));
          text[units++] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
          pairs = true;
        } else {
          text[units++] = char16_t(c);
        }
      }
    }
    run.Text.resize(units);

    run.Boxes.resize(units);
    TPageTextBox* boxes = run.Boxes.data();
    double top = std::numeric_limits<double>::max();
    for (size_t i = 0, u = 0; i < n && u < units; ++i) {  // u: a face mapping lone surrogates
      TPageTextBox& b = boxes[u++];
      boxOf(i, b);
      top = std::min(top, b.Top);
      if (pairs && u < units && IsPairAt(run.Text, u - 1)) boxes[u++] = b;  // a pair's units
    }
    run.Left = boxes[0].Left;
    run.Right = boxes[units - 1].Right;
    run.Top = top;
  }
};

}  // namespace

TPageTextReader::TPageTextReader(std::shared_ptr<const TPageTextFaces> Faces)
    : FShared(std::move(Faces)) {
  if (!FShared) FOwn = std::make_unique<TPageTextFaces>();
}
TPageTextReader::~TPageTextReader() = default;

size_t TPageTextReader::Read(const TMetafile& Page, std::vector<TPageTextRun>& Runs) {
  const auto& content = Page.Content();
  if (!content || content->frameWidth <= 0 || content->frameHeight <= 0) return 0;
  // Device units of the recording -> tenths of a millimetre of the page.
  const QTransform toPage = QTransform::fromScale(Page.MMWidth() / 10.0 / content->frameWidth,
                                                  Page.MMHeight() / 10.0 / content->frameHeight);
  const TPageTextFaces* faces = FShared.get();
  if (!faces) {
    FOwn->Learn(Page);
    faces = FOwn.get();
  }
  TExtractor x(Runs, *faces);
  x.List(*content, toPage);
  return x.used;
}

std::vector<TPageTextRun> PageTextRuns(const TMetafile& Page) {
  std::vector<TPageTextRun> runs;
  runs.resize(TPageTextReader().Read(Page, runs));
  return runs;
}

}  // namespace vx
