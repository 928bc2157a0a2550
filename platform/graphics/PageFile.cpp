// The recorded-page file (layout in PageFile.h).
#include "platform/graphics/PageFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSvgRenderer>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/core/AtomicFile.h"
#include "platform/core/Exceptions.h"
#include "platform/core/QtText.h"
#include "platform/graphics/PaintOp.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/SvgData.h"

namespace vx {

namespace {

// DecodePage compares these eight bytes exactly; any difference rejects the file as not a recorded
// page.
constexpr char kMagic[8] = {'V', 'X', 'P', 'G', '\r', '\n', '\x1A', '\n'};
// The kind byte follows each operation's transform and clip. Text has no kind of its own, since it
// is written as a shape.
enum : uint8_t { kShape = 0, kImage = 1, kPage = 2, kSvg = 3, kJpegImage = 4 };
// The smallest operation: a transform, no clip, a kind and an empty body of its smallest kind.
constexpr size_t kMinOpBytes = 9 * 8 + 1 + 1 + 1;
constexpr size_t kMaxDashes = 64;

// Every reading failure ends here, so callers catch a single exception type; LoadPageFile adds the
// file name to the message.
[[noreturn]] void Bad(const std::string& why) {
  throw EInvalidGraphic("Invalid recorded page file: " + why);
}

// ---------------------------------------------------------------------------------------------
// Writing

struct TWriter {
  // Every multi-byte value is written little-endian, byte by byte, whatever the host's byte order.
  std::vector<uint8_t> out;
  void U8(uint8_t v) { out.push_back(v); }
  void U16(uint16_t v) { for (int i = 0; i < 2; ++i) out.push_back(uint8_t(v >> (8 * i))); }
  void U32(uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i))); }
  void I32(int32_t v) { U32(uint32_t(v)); }
  // The raw bit pattern is stored, so doubles read back exactly.
  void F64(double v) {
    const uint64_t b = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(b >> (8 * i)));
  }
  void Bytes(const QByteArray& b) {
    U32(uint32_t(b.size()));
    out.insert(out.end(), b.begin(), b.end());
  }
  void Rect(const QRectF& r) { F64(r.x()); F64(r.y()); F64(r.width()); F64(r.height()); }
  // All nine matrix entries are written, the projective ones included.
  void Transform(const QTransform& t) {
    for (double v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()})
      F64(v);
  }
  // rgba() keeps 8 bits per channel, so any finer colour precision is lost.
  void Colour(const QColor& c) { U32(c.rgba()); }

  // The fill rule is stored as 1 for winding and 0 for odd-even. Each element then takes 17 bytes,
  // a type byte and two doubles, which is the size the reader's Count(17) assumes.
  void Path(const QPainterPath& p) {
    U8(p.fillRule() == Qt::WindingFill ? 1 : 0);
    U32(uint32_t(p.elementCount()));
    for (int i = 0; i < p.elementCount(); ++i) {
      const QPainterPath::Element e = p.elementAt(i);
      U8(uint8_t(e.type));
      F64(e.x);
      F64(e.y);
    }
  }
  void Pen(const std::optional<QPen>& pen) {
    U8(pen ? 1 : 0);
    if (!pen) return;
    Colour(pen->color());
    F64(pen->widthF());
    U8(uint8_t(pen->style()));
    // Qt's cap styles are multiples of 0x10 and its join styles multiples of 0x40, so these shifts
    // store small indexes that the reader shifts back.
    U8(uint8_t(pen->capStyle() >> 4));
    U8(uint8_t(pen->joinStyle() >> 6));
    U8(pen->isCosmetic() ? 1 : 0);
    // The dash list and offset are present only for custom dashes; the reader expects them in
    // exactly that case.
    if (pen->style() == Qt::CustomDashLine) {
      const QList<qreal> dashes = pen->dashPattern();
      U32(uint32_t(dashes.size()));
      for (qreal d : dashes) F64(d);
      F64(pen->dashOffset());
    }
  }
  void Brush(const std::optional<QBrush>& brush) {
    U8(brush ? 1 : 0);
    if (!brush) return;
    Colour(brush->color());
    // The canvas makes only plain and hatched brushes; anything else is kept as solid.
    U8(brush->style() <= Qt::DiagCrossPattern ? uint8_t(brush->style()) : uint8_t(Qt::SolidPattern));
  }
  // Every field is written whatever the kind, so the reader follows one fixed sequence.
  void Shape(const TShapeOp& s) {
    U8(uint8_t(s.kind));
    U32(uint32_t(s.points.size()));
    for (const QPointF& p : s.points) { F64(p.x()); F64(p.y()); }
    Rect(s.rect);
    Path(s.path);
    Pen(s.pen);
    Brush(s.brush);
    U8(s.hatchBackground ? 1 : 0);
    if (s.hatchBackground) Colour(*s.hatchBackground);
  }
  // Text becomes the filled outlines of its glyphs.
  void Glyphs(const TGlyphOp& g) {
    TShapeOp s;
    s.kind = TShapeOp::Path;
    s.path.setFillRule(Qt::WindingFill);
    const QRawFont raw = g.run.rawFont();
    const QList<quint32> idx = g.run.glyphIndexes();
    const QList<QPointF> pos = g.run.positions();
    // Each glyph index is paired with its position, stopping at the shorter of the two lists.
    for (qsizetype i = 0; i < idx.size() && i < pos.size(); ++i)
      s.path.addPath(raw.pathForGlyph(idx[i]).translated(pos[i]));
    // Synthetic bold: the whole outline is added again, shifted right by boldOffset. Under the
    // winding rule the overlap still fills once.
    if (g.boldOffset != 0) s.path.addPath(s.path.translated(g.boldOffset, 0));
    // The outlines are filled with the text colour and have no pen.
    s.brush = QBrush(g.color);
    Shape(s);
  }
  // Returns false when nothing was written, so List leaves the operation out of its count. An
  // empty nested page is dropped before its transform is written.
  bool Op(const TPaintOp& op) {
    if (auto* p = std::get_if<TPictureOp>(&op.body))
      if (!p->list || p->list->empty()) return false;  // nothing to draw: not written
    Transform(op.xf);
    U8(op.clip ? 1 : 0);
    if (op.clip) Rect(*op.clip);
    if (auto* s = std::get_if<TShapeOp>(&op.body)) {
      U8(kShape);
      Shape(*s);
    } else if (auto* g = std::get_if<TGlyphOp>(&op.body)) {
      U8(kShape);
      Glyphs(*g);
    } else if (auto* im = std::get_if<TImageOp>(&op.body); im && !im->jpeg.isEmpty()) {
      // The file the pixels came from: smaller than them as PNG, and a PDF made from the page
      // can still carry it as it is.
      U8(kJpegImage);
      Rect(im->target);
      Bytes(im->jpeg);
    } else if (auto* im = std::get_if<TImageOp>(&op.body)) {
      U8(kImage);
      Rect(im->target);
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      // The pixels are re-encoded as PNG, which is lossless.
      im->image.save(&buffer, "PNG");
      Bytes(png);
    } else if (auto* p = std::get_if<TPictureOp>(&op.body)) {
      U8(kPage);
      Rect(p->target);
      // The nested frame goes before the operations, and the reader rejects a frame that is not
      // positive.
      F64(p->list->frameWidth);
      F64(p->list->frameHeight);
      // The nested list is written inline with its own count.
      List(*p->list);
    } else if (auto* svg = std::get_if<TSvgOp>(&op.body)) {
      U8(kSvg);
      Rect(svg->target);
      Bytes(svg->data);
    }
    return true;
  }
  // The count goes first, so it is patched in after the operations that were written.
  void List(const TDisplayList& list) {
    // The count's position is remembered so it can be patched later. For example, five operations
    // including one empty picture give a stored count of 4.
    const size_t at = out.size();
    U32(0);
    uint32_t n = 0;
    list.ForEach([&](const TPaintOp& op) { n += Op(op) ? 1 : 0; });
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(n >> (8 * i));
  }
};

