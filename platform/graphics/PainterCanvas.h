// The painting canvas: a TCanvas that draws on a QPainter, for a widget, a QImage or an SVG
// (a PDF is written by the PDF writer, PdfPlayback.h). Its device units are the painter's
// coordinates as they were when the painter was attached (so a caller may pre-scale or
// translate the painter).
#pragma once
#include <memory>
#include "platform/graphics/Canvas.h"

class QPainter;

namespace vx {

class TPainterCanvas : public TCanvas {
 public:
  // Not attached: measures text and keeps state, draws nothing.
  TPainterCanvas();
  explicit TPainterCanvas(QPainter* painter);
  ~TPainterCanvas() override;

  // Attaches a painter (not owned) or detaches (nullptr). Call it again with the same painter
  // after the device started a new page, so clip and transform are applied afresh. Drawing
  // state (mapping, font, pen, brush, clip) is kept across attachments. Attaching another
  // painter or nullptr gives the previous painter back its transform and clip; the painter
  // must stay alive and active while attached.
  void SetPainter(QPainter* painter);
  QPainter* Painter() const;

 protected:
  void Emit(TPaintOp&& op) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx
