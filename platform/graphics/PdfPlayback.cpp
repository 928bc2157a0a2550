// Recorded operations into PDF objects. The page's content works in points from the top left
// corner, y down (one "1 0 0 -1 0 H cm" at its start), and geometry is mapped into that space
// before it is written, so consecutive operations need no graphics state of their own; only a
// change of clip opens a new q ... Q group. A pen under a transform that is not a plain scale
// and rotation (a printer of different horizontal and vertical resolution) is stroked under
// that transform instead, so its width stretches as it does on the painter.
#include "platform/graphics/PdfPlayback.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

#include "platform/core/Exceptions.h"
#include "platform/graphics/FontFile.h"
#include "platform/graphics/GlyphChars.h"
#include "platform/graphics/Metafile.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfFont.h"

namespace vx {

namespace {

constexpr double kPtPerMm = 72.0 / 25.4;

// A JPEG as a PDF reader needs to know it to show what the decoder here showed.
struct TJpegFrame {
  int Width = 0, Height = 0, Components = 0;
  bool InvertedCmyk = false;
};

// The frame of a JPEG that can go into the PDF as it is, or nothing for a file better passed
// as its decoded samples: one that is not whole, not 8 bits, coded other than baseline,
// extended or progressive Huffman (what every PDF reader decodes), of another number of
// components than 1, 3 or 4, in RGB the reader would take for YCbCr, or CMYK without the
// Adobe marker (the decoder here takes all CMYK as inverted, as Adobe's programs write it; a
// PDF reader takes it so only when told, and it is told for the files that carry the marker).
std::optional<TJpegFrame> PassableJpeg(const QByteArray& bytes) {
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
  const size_t n = size_t(bytes.size());
  if (n < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
  // Whole: the end marker closes the file (within the entropy-coded data a 0xFF byte is never
  // followed by 0xD9), give or take some padding after it.
  bool ended = false;
  for (size_t i = n - 1; i > 2 && i + 64 > n && !ended; --i) ended = b[i - 1] == 0xFF && b[i] == 0xD9;
  if (!ended) return std::nullopt;
  std::optional<TJpegFrame> frame;
  bool adobe = false, rgbIds = false;
  size_t i = 2;
  for (;;) {
    // The segments before the first scan: 0xFF, maybe fill bytes 0xFF, the code, a length.
    if (i >= n || b[i] != 0xFF) return std::nullopt;
    while (i < n && b[i] == 0xFF) ++i;
    if (i + 3 > n) return std::nullopt;
    const uint8_t code = b[i++];
    const size_t len = size_t(b[i]) << 8 | b[i + 1];
    if (code == 0xD8 || code == 0xD9 || code == 0x01 || (code >= 0xD0 && code <= 0xD7) || len < 2 ||
        len > n - i)
      return std::nullopt;
    const uint8_t* seg = b + i + 2;
    const size_t segLen = len - 2;
    if (code == 0xDA) break;
    if (code == 0xEE && segLen >= 12 && std::memcmp(seg, "Adobe", 5) == 0) {
      adobe = true;
    } else if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
      if (frame || code > 0xC2 || segLen < 6) return std::nullopt;
      TJpegFrame f;
      f.Height = seg[1] << 8 | seg[2];
      f.Width = seg[3] << 8 | seg[4];
      f.Components = seg[5];
      if (seg[0] != 8 || (f.Components != 1 && f.Components != 3 && f.Components != 4) ||
          segLen < 6 + 3 * size_t(f.Components))
        return std::nullopt;
      rgbIds = f.Components == 3 && seg[6] == 'R' && seg[9] == 'G' && seg[12] == 'B';
      frame = f;
    }
    i += len;
  }
  if (!frame || frame->Width == 0 || frame->Height == 0) return std::nullopt;
  if (frame->Components == 3 && rgbIds && !adobe) return std::nullopt;
  if (frame->Components == 4) {
    if (!adobe) return std::nullopt;
    frame->InvertedCmyk = true;
  }
  return frame;
}
// A hatch cell is 8 device pixels on a raster device (Qt's brush patterns); a page shown as an
// image at 150 dpi, as exported pages are, shows it 1.35 mm wide. The PDF keeps that pitch.
constexpr double kHatchPitchPt = 8 * 72.0 / 150.0;

// The 8 × 8 cell of one of Qt's pattern brushes, as the raster engine paints it: row 0 at
// the top, bit 7 the leftmost pixel.
struct TMask {
  uint8_t rows[8] = {};
};
const TMask& PatternMask(Qt::BrushStyle style) {
  static std::map<int, TMask> masks;
  auto it = masks.find(int(style));
  if (it != masks.end()) return it->second;
  QImage img(8, 8, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.fillRect(QRect(0, 0, 8, 8), QBrush(Qt::black, style));
  }
  TMask m;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (qAlpha(img.pixel(x, y)) > 127) m.rows[y] |= uint8_t(0x80 >> x);
  return masks.emplace(int(style), m).first->second;
}

// A plain scale and rotation (a circle stays a circle): pen widths scale by one factor.
bool Conformal(const QTransform& t) {
  if (t.type() >= QTransform::TxProject) return false;
  const double a = t.m11(), b = t.m12(), c = t.m21(), d = t.m22();
  const double n1 = a * a + b * b, n2 = c * c + d * d;
  return std::abs(n1 - n2) <= 1e-9 * std::max(n1, n2) && std::abs(a * c + b * d) <= 1e-9 * std::max(n1, n2);
}

// A paint device whose engine turns what QSvgRenderer draws into operations. Anything the
// operations cannot hold (a gradient, a clip that is not a rectangle) is noted, and the
// picture is then drawn as an image instead.
class TCaptureEngine : public QPaintEngine {
 public:
  TCaptureEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  std::vector<TPaintOp> Ops;
  bool Unsupported = false;

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  Type type() const override { return QPaintEngine::User; }

