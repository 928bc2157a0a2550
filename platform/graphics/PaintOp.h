// The drawing operations a canvas emits, fully resolved: geometry in the operation's own
// coordinates, a transform to the canvas's device units and the clip in device units. A
// recording keeps them as they are; a painter canvas plays each one at once. Internal to
// the graphics library.
#pragma once
#include <QBrush>
#include <QByteArray>
#include <QColor>
#include <QGlyphRun>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRawFont>
#include <QRectF>
#include <QTransform>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

struct TDisplayList;
namespace vx {
class TPageSpillFile;
}

// Outline with pen and/or fill with brush of a polyline, rectangle, ellipse or path.
struct TShapeOp {
  enum Kind { Polyline, Rect, Ellipse, Path } kind = Polyline;
  QPolygonF points;
  QRectF rect;
  QPainterPath path;
  std::optional<QPen> pen;
  std::optional<QBrush> brush;
  std::optional<QColor> hatchBackground;  // opaque background under a hatched brush
};

// A run of glyphs of one face; positions are in the op's coordinates (baseline origin).
struct TGlyphOp {
  QGlyphRun run;
  QColor color;
  double boldOffset = 0;  // synthetic bold: drawn again this far to the right
  // The characters drawn, one code point (UTF-16) per glyph in order, so a reader of the page
  // gets back what was drawn where two characters share a glyph (U+00A5 and U+FFE5). Empty
  // when not known: the face's character map then tells (GlyphChars.h).
  std::u16string text;
};

struct TPaintOp;

// A glyph run as TGlyphOp holds it, in the caller's buffers, with the transform and clip of
// its operation: what a canvas that records takes without a QGlyphRun made for it.
struct TGlyphRunData {
  const QTransform& xf;                 // op coordinates -> device units
  const std::optional<QRectF>& clip;    // device units
  const QRawFont& face;
  std::span<const quint32> glyphs;
  std::span<const QPointF> positions;  // op coordinates, baseline origins
  const QColor& color;
  double boldOffset;
  std::u16string_view text;            // as TGlyphOp::text

  // The operation that holds this run as emitted (its own copies of the buffers).
  TPaintOp Op() const;
};

struct TImageOp {
  QImage image;
  QRectF target;
  // The JPEG file image was decoded from, when image holds exactly its pixels (TBitmap::Jpeg),
  // so that a PDF can carry the file instead of the pixels; empty otherwise. Shared with the
  // bitmap, not copied.
  QByteArray jpeg;
};

// A recorded page played into target.
struct TPictureOp {
  std::shared_ptr<const TDisplayList> list;
  QRectF target;
};

// A vector picture kept in its own format (SVG) and rendered into target.
struct TSvgOp {
  QByteArray data;
  QRectF target;
};

struct TPaintOp {
  QTransform xf;                 // op coordinates -> device units
  std::optional<QRectF> clip;    // device units
  std::variant<TShapeOp, TGlyphOp, TImageOp, TPictureOp, TSvgOp> body;
};

// A recorded page. A report page is mostly hair lines and short runs of glyphs in a handful
// of transforms, pens, faces and colours, so those are kept encoded (DisplayList.cpp): each
// state and each of those operations is a few bytes, the shared objects sit in small tables
// and coordinates repeated from the operation before are not stored again. Anything else is
// kept as it was emitted. Reading an operation back gives what was appended; the glyph
// positions of a run come back as the first one plus the distances between neighbours, which
// can differ from the recorded values in the last bits of a double, and an encoded run keeps
// its characters only where the face's character map would not give them back (a run whose
// map tells them all reads back without text), nothing more.
class TDisplayList {
 public:
  TDisplayList();
  TDisplayList(const TDisplayList& other);
  TDisplayList& operator=(const TDisplayList& other);
  ~TDisplayList();

  double frameWidth = 0, frameHeight = 0;  // device units of the recording

  void Append(TPaintOp&& op);
  // Appends the run as Append would append its TGlyphOp.
  void AppendGlyphs(const TGlyphRunData& run);
  // Ends the recording: drops what only appending needs and trims spare capacity.
  void Finish();
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Calls f with every operation in recording order; the operation lives for the call only.
  void ForEach(const std::function<void(const TPaintOp&)>& f) const;
  // What a reader of a page's text needs of a glyph run, without a QGlyphRun made for it.
  // Everything lives for the call only.
  struct TGlyphRunView {
    const QTransform& xf;  // op coordinates -> device units
    const QRawFont& face;
    std::span<const quint32> glyphs;
    std::span<const QPointF> positions;
    double boldOffset;
    std::u16string_view text;  // as TGlyphOp::text
  };
  // The text of the list, fast: glyphs with every encoded glyph run and kept with every
  // operation kept as emitted (pictures, and runs and shapes that had no encoded form), in
  // recording order; encoded lines are passed over.
  void ForEachGlyphRun(const std::function<void(const TGlyphRunView&)>& glyphs,
                       const std::function<void(const TPaintOp&)>& kept) const;
  // Every operation in recording order, the encoded ones without a TPaintOp made for each
  // (the PDF writer's walk): the state records as they come, lines and glyph runs with their
  // table entries. Everything lives for the call only.
  class TWalker {
   public:
    virtual ~TWalker() = default;
    // The transform and clip (device units) of the encoded operations that follow; none
    // before the first encoded operation that has them.
    virtual void Transform(const QTransform& xf) = 0;
    virtual void Clip(const std::optional<QRectF>& clip) = 0;
    // A polyline drawn with pen only (two points or more).
    virtual void Line(const QPen& pen, std::span<const QPointF> points) = 0;
    // run.xf is the transform last given to Transform.
    virtual void Glyphs(const TGlyphRunView& run, const QColor& color) = 0;
    // An operation kept as emitted, with its own transform and clip.
    virtual void Kept(const TPaintOp& op) = 0;
  };
  void Walk(TWalker& walker) const;
  // All operations, decoded.
  std::vector<TPaintOp> Ops() const;
  // Heap bytes held by this list itself (encoded operations, tables and the operations kept
  // as emitted, without the variable data of the latter: TMetafile::ContentBytes adds it).
  std::size_t OwnBytes() const;
  const std::vector<TPaintOp>& KeptOps() const { return kept_; }
  // The faces the encoded glyph runs draw with (in memory, packed or spilled alike).
  const std::vector<QRawFont>& FaceTable() const { return faces_; }

