/*
 * Paint operations are drawn on the attached QPainter through a TOpPlayer, which exists only while
 * an active painter is attached; without one, Emit drops each operation.
 */
#include "platform/graphics/PainterCanvas.h"

#include <QPainter>

#include "platform/graphics/PaintOp.h"

namespace vx {

struct TPainterCanvas::Impl {
  QPainter* painter = nullptr;
  std::unique_ptr<TOpPlayer> player;
};

TPainterCanvas::TPainterCanvas() : impl_(std::make_unique<Impl>()) {}

TPainterCanvas::TPainterCanvas(QPainter* painter) : TPainterCanvas() { SetPainter(painter); }

TPainterCanvas::~TPainterCanvas() = default;

void TPainterCanvas::SetPainter(QPainter* painter) {
  // The same painter attached again keeps its player and only invalidates it, so clip and
  // transform are applied afresh.
  if (impl_->player && impl_->painter == painter && painter) {
    impl_->player->Invalidate();
    return;
  }
  // The old painter gets its transform and clip back before its player is destroyed.
  if (impl_->player) impl_->player->Restore();
  impl_->player.reset();
  impl_->painter = painter;
  // An inactive painter is stored, but gets no player.
  if (painter && painter->isActive()) impl_->player = std::make_unique<TOpPlayer>(*painter);
}

QPainter* TPainterCanvas::Painter() const { return impl_->painter; }

void TPainterCanvas::Emit(TPaintOp&& op) {
  if (impl_->player) impl_->player->Play(op);
}

}  // namespace vx