  void drawPath(const QPainterPath& path) override { Add(path, true); }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    if (count <= 0) return;
    QPainterPath path;
    path.moveTo(points[0]);
    for (int i = 1; i < count; ++i) path.lineTo(points[i]);
    if (mode != PolylineMode) path.closeSubpath();
    path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    Add(path, mode != PolylineMode);
  }
  void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
    QPolygonF f;
    for (int i = 0; i < count; ++i) f << QPointF(points[i]);
    drawPolygon(f.constData(), count, mode);
  }
  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
    drawImage(r, pm.toImage(), sr, Qt::AutoColor);
  }
  void drawImage(const QRectF& r, const QImage& image, const QRectF& sr,
                 Qt::ImageConversionFlags) override {
    TPaintOp op = Base();
    TImageOp im;
    im.image = sr == QRectF(image.rect()) ? image : image.copy(sr.toAlignedRect());
    im.target = r;
    op.body = std::move(im);
    Ops.push_back(std::move(op));
  }
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { Unsupported = true; }

 private:
  TPaintOp Base() {
    TPaintOp op;
    op.xf = state->transform();
    QPainter* p = painter();
    if (p && p->hasClipping()) {
      const std::optional<QRectF> r = RectOf(p->combinedTransform().map(p->clipPath()));
      if (r) op.clip = *r;
      else Unsupported = true;
    }
    return op;
  }
  void Add(const QPainterPath& path, bool fill) {
    QPainter* p = painter();
    const double opacity = p ? p->opacity() : 1.0;
    TShapeOp s;
    s.kind = TShapeOp::Path;
    s.path = path;
    QPen pen = state->pen();
    if (pen.style() != Qt::NoPen) {
      if (pen.brush().style() != Qt::SolidPattern) Unsupported = true;
      QColor c = pen.color();
      c.setAlphaF(c.alphaF() * opacity);
      pen.setColor(c);
      s.pen = pen;
    }
    QBrush brush = state->brush();
    if (fill && brush.style() != Qt::NoBrush) {
      if (brush.style() != Qt::SolidPattern) Unsupported = true;
      QColor c = brush.color();
      c.setAlphaF(c.alphaF() * opacity);
      brush.setColor(c);
      s.brush = brush;
    }
    TPaintOp op = Base();
    op.body = std::move(s);
    Ops.push_back(std::move(op));
  }
};

class TCaptureDevice : public QPaintDevice {
 public:
  QPaintEngine* paintEngine() const override { return &engine_; }
  TCaptureEngine& Engine() { return engine_; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: case PdmHeight: return 100000;
      case PdmWidthMM: case PdmHeightMM: return 100000 * 254 / 720;
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 72;
      case PdmDepth: return 32;
      case PdmNumColors: return INT_MAX;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  mutable TCaptureEngine engine_;
};

}  // namespace

struct TPdfOutput::TImpl {
  TImpl(TFileSink sink, const TPdfOutputOptions& options)
      : opt(options), cosmeticPt(72.0 / (options.CosmeticDpi > 0 ? options.CosmeticDpi : 1200)),
        doc(std::move(sink), pdf::TDocumentOptions{options.Title, "vxreport", 0, options.PdfA, 0}) {}

  TPdfOutputOptions opt;
  double cosmeticPt;
  pdf::TDocument doc;
  pdf::TContent* c = nullptr;
  int page = 0;
  bool inPage = false;
  QTransform base;
  std::optional<QRectF> baseClip;
  int depth = 0;

  // What the open q ... Q group has set.
  bool clipOpen = false;
  std::optional<QRectF> clip;
  std::string fill;  // the pattern last set as fill
  // Consecutive strokes in one state make one path with one S; texts in a row one text
  // object, with Tf only where the face or size changes.
  bool strokePending = false, inText = false;
  uint32_t textFont = 0;
  double textSize = -1;
  int64_t fillRgb = -1, strokeRgb = -1;
  std::optional<QPen> linePen;
  const QPen* linePenEntry = nullptr;  // the table entry linePen was taken from
  double lineScale = 0;
  // The line state as written, each part on its own, so that a pen differing in its width
  // only writes a new width. Unknown (NaN, -1, no dash) after a change the writer cannot
  // follow (Q).
  struct TLineState {
    double width = std::nan(""), miter = std::nan("");
    int cap = -1, join = -1;
    std::optional<std::pair<std::vector<double>, double>> dash;
  } line, lineOutside;  // lineOutside: what the open group's Q brings back
  // Strokes under a transform that is not a plain scale and rotation share one q cm ... Q
  // group while the transform stays the same: a list report's rules are drawn under one
  // transform, a few thousand a page.
  bool groupOpen = false;
  double groupXf[6] = {};
  double strokeAlpha = 1, fillAlpha = 1;

