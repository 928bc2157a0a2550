// Recorded pages played into the PDF writer: hatches keep the pitch a 150-dpi page image shows
// them at (8 pixels, 3.84 pt), and what the writer cannot express stops it with the page named.
#include <gtest/gtest.h>

#include <QLinearGradient>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Export.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/PdfPlayback.h"

using namespace vx;

namespace {

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(PdfPlayback, HatchesRepeatAtTheirRasterPitchNotAsAFlatTint) {
  TMetafile page;
  page.SetMMWidth(10000);
  page.SetMMHeight(5000);
  {
    TMetafileCanvas c(page, 600, 600);
    c.Brush().SetColor(clBlue);
    c.Brush().SetStyle(bsCross);
    c.Rectangle(100, 100, 1000, 800);
  }
  const std::string pdf = Text(PdfData({page}));
  EXPECT_NE(pdf.find("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 3.84 3.84] /XStep 3.84 "
                     "/YStep 3.84"),
            std::string::npos)
      << "a hatch cell of 8 pixels at 150 dpi (3.84 pt) was expected";
  EXPECT_NE(pdf.find("/Pattern << /P1"), std::string::npos) << "the page does not use the pattern";
  EXPECT_NE(pdf.find("/MediaBox [0 0 283.465 141.732]"), std::string::npos)
      << "a 100 x 50 mm sheet is 283.465 x 141.732 pt";
}

TEST(PdfPlayback, AnOperationItCannotWriteNamesThePage) {
  std::vector<uint8_t> out;
  TPdfOutput pdf([&](std::span<const uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); },
                 TPdfOutputOptions{});
  pdf.BeginPage(210, 297);
  pdf.EndPage();
  pdf.BeginPage(210, 297);
  QLinearGradient gradient(0, 0, 100, 0);
  gradient.setColorAt(0, Qt::red);
  gradient.setColorAt(1, Qt::blue);
  TShapeOp shape;
  shape.kind = TShapeOp::Rect;
  shape.rect = QRectF(0, 0, 100, 100);
  shape.brush = QBrush(gradient);
  TPaintOp op;
  op.body = shape;
  try {
    pdf.Play(op);
    FAIL() << "a gradient brush was written without complaint";
  } catch (const EInvalidGraphic& e) {
    EXPECT_NE(std::string(e.what()).find("page 2"), std::string::npos) << e.what();
  }
}

}  // namespace
