// The engine on test printers: an in-memory print system (a 254-dpi printer makes one device
// dot one tenth of a millimetre, so recorded geometry reads back in report units), a forms
// database in a temporary folder, a fresh global printer object, a fixed-advance font engine
// and a dialog handler that records message boxes.
#pragma once
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <vector>

#include "platform/graphics/Fonts.h"
#include "platform/graphics/PaintOp.h"
#include "platform/print/MemoryBackend.h"
#include "platform/print/PrintSystem.h"
#include "platform/print/Printer.h"
#include "platform/ui/Dialogs.h"
#include "support/TestPrintSystem.h"
#include "vxPrev/vxPrev.h"

class PrevTest : public ::testing::Test {
 protected:
  PrevTest()
      : fonts_(std::make_shared<vx::TFixedFontEngine>(1.0, 0.8, 0.2)),
        dialogs_(handler_),
        backend_(new vx::TMemoryPrintBackend),
        ps_(std::unique_ptr<vx::TPrintBackend>(backend_)) {}

  // A printer whose dots are tenths of a millimetre, with A4 paper and no unprintable strips.
  vx::TMemoryPrinter& AddExactPrinter(const String& name) {
    vx::TMemoryPrinter& p = backend_->AddPrinter(name);
    p.Caps.Resolutions = {{254, 254, "254dpi"}};
    for (vx::TPaper& paper : p.Caps.Papers)
      paper.MarginLeft = paper.MarginTop = paper.MarginRight = paper.MarginBottom = 0;
    backend_->SetDefault(name);
    ResetPrinter();
    return p;
  }

  // The recorded operations of a stored page, read back; they live as long as the test.
  const std::vector<TPaintOp>& Ops(const TMetafile& page) {
    return decoded_.emplace_back(page.Content() ? page.Content()->Ops()
                                                : std::vector<TPaintOp>());
  }
  template <class Op> std::vector<const TPaintOp*> OpsOf(const TMetafile& page) {
    std::vector<const TPaintOp*> out;
    for (const TPaintOp& op : Ops(page))
      if (std::holds_alternative<Op>(op.body)) out.push_back(&op);
    return out;
  }
  // The device rectangle of a shape (on the exact printer: report units).
  static QRectF ShapeRect(const TPaintOp& op) {
    const auto& s = std::get<TShapeOp>(op.body);
    return op.xf.mapRect(s.kind == TShapeOp::Polyline ? s.points.boundingRect() : s.rect);
  }

  vx::TScopedFontEngine fonts_;
  vx::TScriptedDialogHandler handler_;
  vx::TDialogHandlerScope dialogs_;
  vx::TMemoryPrintBackend* backend_;
  TTestPrintSystem ps_;
  std::deque<std::vector<TPaintOp>> decoded_;
};