  struct TFace {
    std::unique_ptr<pdf::TPdfFont> font;
    bool embed = false;
    std::string family;
    const TReverseCmap* map = nullptr;  // read on first need
  };
  std::map<std::string, std::unique_ptr<TFace>> faces;
  std::vector<std::pair<QRawFont, TFace*>> faceCache;
  std::unordered_map<qint64, std::string> imageNames;
  std::vector<uint16_t> codes;  // of the run being written
  std::vector<double> adjustBuffer;

  [[noreturn]] void Fail(const std::string& why) const {
    throw EInvalidGraphic("PDF: page " + std::to_string(page) + ": " + why);
  }

  // After a Q: what the graphics state held is not known (the font too: it is part of it,
  // kept from one text object to the next).
  void Invalidate() {
    textFont = 0;
    textSize = -1;
    fill.clear();
    fillRgb = strokeRgb = -1;
    ForgetLine();
    strokeAlpha = fillAlpha = 1;
  }

  void ForgetLine() {
    linePen.reset();
    line = TLineState();
  }

  // Ends the open group of transformed strokes; its Q brings back the line state from before
  // it.
  void CloseGroup() {
    if (!groupOpen) return;
    FlushStroke();
    groupOpen = false;
    c->Restore();
    linePen.reset();
    line = std::move(lineOutside);
  }

  // Strokes under full, in a group of its own unless the open one has the same transform.
  void OpenGroup(const QTransform& full) {
    const double m[6] = {full.m11(), full.m12(), full.m21(), full.m22(), full.dx(), full.dy()};
    if (groupOpen && std::memcmp(m, groupXf, sizeof m) == 0) return;
    CloseGroup();
    FlushStroke();
    c->Save();
    c->Transform(m[0], m[1], m[2], m[3], m[4], m[5]);
    std::memcpy(groupXf, m, sizeof m);
    groupOpen = true;
    linePen.reset();  // its lengths now count in the group's units
    lineOutside = line;
  }

  void FlushStroke() {
    if (!strokePending) return;
    strokePending = false;
    c->Op("S");
  }
  void LeaveText() {
    if (!inText) return;
    inText = false;
    c->EndText();
  }
  // Before anything that is neither a path nor text.
  void Plain() {
    CloseGroup();
    FlushStroke();
    LeaveText();
  }

  void SetClip(const std::optional<QRectF>& deviceClip) { ApplyClip(PageClip(deviceClip)); }

  // The clip in page space of what is clipped by deviceClip (device units of the page).
  std::optional<QRectF> PageClip(const std::optional<QRectF>& deviceClip) const {
    std::optional<QRectF> want = baseClip;
    if (deviceClip) {
      const QRectF r = base.mapRect(*deviceClip);
      want = want ? want->intersected(r) : r;
    }
    return want;
  }

  void ApplyClip(const std::optional<QRectF>& want) {
    if (clipOpen && want == clip) return;
    if (!clipOpen && !want) return;
    Plain();
    if (clipOpen) c->Restore();
    clipOpen = false;
    Invalidate();
    clip = want;
    if (want) {
      c->Save();
      c->Rect(want->x(), want->y(), want->width(), want->height());
      c->ClipNoPaint(false);
      clipOpen = true;
    }
  }

  void Opacity(double strokeA, double fillA) {
    strokeA = std::round(strokeA * 1000) / 1000;
    fillA = std::round(fillA * 1000) / 1000;
    if (strokeA == strokeAlpha && fillA == fillAlpha) return;
    CloseGroup();
    FlushStroke();
    c->GraphicsState(doc.OpacityName(strokeA, fillA));
    strokeAlpha = strokeA;
    fillAlpha = fillA;
  }