  // A list that plays as this one and keeps its encoded operations in file instead of in
  // memory: the bytes written are code_ and advances_ exactly as held here, read back
  // whenever the list is walked. Its tables (transforms, pens, faces, colours) and the
  // operations kept as emitted stay in memory: a page has few table entries, and faces,
  // images and nested pages are shared with the other pages that use them, so they take
  // little room per page and keep the objects they share. A finished list only (Finish);
  // one already spilled gives a copy that reads the same bytes (nothing is written again).
  // EWriteError when the file cannot take the bytes.
  std::shared_ptr<const TDisplayList> Spill(const std::shared_ptr<vx::TPageSpillFile>& file) const;
  // True when the encoded operations are in a file (Spill).
  bool Spilled() const;
  // A list that plays as this one and keeps its encoded operations deflated in memory,
  // inflated whenever the list is walked (a page's operations take about a third of the
  // room, and inflate in a few microseconds). A finished list only; a packed or spilled one
  // gives a copy that reads the same bytes. A packed list spills its packed bytes.
  std::shared_ptr<const TDisplayList> Pack() const;
  // True when the encoded operations are packed or spilled (not as recorded, in memory).
  bool Packed() const { return spill_ != nullptr; }
  // True when both lists play the same operations: equal frames, encoded operations and
  // tables, and equal kept operations, shapes or nested pages drawn alike (the same list or
  // one that plays as it). False for other kept operations, and for packed or spilled lists
  // that do not read the same stored bytes.
  bool PlaysAs(const TDisplayList& other) const;

 private:
  struct TEncoder;
  struct TSpillRef;
  struct TCode;
  // The transform and clip records an encoded operation needs before it.
  void EncodeState(const QTransform& xf, const std::optional<QRectF>& clip);
  void EncodeGlyphs(const TGlyphRunData& run);
  // The encoded operations and advances, from memory or read back from the file.
  TCode Code() const;
  // A list with this one's tables and kept operations, and no encoded operations.
  std::shared_ptr<TDisplayList> Shell() const;
  // advances_ then code_, as one block.
  std::vector<uint8_t> RawBlock() const;
  std::vector<uint8_t> code_;
  std::vector<QTransform> transforms_;
  std::vector<QPen> pens_;
  std::vector<QRawFont> faces_;
  std::vector<QColor> colors_;
  std::vector<double> advances_;  // distances between neighbouring glyphs of a run
  // Operations without an encoded form, as emitted. A vector: most pages keep none, and an
  // empty deque would still take a block of its own on every stored page.
  std::vector<TPaintOp> kept_;
  std::size_t count_ = 0;
  std::unique_ptr<TEncoder> encoder_;  // while recording
  std::shared_ptr<const TSpillRef> spill_;  // where code_ and advances_ are when packed or spilled
};

class QPainter;

// Plays operations onto a painter whose transform at construction is the base space. Keeps
// what it last applied so consecutive operations in the same state cost nothing extra.
class TOpPlayer {
 public:
  explicit TOpPlayer(QPainter& painter);
  ~TOpPlayer();
  // Plays op, whose device units are mapped by outer into the base space and clipped by
  // outerClip (base space).
  void Play(const TPaintOp& op, const QTransform& outer = QTransform(),
            const std::optional<QRectF>& outerClip = std::nullopt);
  void PlayList(const TDisplayList& list, const QRectF& target, const QTransform& outer,
                const std::optional<QRectF>& outerClip);
  // Forget the cached state (after the device changed page).
  void Invalidate() { stateValid_ = false; }
  // Gives the painter back its transform and clip from construction.
  void Restore();

 private:
  void Apply(const QTransform& xf, const std::optional<QRectF>& clip);
  // The pen glyphs are drawn with: equal to a pen made from color, without making one for
  // every run of glyphs.
  const QPen& TextPen(const QColor& color);
  QPainter& painter_;
  QTransform base_;
  bool baseClipped_ = false;
  QPainterPath baseClip_;
  std::optional<QRectF> baseClipRect_;  // when baseClip_ is a plain rectangle
  bool stateValid_ = false;
  QTransform lastXf_;
  std::optional<QRectF> lastClip_;
  std::optional<QPen> textPen_;
  int depth_ = 0;
};

// The pen a dotted hairline (no width, or cosmetic, with a dash pattern) is drawn with on a
// device with DevicePerRecorded device pixels per pixel of the recording (Playback.cpp).
QPen RecordedHairline(const QPen& pen, double DevicePerRecorded);

// The rectangle a path outlines when it is just an axis-aligned rectangle (a printer's
// printable area, most clips), else nothing (Playback.cpp).
std::optional<QRectF> RectOf(const QPainterPath& path);

// Transform mapping rectangle from onto rectangle to.
QTransform RectToRect(const QRectF& from, const QRectF& to);
