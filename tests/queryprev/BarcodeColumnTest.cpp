// A column that shows its field as a barcode: one symbol per data row inside the cell, read
// back by zbarimg from the page; the title keeps its text; the kind is stored with the form.
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>

#include "QueryPrevFixture.h"
#include "platform/core/StreamText.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Export.h"

using namespace vx;

namespace {

class BarcodeColumnTest : public QueryPrevTest {
 protected:
  BarcodeColumnTest() {
    ds->AddColumn(u"Name", ftString, 20);
    ds->AddColumn(u"Jan", ftString, 13);
    for (const char16_t* jan : {u"490123456789", u"4901234000018", u"490123400002"})
      ds->AppendRow({String(u"item"), String(jan)});
    ds->Open();
    report->SetDataSet(ds.get());
    report->SetCellHeight(150);
    AddColumn(u"Name", 300);
    AddColumn(u"Jan", 400).SetBarcode(bcEan13);
  }
};

TEST_F(BarcodeColumnTest, EveryRowsSymbolIsReadFromThePage) {
  if (QStandardPaths::findExecutable("zbarimg").isEmpty()) GTEST_SKIP() << "zbarimg is not installed";
  ASSERT_TRUE(report->DrawReport());
  QTemporaryDir dir;
  const QString file = dir.filePath("page.png");
  // The table's part of the page, at 300 dpi.
  const double px = 300 / 254.0;
  const QImage page = RenderPage(*report->Pages()[0], 300);
  ASSERT_TRUE(page.copy(QRectF(0, 100 * px, 1000 * px, 800 * px).toRect()).save(file));
  QProcess zbar;
  zbar.start("zbarimg", {"-q", file});
  zbar.waitForFinished(60000);
  std::vector<std::string> read;
  for (const QByteArray& line : zbar.readAllStandardOutput().split('\n'))
    if (!line.isEmpty()) read.push_back(line.toStdString());
  std::sort(read.begin(), read.end());
  const std::vector<std::string> expected = {"EAN-13:4901234000018", "EAN-13:4901234000025",
                                             "EAN-13:4901234567894"};
  EXPECT_EQ(read, expected);
}

TEST_F(BarcodeColumnTest, SymbolsStayInTheirCellsAndTheTitleKeepsItsText) {
  ASSERT_TRUE(report->DrawReport());
  // The title of the barcode column is written as text; its data rows are not.
  std::vector<String> janTexts;
  for (const auto& cell : report->Cells)
    if (cell.rect.Left == 100 + 300) janTexts.push_back(cell.text);
  EXPECT_EQ(janTexts, std::vector<String>{u"Jan"});
  // Every bar lies in the column (inside its HorzSpace) and below the title row.
  int bars = 0;
  for (const TPaintOp* op : OpsOf<TShapeOp>(*report->Pages()[0])) {
    const auto& s = std::get<TShapeOp>(op->body);
    if (!s.brush || s.brush->style() == Qt::NoBrush) continue;
    const QRectF r = ShapeRect(*op);
    ++bars;
    EXPECT_GE(r.left(), 400 + 8 - 0.01) << "bar at " << r.left() << "," << r.top();
    EXPECT_LE(r.right(), 800 - 8 + 0.01) << "bar at " << r.left() << "," << r.top();
    EXPECT_GE(r.top(), 200 + 150) << "bar at " << r.left() << "," << r.top();
  }
  EXPECT_EQ(bars, 3 * 30);  // a JAN has 30 bars
}

TEST_F(BarcodeColumnTest, BadValueStopsTheRunNamingIt) {
  ds->Close();
  ds->AppendRow({String(u"item"), String(u"49012345678X")});
  ds->Open();
  try {
    report->DrawReport();
    ADD_FAILURE() << "no error for a JAN with a letter";
  } catch (const EBarcodeError& e) {
    EXPECT_NE(std::string(e.what()).find("\"49012345678X\""), std::string::npos) << e.what();
  }
}

TEST_F(BarcodeColumnTest, KindIsStoredOnlyWhenSet) {
  report->SetName(u"vxQueryPrev1");
  const std::string text = ComponentStreamToText(WriteComponentToBytes(*report));
  EXPECT_EQ(text.find("Barcode"), text.rfind("Barcode")) << "one column has a barcode:\n" << text;
  EXPECT_NE(text.find("Barcode = bcEan13"), std::string::npos) << text;

  TvxQueryPrev back(nullptr);
  ReadComponentFromBytes(WriteComponentToBytes(*report), back);
  ASSERT_EQ(back.Columns()->Count(), 2);
  EXPECT_EQ(back.Columns()->Items(0)->Barcode(), bcNone);
  EXPECT_EQ(back.Columns()->Items(1)->Barcode(), bcEan13);
}

}  // namespace