  // The colour last set, as 0xRRGGBB; -1 when not known (or a pattern is set).
  void FillColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    const int64_t key = int64_t(rgb.rgb() & 0xFFFFFF);
    if (fillRgb != key) {
      CloseGroup();
      FlushStroke();
      c->FillRGB(rgb.red(), rgb.green(), rgb.blue());
      fillRgb = key;
      fill.clear();
    }
    Opacity(strokeAlpha, rgb.alphaF());
  }

  void StrokeColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    const int64_t key = int64_t(rgb.rgb() & 0xFFFFFF);
    if (strokeRgb != key) {
      CloseGroup();
      FlushStroke();
      c->StrokeRGB(rgb.red(), rgb.green(), rgb.blue());
      strokeRgb = key;
    }
    Opacity(rgb.alphaF(), fillAlpha);
  }

  // Equal but for the colour: the line state needs no new operators.
  static bool SameLine(const QPen& a, const QPen& b) {
    return a.widthF() == b.widthF() && a.style() == b.style() && a.capStyle() == b.capStyle() &&
           a.joinStyle() == b.joinStyle() && a.isCosmetic() == b.isCosmetic() &&
           a.miterLimit() == b.miterLimit() &&
           (a.style() == Qt::SolidLine ||
            (a.dashOffset() == b.dashOffset() && a.dashPattern() == b.dashPattern()));
  }

  // Width, caps, joins and dashes of pen, its lengths multiplied by unit (user space per pen
  // unit); a cosmetic pen counts in device pixels instead.
  // stable: pen is a recorded page's table entry, which stays where it is while the page plays,
  // so the same entry again needs no comparison.
  void Line(const QPen& pen, double scale, const QPen* stable = nullptr) {
    if (linePen && lineScale == scale && stable && stable == linePenEntry) return;
    linePenEntry = stable;
    if (linePen && lineScale == scale && SameLine(*linePen, pen)) return;
    linePen = pen;
    lineScale = scale;
    const bool cosmetic = pen.isCosmetic() || pen.widthF() == 0;
    const double width = pen.widthF() == 0 ? 0 : pen.widthF() * (cosmetic ? cosmeticPt : scale);
    // Dash lengths count in pen widths; a pen of no width counts as one device pixel wide.
    const double dashUnit = pen.widthF() == 0 ? cosmeticPt : width;
    const bool dashed = pen.style() != Qt::SolidLine && pen.style() != Qt::NoPen;
    std::vector<double> dash;
    if (dashed)
      for (qreal v : pen.dashPattern()) dash.push_back(v * dashUnit);
    const int cap = pen.capStyle() == Qt::RoundCap ? 1 : pen.capStyle() == Qt::SquareCap ? 2 : 0;
    const int join = pen.joinStyle() == Qt::RoundJoin ? 1 : pen.joinStyle() == Qt::BevelJoin ? 2 : 0;
    const double miter = std::max(1.0, 2 * pen.miterLimit());
    bool any = false;
    for (double v : dash) any = any || v > 0;
    if (!(dashed && any)) dash.clear();
    const double phase = dash.empty() ? 0 : pen.dashOffset() * dashUnit;
    // Compared as written (thousandths): what reads the same needs no operator.
    auto same = [](double a, double b) {
      return std::llround(a * 1000) == std::llround(b * 1000);
    };
    const bool widthSame = !std::isnan(line.width) && same(line.width, width);
    const bool miterSame = join != 0 || (!std::isnan(line.miter) && same(line.miter, miter));
    bool dashSame =
        line.dash && line.dash->first.size() == dash.size() && same(line.dash->second, phase);
    for (size_t i = 0; dashSame && i < dash.size(); ++i)
      dashSame = same(line.dash->first[i], dash[i]);
    if (widthSame && cap == line.cap && join == line.join && miterSame && dashSame) return;
    FlushStroke();
    if (!widthSame) c->LineWidth(width);
    if (cap != line.cap) c->LineCap(cap);
    if (join != line.join) c->LineJoin(join);
    if (!miterSame) c->MiterLimit(miter);
    if (!dashSame) c->Dash(dash, phase);
    line.width = width;
    line.cap = cap;
    line.join = join;
    if (join == 0) line.miter = miter;
    line.dash.emplace(std::move(dash), phase);
  }

  void PathOf(const QPainterPath& path) {
    QPointF start;
    const int n = path.elementCount();
    for (int i = 0; i < n; ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      if (e.isMoveTo()) {
        c->MoveTo(e.x, e.y);
        start = e;
      } else if (e.isLineTo()) {
        const bool last = i + 1 == n || path.elementAt(i + 1).isMoveTo();
        if (last && QPointF(e) == start) c->Close();
        else c->LineTo(e.x, e.y);
      } else if (e.isCurveTo() && i + 2 < n) {
        const QPainterPath::Element e1 = path.elementAt(i + 1), e2 = path.elementAt(i + 2);
        c->CurveTo(e.x, e.y, e1.x, e1.y, e2.x, e2.y);
        i += 2;
      }
    }
  }

  // The shape's outline under m.
  void Geometry(const TShapeOp& s, const QTransform& m) {
    switch (s.kind) {
      case TShapeOp::Polyline:
        for (int i = 0; i < s.points.size(); ++i) {
          const QPointF p = m.map(s.points[i]);
          if (i == 0) c->MoveTo(p.x(), p.y());
          else c->LineTo(p.x(), p.y());
        }
        break;
      case TShapeOp::Rect:
        if (m.type() <= QTransform::TxScale) {
          const QRectF r = m.mapRect(s.rect.normalized());
          c->Rect(r.x(), r.y(), r.width(), r.height());
        } else {
          const QPolygonF q = m.map(QPolygonF(s.rect));
          for (int i = 0; i < 4; ++i)
            i == 0 ? c->MoveTo(q[i].x(), q[i].y()) : c->LineTo(q[i].x(), q[i].y());
          c->Close();
        }
        break;
      case TShapeOp::Ellipse: {
        QPainterPath e;
        e.addEllipse(s.rect);
        PathOf(m.map(e));
        break;
      }
      case TShapeOp::Path:
        PathOf(m.map(s.path));
        break;
    }
  }

  bool EvenOdd(const TShapeOp& s) const {
    return s.kind == TShapeOp::Path && s.path.fillRule() == Qt::OddEvenFill;
  }

  void Shape(const TShapeOp& s, const QTransform& full, const QTransform& outer) {
    std::optional<QPen> pen = s.pen;
    if (pen && pen->style() == Qt::NoPen) pen.reset();
    if (pen && pen->style() == Qt::CustomDashLine && (pen->widthF() == 0 || pen->isCosmetic()))
      pen = RecordedHairline(*pen, std::sqrt(std::abs((outer * base).determinant())) / cosmeticPt);
    LeaveText();
    if (s.brush && s.brush->style() != Qt::NoBrush && s.kind != TShapeOp::Polyline) {
      CloseGroup();
      FlushStroke();
      const QBrush& b = *s.brush;
      const Qt::BrushStyle style = b.style();
      if (style != Qt::SolidPattern && !(style >= Qt::Dense1Pattern && style <= Qt::DiagCrossPattern))
        Fail("a brush of style " + std::to_string(int(style)) +
             " (gradient or texture) cannot be written");
      if (s.hatchBackground) {
        FillColor(*s.hatchBackground);
        Geometry(s, full);
        c->Op(EvenOdd(s) ? "f*" : "f");
      }
      if (style == Qt::SolidPattern) {
        FillColor(b.color());
      } else {
        const QColor rgb = b.color().toRgb();
        const std::string name = doc.PatternName(PatternMask(style).rows, rgb.red(), rgb.green(),
                                                 rgb.blue(), kHatchPitchPt);
        if (fill != name) {
          CloseGroup();
          FlushStroke();
          c->FillPattern(name);
          fill = name;
          fillRgb = -1;
        }
        Opacity(strokeAlpha, rgb.alphaF());
      }
      FlushStroke();
      Geometry(s, full);
      c->Op(EvenOdd(s) ? "f*" : "f");
    }
    if (!pen) return;
    if (pen->brush().style() != Qt::SolidPattern)
      Fail("a pen filled with a pattern or gradient cannot be written");
    const bool cosmetic = pen->isCosmetic() || pen->widthF() == 0;
    StrokeColor(pen->color());
    if (cosmetic || Conformal(full)) {
      CloseGroup();
      Line(*pen, std::sqrt(std::abs(full.determinant())));
      Geometry(s, full);
      // Strokes of partly transparent colour stay apart: where two cross, the painter
      // darkens the crossing, one path would not.
      if (strokeAlpha == 1) strokePending = true;
      else c->Op("S");
    } else {
      // Each stroke of the group keeps its own S, as when each had its own group: where two
      // meet, the edge pixels are painted twice, as the painter paints them.
      OpenGroup(full);
      Line(*pen, 1);
      Geometry(s, QTransform());
      c->Op("S");
    }
  }

  // A recorded line (a polyline drawn with pen only) under full, as Shape draws it; pen is
  // the recording's table entry (Line). conformal and scale are those of full.
  void RecordedLine(const QPen& entry, std::span<const QPointF> points, const QTransform& full,
                    bool conformal, double scale, double hairlineScale) {
    LeaveText();
    if (entry.style() == Qt::NoPen) return;
    const QPen* pen = &entry;
    const QPen* stable = &entry;
    QPen hairline;
    if (pen->style() == Qt::CustomDashLine && (pen->widthF() == 0 || pen->isCosmetic())) {
      hairline = RecordedHairline(*pen, hairlineScale / cosmeticPt);
      pen = &hairline;
      stable = nullptr;
    }
    if (pen->brush().style() != Qt::SolidPattern)
      Fail("a pen filled with a pattern or gradient cannot be written");
    const bool cosmetic = pen->isCosmetic() || pen->widthF() == 0;
    StrokeColor(pen->color());
    if (cosmetic || conformal) {
      CloseGroup();
      Line(*pen, scale, stable);
      for (size_t i = 0; i < points.size(); ++i) {
        const QPointF p = full.map(points[i]);
        if (i == 0) c->MoveTo(p.x(), p.y());
        else c->LineTo(p.x(), p.y());
      }
      if (strokeAlpha == 1) strokePending = true;
      else c->Op("S");
    } else {
      OpenGroup(full);
      Line(*pen, 1, stable);
      for (size_t i = 0; i < points.size(); ++i) {
        if (i == 0) c->MoveTo(points[i].x(), points[i].y());
        else c->LineTo(points[i].x(), points[i].y());
      }
      c->Op("S");
    }
  }

  TFace& Face(const QRawFont& face) {
    for (auto& [f, entry] : faceCache)
      if (f == face) return *entry;
    const QByteArray head = face.fontTable("head");
    const QByteArray maxp = face.fontTable("maxp");
    std::string key = face.familyName().toStdString() + "|" + face.styleName().toStdString() + "|";
    key.append(head.constData(), size_t(head.size()));
    key.append(maxp.constData(), size_t(maxp.size()));
    auto& slot = faces[key];
    if (!slot) {
      slot = std::make_unique<TFace>();
      slot->family = face.familyName().toStdString();
      auto bytes = [](const QByteArray& t) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(t.constData()), size_t(t.size()));
      };
      pdf::TFontTables tables =
          MappedFontTables(slot->family, bytes(head), bytes(maxp), bytes(face.fontTable("name")));
      if (!tables) {
        // Not a file fontconfig knows: the engine's own copy of each table, shared, not copied.
        const QRawFont copy = face;
        tables = [copy, bytes](uint32_t tag) {
          const char name[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0};
          auto t = std::make_shared<const QByteArray>(copy.fontTable(name));
          return pdf::TFontTable{bytes(*t), t};
        };
      }
      try {
        slot->font = std::make_unique<pdf::TPdfFont>(std::move(tables), slot->family);
        slot->embed = slot->font->Embeddable();
      } catch (const std::exception&) {
        slot->font.reset();
        slot->embed = false;
      }
      if (!slot->embed && opt.PdfA)
        Fail("the face \"" + slot->family +
             "\" may not be embedded, and PDF/A needs every font embedded");
    }
    faceCache.emplace_back(face, slot.get());
    return *slot;
  }

  // The code of every glyph of a run, with its characters: from the recorded text (one code
  // point per glyph), else the face's own map.
  void Codes(std::u16string_view text, TFace& f, const QRawFont& face,
             std::span<const quint32> glyphs, qsizetype n, std::vector<uint16_t>& codes) {
    codes.resize(size_t(n));
    if (text.empty() && !f.map) f.map = &CmapOf(face);
    size_t at = 0;
    for (qsizetype i = 0; i < n; ++i) {
      std::u16string_view t;
      char16_t buf[2];
      if (!text.empty()) {
        if (at < text.size()) {
          const char16_t u = text[at];
          const size_t len = u >= 0xD800 && u < 0xDC00 && at + 1 < text.size() ? 2 : 1;
          t = text.substr(at, len);
          at += len;
        }
      } else {
        const char32_t ch = f.map->CharOf(glyphs[i]);
        if (ch >= 0x10000 && ch != U'\uFFFD') {
          buf[0] = char16_t(0xD800 + ((ch - 0x10000) >> 10));
          buf[1] = char16_t(0xDC00 + ((ch - 0x10000) & 0x3FF));
          t = std::u16string_view(buf, 2);
        } else if (ch != U'\uFFFD') {
          buf[0] = char16_t(ch);
          t = std::u16string_view(buf, 1);
        }
      }
      codes[size_t(i)] = f.font->Code(glyphs[i], t);
    }
  }

  void Glyphs(const TGlyphOp& g, const QTransform& full) {
    const QRawFont face = g.run.rawFont();
    const QList<quint32> glyphs = g.run.glyphIndexes();
    const QList<QPointF> positions = g.run.positions();
    Glyphs(face, std::span(glyphs.constData(), size_t(glyphs.size())),
           std::span(positions.constData(), size_t(positions.size())), g.color, g.boldOffset,
           g.text, full);
  }

  void Glyphs(const QRawFont& face, std::span<const quint32> glyphs,
              std::span<const QPointF> positions, const QColor& color, double boldOffset,
              std::u16string_view text, const QTransform& full) {
    if (!face.isValid()) return;
    const qsizetype n = qsizetype(std::min(glyphs.size(), positions.size()));
    if (n == 0) return;
    TFace& f = Face(face);
    FillColor(color.isValid() ? color : QColor(Qt::black));
    const double px = face.pixelSize();
    for (int pass = 0; pass < (boldOffset != 0 ? 2 : 1); ++pass) {
      const double dx = pass ? boldOffset : 0;
      if (f.embed) {
        Codes(text, f, face, glyphs, n, codes);
        CloseGroup();
        FlushStroke();
        if (!inText) {
          c->BeginText();
          inText = true;
        }
        const uint32_t fontObject = f.font->ObjectNumber(doc);
        std::vector<double>& adjust = adjustBuffer;
        for (qsizetype i = 0; i < n;) {
          const QPointF p0 = positions[i];
          const QTransform tm = QTransform(px, 0, 0, -px, p0.x() + dx, p0.y()) * full;
          // The size goes to Tf and the matrix keeps only the direction, where it can.
          double size = 1;
          if (Conformal(tm)) size = std::round(std::sqrt(std::abs(tm.determinant())) * 1000) / 1000;
          if (size <= 0) size = 1;
          if (fontObject != textFont || size != textSize) {
            c->Font(doc.FontName(fontObject), size);
            textFont = fontObject;
            textSize = size;
          }
          c->TextMatrix(tm.m11() / size, tm.m12() / size, tm.m21() / size, tm.m22() / size,
                        tm.dx(), tm.dy());
          qsizetype j = i;
          adjust.clear();
          while (j + 1 < n && std::abs(positions[j + 1].y() - positions[j].y()) < 1e-9) {
            const double advance = f.font->Width(glyphs[j]) / 1000.0 * px;
            adjust.push_back((advance - (positions[j + 1].x() - positions[j].x())) / px * 1000.0);
            ++j;
          }
          c->ShowCodes(std::span(codes).subspan(size_t(i), size_t(j - i + 1)), adjust);
          i = j + 1;
        }
        continue;
      }
      // Outlines: for a face that may not be embedded.
      Plain();
      for (qsizetype i = 0; i < n; ++i) {
        const QPainterPath path = face.pathForGlyph(glyphs[i]);
        if (path.isEmpty()) continue;
        const QTransform m = QTransform::fromTranslate(positions[i].x() + dx, positions[i].y()) * full;
        PathOf(m.map(path));
        c->Op(path.fillRule() == Qt::OddEvenFill ? "f*" : "f");
      }
    }
  }

  // The picture stored once per document: the JPEG file it came from where a PDF reader shows
  // that file as the decoder here did, else its samples.
  std::string ImageName(const QImage& source, const QByteArray& jpeg) {
    auto known = imageNames.find(source.cacheKey());
    if (known != imageNames.end() && doc.UseImage(known->second)) return known->second;
    pdf::TImageData data;
    data.Width = source.width();
    data.Height = source.height();
    const bool alpha = source.hasAlphaChannel();
    const std::optional<TJpegFrame> frame = jpeg.isEmpty() ? std::nullopt : PassableJpeg(jpeg);
    if (frame && frame->Width == data.Width && frame->Height == data.Height && !alpha) {
      data.Components = frame->Components;
      data.InvertedCmyk = frame->InvertedCmyk;
      data.Jpeg.assign(jpeg.begin(), jpeg.end());
    } else if (!alpha && source.isGrayscale()) {
      const QImage g = source.convertToFormat(QImage::Format_Grayscale8);
      data.Components = 1;
      data.Samples.resize(size_t(data.Width) * data.Height);
      for (int y = 0; y < data.Height; ++y)
        std::memcpy(data.Samples.data() + size_t(y) * data.Width, g.constScanLine(y), size_t(data.Width));
    } else {
      const QImage rgba = source.convertToFormat(QImage::Format_RGBA8888);
      data.Samples.resize(size_t(data.Width) * data.Height * 3);
      if (alpha) data.Alpha.resize(size_t(data.Width) * data.Height);
      bool opaque = true;
      for (int y = 0; y < data.Height; ++y) {
        const uint8_t* row = rgba.constScanLine(y);
        uint8_t* out = data.Samples.data() + size_t(y) * data.Width * 3;
        for (int x = 0; x < data.Width; ++x) {
          out[3 * x] = row[4 * x];
          out[3 * x + 1] = row[4 * x + 1];
          out[3 * x + 2] = row[4 * x + 2];
          if (alpha) {
            data.Alpha[size_t(y) * data.Width + x] = row[4 * x + 3];
            opaque = opaque && row[4 * x + 3] == 255;
          }
        }
      }
      if (opaque) data.Alpha.clear();
    }
    const std::string name = doc.ImageName(data);
    imageNames[source.cacheKey()] = name;
    return name;
  }

  void Image(const QImage& image, const QByteArray& jpeg, const QRectF& target,
             const QTransform& full) {
    if (image.isNull() || target.isEmpty()) return;
    Plain();
    const std::string name = ImageName(image, jpeg);
    const QTransform m = QTransform(target.width(), 0, 0, -target.height(), target.left(),
                                    target.top() + target.height()) * full;
    c->Save();
    c->Transform(m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy());
    c->Draw(name);
    c->Restore();
  }

  void Svg(const TSvgOp& svg, const std::optional<QRectF>& clipIn, const QTransform& devXf) {
    QSvgRenderer renderer(svg.data);
    if (!renderer.isValid()) return;
    TCaptureDevice device;
    {
      QPainter p(&device);
      renderer.render(&p, svg.target);
    }
    TCaptureEngine& e = device.Engine();
    if (!e.Unsupported) {
      for (const TPaintOp& inner : e.Ops) Play(inner, devXf, clipIn);
      return;
    }
    // What the operations cannot hold: the picture as an image at 300 dpi of its size on
    // the sheet.
    const QRectF onPage = (devXf * base).mapRect(svg.target);
    const double k = 300.0 / 72.0;
    const int w = std::clamp(int(std::ceil(onPage.width() * k)), 1, 8000);
    const int h = std::clamp(int(std::ceil(onPage.height() * k)), 1, 8000);
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      QPainter p(&img);
      p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
      renderer.render(&p, QRectF(0, 0, w, h));
    }
    SetClip(clipIn);
    Image(img, QByteArray(), svg.target, devXf * base);
  }

  void Play(const TPaintOp& op, const QTransform& outer, const std::optional<QRectF>& outerClip) {
    std::optional<QRectF> clipIn = outerClip;
    if (op.clip) {
      const QRectF mine = outer.mapRect(*op.clip);
      clipIn = clipIn ? clipIn->intersected(mine) : mine;
    }
    if (clipIn && clipIn->isEmpty()) return;
    const QTransform devXf = op.xf * outer;
    if (auto* p = std::get_if<TPictureOp>(&op.body)) {
      if (p->list) PlayList(*p->list, p->target, devXf, clipIn);
      return;
    }
    if (auto* svg = std::get_if<TSvgOp>(&op.body)) {
      Svg(*svg, clipIn, devXf);
      return;
    }
    SetClip(clipIn);
    const QTransform full = devXf * base;
    if (auto* s = std::get_if<TShapeOp>(&op.body)) {
      Shape(*s, full, outer);
    } else if (auto* g = std::get_if<TGlyphOp>(&op.body)) {
      Glyphs(*g, full);
    } else if (auto* im = std::get_if<TImageOp>(&op.body)) {
      Image(im->image, im->jpeg, im->target, full);
    }
  }

  void PlayList(const TDisplayList& list, const QRectF& target, const QTransform& outer,
                const std::optional<QRectF>& outerClip) {
    if (depth > 32) return;  // a page that contains itself: stop rather than recurse forever
    ++depth;
    const QTransform frame =
        RectToRect(QRectF(0, 0, list.frameWidth, list.frameHeight), target) * outer;
    TListWalker walker(*this, frame, outerClip);
    list.Walk(walker);
    --depth;
  }

  // Plays a recorded page's encoded lines and glyph runs as Play plays them, with what
  // depends on the transform or the clip worked out once per state record instead of once
  // per operation.
  struct TListWalker final : TDisplayList::TWalker {
    TListWalker(TImpl& d, const QTransform& frame, const std::optional<QRectF>& outerClip)
        : d(d), frame(frame), outerClip(outerClip),
          hairlineScale(std::sqrt(std::abs((frame * d.base).determinant()))) {
      Transform(QTransform());
      Clip(std::nullopt);
    }
    void Transform(const QTransform& xf) override {
      full = xf * frame * d.base;
      conformal = Conformal(full);
      scale = std::sqrt(std::abs(full.determinant()));
    }
    void Clip(const std::optional<QRectF>& clip) override {
      std::optional<QRectF> clipIn = outerClip;
      if (clip) {
        const QRectF mine = frame.mapRect(*clip);
        clipIn = clipIn ? clipIn->intersected(mine) : mine;
      }
      hidden = clipIn && clipIn->isEmpty();
      pageClip = d.PageClip(clipIn);
    }
    void Line(const QPen& pen, std::span<const QPointF> points) override {
      if (hidden) return;
      d.ApplyClip(pageClip);
      d.RecordedLine(pen, points, full, conformal, scale, hairlineScale);
    }
    void Glyphs(const TDisplayList::TGlyphRunView& run, const QColor& color) override {
      if (hidden) return;
      d.ApplyClip(pageClip);
      d.Glyphs(run.face, run.glyphs, run.positions, color, run.boldOffset, run.text, full);
    }
    void Kept(const TPaintOp& op) override { d.Play(op, frame, outerClip); }

    TImpl& d;
    const QTransform& frame;
    const std::optional<QRectF>& outerClip;
    const double hairlineScale;
    QTransform full;
    bool conformal = true, hidden = false;
    double scale = 1;
    std::optional<QRectF> pageClip;
  };
};