// ---------------------------------------------------------------------------------------------
// Reading

struct TReader {
  // The whole file is held here, and at is the offset of the next unread byte.
  std::span<const uint8_t> in;
  size_t at = 0;
  // The bytes of decoded image pixels still allowed, shared by all images in the file, nested
  // pages included; it starts at the file size limit.
  size_t pixelBudget = kMaxPageFileBytes;

  size_t Left() const { return in.size() - at; }
  // Every read goes through Take, so a short file throws instead of reading past the end.
  const uint8_t* Take(size_t n) {
    if (n > Left()) Bad("unexpected end of file");
    const uint8_t* p = in.data() + at;
    at += n;
    return p;
  }
  uint8_t U8() { return *Take(1); }
  uint16_t U16() { const uint8_t* p = Take(2); return uint16_t(p[0] | (p[1] << 8)); }
  uint32_t U32() {
    const uint8_t* p = Take(4);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  }
  int32_t I32() { return int32_t(U32()); }
  double F64() {
    const uint8_t* p = Take(8);
    uint64_t b = 0;
    // The bytes are assembled from the last one down, so p[0] ends up lowest, matching the writer.
    for (int i = 7; i >= 0; --i) b = (b << 8) | p[i];
    const double v = std::bit_cast<double>(b);
    // NaN and infinities are rejected here, so every coordinate, size and width decoded below is
    // finite.
    if (!std::isfinite(v)) Bad("a number that is not finite");
    return v;
  }
  // A count of items of at least itemBytes each, checked against what is left.
  size_t Count(size_t itemBytes) {
    const size_t n = U32();
    // This stops a false count before anything is reserved. For example, with 100 bytes left and
    // 16-byte items, a count of 6 passes and 7 is rejected.
    if (itemBytes > 0 && n > Left() / itemBytes) Bad("a count larger than the file");
    return n;
  }
  QByteArray Bytes() {
    const size_t n = Count(1);
    const uint8_t* p = Take(n);
    return QByteArray(reinterpret_cast<const char*>(p), qsizetype(n));
  }
  QRectF Rect() {
    const double x = F64(), y = F64(), w = F64(), h = F64();
    return QRectF(x, y, w, h);
  }
  QColor Colour() { return QColor::fromRgba(U32()); }
  QTransform Transform() {
    double m[9];
    for (double& v : m) v = F64();
    return QTransform(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
  }

  QPainterPath Path() {
    QPainterPath p;
    const uint8_t rule = U8();
    if (rule > 1) Bad("an unknown fill rule");
    p.setFillRule(rule ? Qt::WindingFill : Qt::OddEvenFill);
    const size_t n = Count(17);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t type = U8();
      const double x = F64(), y = F64();
      switch (type) {
        case QPainterPath::MoveToElement: p.moveTo(x, y); break;
        case QPainterPath::LineToElement: p.lineTo(x, y); break;
        case QPainterPath::CurveToElement: {
          // A curve needs two control elements inside the count. With n = 3, a curve at i = 0
          // passes, while one at i = 1 is rejected.
          if (i + 2 >= n) Bad("a curve without its control points");
          double c[4];
          for (int k = 0; k < 2; ++k) {
            if (U8() != QPainterPath::CurveToDataElement) Bad("a curve without its control points");
            c[2 * k] = F64();
            c[2 * k + 1] = F64();
          }
          p.cubicTo(x, y, c[0], c[1], c[2], c[3]);
          // Skips the two control elements already read.
          i += 2;
          break;
        }
        // A control element that follows no curve also lands here.
        default: Bad("a path element of an unknown kind");
      }
    }
    return p;
  }
  std::optional<QPen> Pen() {
    if (!Flag()) return std::nullopt;
    QPen pen(Colour());
    pen.setWidthF(F64());
    if (pen.widthF() < 0) Bad("a negative pen width");
    const uint8_t style = U8(), cap = U8(), join = U8(), cosmetic = U8();
    // Cap indexes go up to 2 and join indexes up to 3, the ranges the writer's shifts produce.
    if (style > Qt::CustomDashLine || cap > 2 || join > 3 || cosmetic > 1) Bad("an unknown pen");
    pen.setCapStyle(Qt::PenCapStyle(cap << 4));
    pen.setJoinStyle(Qt::PenJoinStyle(join << 6));
    pen.setCosmetic(cosmetic != 0);
    // setDashPattern itself makes the pen's style a custom dash, so setStyle is needed only in the
    // other case.
    if (style == Qt::CustomDashLine) {
      const size_t n = Count(8);
      // The list must be non-empty, even in length and at most kMaxDashes long, and every dash
      // must be positive.
      if (n == 0 || n % 2 != 0 || n > kMaxDashes) Bad("a dash pattern of the wrong length");
      QList<qreal> dashes;
      for (size_t i = 0; i < n; ++i) {
        const double d = F64();
        if (d <= 0) Bad("a dash that is not positive");
        dashes << d;
      }
      pen.setDashPattern(dashes);
      pen.setDashOffset(F64());
    } else {
      pen.setStyle(Qt::PenStyle(style));
    }
    return pen;
  }
  std::optional<QBrush> Brush() {
    if (!Flag()) return std::nullopt;
    const QColor c = Colour();
    const uint8_t style = U8();
    // Only plain and hatched patterns are accepted, which are the only styles the writer emits.
    if (style > Qt::DiagCrossPattern) Bad("an unknown brush");
    return QBrush(c, Qt::BrushStyle(style));
  }
  bool Flag() {
    const uint8_t f = U8();
    // Flags must be exactly 0 or 1, so a stray byte is caught early.
    if (f > 1) Bad("a flag that is neither 0 nor 1");
    return f != 0;
  }
  TShapeOp Shape() {
    TShapeOp s;
    const uint8_t kind = U8();
    if (kind > TShapeOp::Path) Bad("a shape of an unknown kind");
    s.kind = TShapeOp::Kind(kind);
    const size_t n = Count(16);
    // n is already bounded by the bytes left, so this reservation cannot exceed what the file
    // could hold.
    s.points.reserve(qsizetype(n));
    for (size_t i = 0; i < n; ++i) {
      const double x = F64(), y = F64();
      s.points << QPointF(x, y);
    }
    s.rect = Rect();
    s.path = Path();
    s.pen = Pen();
    s.brush = Brush();
    if (Flag()) s.hatchBackground = Colour();
    return s;
  }
  // depth counts nested pages, starting at 0 for the top-level list.
  TPaintOp Op(int depth) {
    TPaintOp op;
    op.xf = Transform();
    if (Flag()) op.clip = Rect();
    const uint8_t kind = U8();
    switch (kind) {
      case kShape: op.body = Shape(); break;
      case kImage:
      case kJpegImage: {
        const bool jpeg = kind == kJpegImage;
        TImageOp im;
        im.target = Rect();
        const size_t n = Count(1);
        TBitmap bmp;
        // The decoder gets the remaining pixel budget, and the decoded size is then taken off it,
        // so the images in a file share one allowance.
        bmp.LoadFromBytes(std::span<const uint8_t>(Take(n), n), jpeg ? "jpeg" : "png", pixelBudget);
        pixelBudget -= size_t(bmp.Image().sizeInBytes());
        im.image = bmp.Image();
        // A non-empty jpeg decides that saving the page again writes kJpegImage instead of a PNG.
        im.jpeg = bmp.Jpeg();
        op.body = std::move(im);
        break;
      }
      case kPage: {
        // This limits the recursion through nested pages.
        if (depth >= kMaxPageNesting) Bad("pages nested too deep");
        TPictureOp p;
        p.target = Rect();
        auto list = std::make_shared<TDisplayList>();
        list->frameWidth = F64();
        list->frameHeight = F64();
        if (list->frameWidth <= 0 || list->frameHeight <= 0) Bad("a nested page without a size");
        List(*list, depth + 1);
        // The nested list is finished after all its operations are appended, as the canvas
        // destructor does for a recording.
        list->Finish();
        p.list = std::move(list);
        op.body = std::move(p);
        break;
      }
      case kSvg: {
        TSvgOp svg;
        svg.target = Rect();
        // A file made elsewhere may carry an SVG that names other files: it is kept
        // without those references, as a picture loaded from an SVG file is.
        try {
          // Both failure paths, the exception from SelfContainedSvg and an unrenderable result,
          // give the same page-file error.
          svg.data = SelfContainedSvg(Bytes(), "in the page");
        } catch (const EInvalidGraphic&) {
          Bad("an SVG picture that cannot be read");
        }
        if (!QSvgRenderer(svg.data).isValid()) Bad("an SVG picture that cannot be read");
        op.body = std::move(svg);
        break;
      }
      default: Bad("an operation of an unknown kind");
    }
    return op;
  }
  void List(TDisplayList& list, int depth) {
    // Operations are at least kMinOpBytes (75) long, so with 750 bytes left at most 10 can be
    // claimed.
    const size_t n = Count(kMinOpBytes);
    for (size_t i = 0; i < n; ++i) list.Append(Op(depth));
  }
};

