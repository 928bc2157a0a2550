// Recorded pages played into the PDF writer: hatches keep the pitch a 150-dpi page image shows
// them at (8 pixels, 3.84 pt), and what the writer cannot express stops it with the page named.
#include <gtest/gtest.h>

#include <QFile>
#include <QLinearGradient>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Export.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/PdfPlayback.h"
#include "platform/graphics/Picture.h"

using namespace vx;

namespace {

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(PdfPlayback, HatchesRepeatAtTheirRasterPitchNotAsAFlatTint) {
  TMetafile page;
  // The test's 100 x 50 mm sheet is given here as 10000 x 5000, so the size unit is a hundredth of
  // a millimetre; 100 mm times 72/25.4 gives the 283.465 pt width checked below.
  page.SetMMWidth(10000);
  page.SetMMHeight(5000);
  {
    // The canvas lives only inside this block, so it has been destroyed before the page is passed
    // to PdfData.
    TMetafileCanvas c(page, 600, 600);
    c.Brush().SetColor(clBlue);
    // A cross hatch on blue must come out as a repeating tiling pattern, not one averaged fill
    // colour.
    c.Brush().SetStyle(bsCross);
    c.Rectangle(100, 100, 1000, 800);
  }
  const std::string pdf = Text(PdfData({page}));
  // The expected pitch works out as 8 px divided by 150 dpi, times 72, which is 3.84 pt for both
  // the cell box and the step.
  EXPECT_NE(pdf.find("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 3.84 3.84] /XStep 3.84 "
                     "/YStep 3.84"),
            std::string::npos)
      << "a hatch cell of 8 pixels at 150 dpi (3.84 pt) was expected";
  // The pattern must also appear in the page resources under the name P1, or the cell would exist
  // but paint nothing.
  EXPECT_NE(pdf.find("/Pattern << /P1"), std::string::npos) << "the page does not use the pattern";
  EXPECT_NE(pdf.find("/MediaBox [0 0 283.465 141.732]"), std::string::npos)
      << "a 100 x 50 mm sheet is 283.465 x 141.732 pt";
}

// An SVG picture stays vector where its drawing fits the operations; one with a gradient
// becomes an image rather than failing.
TEST(PdfPlayback, SvgPicturesAreVectorUnlessTheyNeedWhatOperationsCannotHold) {
  // The image field is whether the PDF should contain an image object for this SVG body.
  struct TCase {
    const char* name;
    const char* body;
    bool image;
  };
  const TCase cases[] = {
      {"plain", "<rect x='5' y='5' width='50' height='30' fill='red' stroke='blue'/>", false},
      {"gradient",
       "<defs><linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' "
       "stop-color='blue'/></linearGradient></defs><rect width='60' height='40' fill='url(#g)'/>",
       true},
  };
  QTemporaryDir dir;
  for (const TCase& c : cases) {
    const QString path = dir.filePath(QString(c.name) + ".svg");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Each body gets the same 60 x 40 root element, so the two cases differ only in the drawing.
    f.write(QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='60' height='40'>") +
            c.body + "</svg>");
    f.close();
    TPicture picture;
    picture.LoadFromFile(path.toStdU16String());
    TMetafile page;
    page.SetMMWidth(10000);
    page.SetMMHeight(5000);
    {
      TMetafileCanvas canvas(page, 600, 600);
      canvas.StretchDraw(TRect{100, 100, 1300, 900}, *picture.Graphic());
    }
    const std::string pdf = Text(PdfData({page}));
    // The check runs both ways: a plain rectangle fails the test if any image appears, and the
    // gradient fails if none does.
    EXPECT_EQ(pdf.find("/Subtype /Image") != std::string::npos, c.image)
        << c.name << ": " << (c.image ? "an image was expected" : "vector drawing was expected");
  }
}

TEST(PdfPlayback, AnOperationItCannotWriteNamesThePage) {
  std::vector<uint8_t> out;
  // The sink appends each chunk written to out; the test only looks at the exception, not these
  // bytes.
  TPdfOutput pdf([&](std::span<const uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); },
                 TPdfOutputOptions{});
  // An empty first page is finished first, so the gradient is played on the second page and the
  // message must count pages from one.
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
    // Play must throw EInvalidGraphic here; returning normally reaches FAIL.
    pdf.Play(op);
    FAIL() << "a gradient brush was written without complaint";
  } catch (const EInvalidGraphic& e) {
    EXPECT_NE(std::string(e.what()).find("page 2"), std::string::npos) << e.what();
  }
}

}  // namespace