TPdfOutput::TPdfOutput(TFileSink sink, const TPdfOutputOptions& options)
    : impl_(std::make_unique<TImpl>(std::move(sink), options)) {}

TPdfOutput::~TPdfOutput() = default;

int TPdfOutput::PageNumber() const { return impl_->page; }

void TPdfOutput::BeginPage(double widthMm, double heightMm, const QTransform& base,
                           const std::optional<QRectF>& clip) {
  TImpl& d = *impl_;
  if (d.inPage) EndPage();
  const double w = std::max(widthMm, 0.01) * kPtPerMm, h = std::max(heightMm, 0.01) * kPtPerMm;
  d.doc.BeginPage(w, h);
  d.c = &d.doc.Content();
  d.inPage = true;
  ++d.page;
  d.base = base;
  d.baseClip = clip;
  d.clipOpen = false;
  d.clip.reset();
  d.Invalidate();
  d.strokePending = d.inText = d.groupOpen = false;
  d.c->Transform(1, 0, 0, -1, 0, h);
}

void TPdfOutput::Play(const TPaintOp& op, const QTransform& outer,
                      const std::optional<QRectF>& outerClip) {
  if (!impl_->inPage) throw EInvalidGraphic("PDF: drawing outside a page");
  impl_->Play(op, outer, outerClip);
}