// Records decoded operations into a metafile as they are.
class TPageBuilder : public TMetafileCanvas {
 public:
  using TMetafileCanvas::TMetafileCanvas;
  // Emit is protected in the canvas; exposing it here lets decoded operations go into the
  // recording unchanged instead of being drawn again.
  void Add(TPaintOp&& op) { Emit(std::move(op)); }
};

}  // namespace

// The layout is the magic bytes, version, zero flags, size in hundredths of a millimetre,
// reference resolution, then the top-level list. An empty metafile writes a count of 0.
std::vector<uint8_t> EncodePage(const TMetafile& page) {
  TWriter w;
  for (char c : kMagic) w.U8(uint8_t(c));
  w.U16(kPageFileVersion);
  w.U16(0);
  w.I32(page.MMWidth());
  w.I32(page.MMHeight());
  w.I32(page.ReferenceDpiX());
  w.I32(page.ReferenceDpiY());
  if (page.Content()) {
    w.List(*page.Content());
  } else {
    w.U32(0);
  }
  return std::move(w.out);
}

TMetafile DecodePage(std::span<const uint8_t> bytes) {
  // This is the same limit that starts the pixel budget, checked before anything is read.
  if (bytes.size() > kMaxPageFileBytes) Bad("larger than any page");
  TReader r{bytes};
  if (std::memcmp(r.Take(sizeof kMagic), kMagic, sizeof kMagic) != 0) Bad("not a recorded page");
  const uint16_t version = r.U16();
  if (version != kPageFileVersion) Bad("version " + std::to_string(version) + " is not known");
  // This version defines no flags, so any set bit is rejected.
  if (r.U16() != 0) Bad("flags this version does not know");
  const int32_t mmW = r.I32(), mmH = r.I32(), dpiX = r.I32(), dpiY = r.I32();
  // Up to a hundred metres of paper at up to 100000 dots per inch.
  if (mmW <= 0 || mmH <= 0 || mmW > 10'000'000 || mmH > 10'000'000 || dpiX <= 0 ||
      dpiY <= 0 || dpiX > 100'000 || dpiY > 100'000)
    Bad("a page size or resolution out of range");
  // The whole file is decoded and checked, trailing bytes included, before any recording starts.
  TDisplayList list;
  r.List(list, 0);
  if (r.Left() != 0) Bad("bytes after the end of the page");
  TMetafile page;
  {
    // The builder's constructor sets the resolution, and the size is set next. Its destructor, at
    // the end of this scope, reads the frame from that resolution and size and stores the
    // recording in page.
    TPageBuilder builder(page, dpiX, dpiY);
    page.SetMMWidth(mmW);
    page.SetMMHeight(mmH);
    list.ForEach([&](const TPaintOp& op) {
      // ForEach passes const references, so each operation is copied before Add moves it.
      TPaintOp copy = op;
      builder.Add(std::move(copy));
    });
  }
  return page;
}

void SavePageFile(const TMetafile& page, const String& fileName) {
  const std::vector<uint8_t> bytes = EncodePage(page);
  WriteFileReplacing(ToUtf8(fileName), TFileContent{bytes, {}});
}

TMetafile LoadPageFile(const String& fileName) {
  const std::string what = "\"" + ToUtf8(fileName) + "\"";
  QFile f(ToQString(fileName));
  // A directory and a file that cannot be opened both raise EFOpenError.
  if (!QFileInfo(f).isFile() || !f.open(QIODevice::ReadOnly))
    throw EFOpenError("Cannot open file " + what);
  // The size is checked before readAll, so an oversized file is never read into memory.
  if (f.size() > qint64(kMaxPageFileBytes)) Bad("larger than any page " + what);
  const QByteArray data = f.readAll();
  try {
    return DecodePage(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()),
                                               size_t(data.size())));
  } catch (const EInvalidGraphic& e) {
    // The reader says what is wrong; the caller needs to know which file.
    throw EInvalidGraphic(std::string(e.what()) + " in " + what);
  }
}

}  // namespace vx
