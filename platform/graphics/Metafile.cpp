/*
 * Implements the metafile's size conversions, comparison and memory estimate, and the canvas that
 * records into it. The size is held in hundredths of a millimetre and turned into reference-device
 * pixels through dpiX_ and dpiY_ on every call, so the pixel size follows the current resolution.
 * TMetafileCanvas sets the target's resolution when it is constructed and records into a fresh
 * display list. On destruction it stamps that list with the frame, finishes it and hands it to the
 * metafile, or empties the metafile when nothing was drawn. ContentBytes walks the content with a
 * counter that skips lists and images it has already seen.
 */
#include "platform/graphics/Metafile.h"

#include <cmath>
#include <unordered_set>

#include "platform/graphics/PaintOp.h"

TMetafile::TMetafile() = default;
TMetafile::TMetafile(const TMetafile& other) = default;
TMetafile& TMetafile::operator=(const TMetafile& other) = default;
TMetafile::~TMetafile() = default;

// For example, 21000 hundredths of a millimetre at 96 dpi is 21000 × 96 / 2540 = 793.7, so 794.
// SetWidth(794) gives back 21008, so a round trip through pixels can move the millimetre size
// slightly.
int TMetafile::Width() const { return int(std::lround(mmWidth_ * double(dpiX_) / 2540.0)); }
int TMetafile::Height() const { return int(std::lround(mmHeight_ * double(dpiY_) / 2540.0)); }
void TMetafile::SetWidth(int px) { mmWidth_ = int(std::lround(px * 2540.0 / dpiX_)); }
void TMetafile::SetHeight(int px) { mmHeight_ = int(std::lround(px * 2540.0 / dpiY_)); }

bool TMetafile::Empty() const { return !content_; }

std::unique_ptr<TGraphic> TMetafile::Clone() const { return std::make_unique<TMetafile>(*this); }

void TMetafile::Clear() { content_.reset(); }

// Sizes are compared first. The same pointer, including both null, plays the same; otherwise both
// need content and the display lists decide.
bool TMetafile::PlaysAs(const TMetafile& Other) const {
  if (mmWidth_ != Other.mmWidth_ || mmHeight_ != Other.mmHeight_) return false;
  if (content_ == Other.content_) return true;
  return content_ && Other.content_ && content_->PlaysAs(*Other.content_);
}

std::size_t TMetafile::OperationCount() const { return content_ ? content_->size() : 0; }

namespace {

// Walks a display list once, remembering what it has counted so shared data counts once.
struct TByteCounter {
  // Addresses of lists already counted, so a nested page drawn several times counts once.
  std::unordered_set<const TDisplayList*> lists;
  // Qt cache keys of images already counted; copies of a QImage that share their data have the
  // same key.
  std::unordered_set<qint64> images;

  std::size_t List(const TDisplayList& list) {
    // A list seen before adds nothing.
    if (!lists.insert(&list).second) return 0;
    std::size_t n = list.OwnBytes();
    for (const TPaintOp& op : list.KeptOps()) n += Body(op.body);
    return n;
  }

  std::size_t Body(const decltype(TPaintOp::body)& body) {
    if (auto* s = std::get_if<TShapeOp>(&body))
      return std::size_t(s->points.capacity()) * sizeof(QPointF) +
             std::size_t(s->path.elementCount()) * sizeof(QPainterPath::Element);
    if (auto* g = std::get_if<TGlyphOp>(&body))
      return std::size_t(g->run.glyphIndexes().size()) * sizeof(quint32) +
             std::size_t(g->run.positions().size()) * sizeof(QPointF) +
             g->text.size() * sizeof(char16_t);
    // Pixels and JPEG source bytes count only the first time the image's cache key appears.
    if (auto* im = std::get_if<TImageOp>(&body))
      return images.insert(im->image.cacheKey()).second
                 ? std::size_t(im->image.sizeInBytes()) + std::size_t(im->jpeg.size())
                 : 0;
    // Nested pages recurse through List with the same sets, so sharing across nesting levels is
    // also counted once.
    if (auto* p = std::get_if<TPictureOp>(&body)) return p->list ? List(*p->list) : 0;
    if (auto* svg = std::get_if<TSvgOp>(&body)) return std::size_t(svg->data.size());
    return 0;
  }
};

}  // namespace

// A new counter on each call, so the result does not depend on earlier calls.
std::size_t TMetafile::ContentBytes() const {
  if (!content_) return 0;
  TByteCounter counter;
  return counter.List(*content_);
}

TMetafileCanvas::TMetafileCanvas(TMetafile& target, int refDpiX, int refDpiY)
    : target_(target), list_(std::make_shared<TDisplayList>()) {
  // A non-positive resolution leaves the target's current one, which is 96 by default.
  if (refDpiX > 0) target_.dpiX_ = refDpiX;
  if (refDpiY > 0) target_.dpiY_ = refDpiY;
}

TMetafileCanvas::~TMetafileCanvas() {
  // The frame is taken here rather than at construction, so size changes made while recording
  // apply.
  list_->frameWidth = target_.Width();
  list_->frameHeight = target_.Height();
  // An empty recording is not finished; it leaves the metafile Empty with its size kept.
  if (list_->empty()) {
    target_.content_.reset();
  } else {
    list_->Finish();
    target_.content_ = std::move(list_);
  }
}

void TMetafileCanvas::Emit(TPaintOp&& op) { list_->Append(std::move(op)); }

void TMetafileCanvas::EmitGlyphs(const TGlyphRunData& run) { list_->AppendGlyphs(run); }

std::optional<TCanvas::TDeviceBounds> TMetafileCanvas::VisibleBounds() const {
  const double w = target_.Width(), h = target_.Height();
  if (w <= 0 || h <= 0) return std::nullopt;
  // For a 800 × 600 frame this gives the rectangle from (-800, -600) of size 1600 × 1200.
  return TDeviceBounds{-w, -h, 2 * w, 2 * h};
}
