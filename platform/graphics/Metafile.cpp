#include "platform/graphics/Metafile.h"

#include <cmath>

#include "platform/graphics/PaintOp.h"

TMetafile::TMetafile() = default;
TMetafile::TMetafile(const TMetafile& other) = default;
TMetafile& TMetafile::operator=(const TMetafile& other) = default;
TMetafile::~TMetafile() = default;

int TMetafile::Width() const { return int(std::lround(mmWidth_ * double(dpiX_) / 2540.0)); }
int TMetafile::Height() const { return int(std::lround(mmHeight_ * double(dpiY_) / 2540.0)); }
void TMetafile::SetWidth(int px) { mmWidth_ = int(std::lround(px * 2540.0 / dpiX_)); }
void TMetafile::SetHeight(int px) { mmHeight_ = int(std::lround(px * 2540.0 / dpiY_)); }

bool TMetafile::Empty() const { return !content_; }

std::unique_ptr<TGraphic> TMetafile::Clone() const { return std::make_unique<TMetafile>(*this); }

void TMetafile::Clear() { content_.reset(); }

std::size_t TMetafile::OperationCount() const { return content_ ? content_->ops.size() : 0; }

TMetafileCanvas::TMetafileCanvas(TMetafile& target, int refDpiX, int refDpiY)
    : target_(target), list_(std::make_shared<TDisplayList>()) {
  if (refDpiX > 0) target_.dpiX_ = refDpiX;
  if (refDpiY > 0) target_.dpiY_ = refDpiY;
}

TMetafileCanvas::~TMetafileCanvas() {
  list_->frameWidth = target_.Width();
  list_->frameHeight = target_.Height();
  if (list_->ops.empty())
    target_.content_.reset();
  else
    target_.content_ = std::move(list_);
}

void TMetafileCanvas::Emit(TPaintOp&& op) { list_->ops.push_back(std::move(op)); }