void TPdfOutput::PlayList(const TDisplayList& list, const QRectF& target, const QTransform& outer,
                          const std::optional<QRectF>& outerClip) {
  if (!impl_->inPage) throw EInvalidGraphic("PDF: drawing outside a page");
  impl_->PlayList(list, target, outer, outerClip);
}

void TPdfOutput::EndPage() {
  TImpl& d = *impl_;
  if (!d.inPage) return;
  d.Plain();
  if (d.clipOpen) d.c->Restore();
  d.clipOpen = false;
  d.doc.EndPage();
  d.inPage = false;
}

void TPdfOutput::Finish() {
  TImpl& d = *impl_;
  EndPage();
  for (auto& [key, face] : d.faces)
    if (face->font && face->embed) face->font->Write(d.doc);
  d.doc.Finish();
}

void WritePdf(const std::vector<TMetafile>& pages, const TFileSink& sink,
              const TPdfOutputOptions& options, const TExportProgress& progress) {
  TPdfOutput out(sink, options);
  for (size_t i = 0; i < pages.size(); ++i) {
    const TMetafile& page = pages[i];
    const double w = page.MMWidth() / 100.0, h = page.MMHeight() / 100.0;
    out.BeginPage(w, h);
    if (page.Content())
      out.PlayList(*page.Content(), QRectF(0, 0, w * kPtPerMm, h * kPtPerMm), QTransform(),
                   std::nullopt);
    out.EndPage();
    if (progress) progress(i + 1, pages.size());
  }
  out.Finish();
}

}  // namespace vx
