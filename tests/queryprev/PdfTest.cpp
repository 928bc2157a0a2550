// The list report printed: the PDF a job hands to the printer, read back with poppler's
// text boxes (pdftotext -bbox), so the words stand where the report put them on paper.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "QueryPrevFixture.h"

using namespace vx;

namespace {

struct TWord {
  int page;
  QString text;
  double x1, y1, x2, y2;  // tenths of a millimetre from the paper's top-left corner
};

std::vector<TWord> PdfWords(const std::vector<uint8_t>& pdf) {
  QTemporaryDir dir;
  QFile f(dir.filePath("job.pdf"));
  f.open(QIODevice::WriteOnly);
  f.write(reinterpret_cast<const char*>(pdf.data()), static_cast<qint64>(pdf.size()));
  f.close();
  QProcess p;
  p.start("pdftotext", {"-bbox", f.fileName(), "-"});
  p.waitForFinished(30000);
  const QString html = QString::fromUtf8(p.readAllStandardOutput());
  std::vector<TWord> words;
  int page = 0;
  static const QRegularExpression token(
      "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  const double k = 254.0 / 72.0;  // points to tenths of a millimetre
  for (auto it = token.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(0).startsWith("<page")) { ++page; continue; }
    words.push_back({page, m.captured(5), m.captured(1).toDouble() * k, m.captured(2).toDouble() * k,
                     m.captured(3).toDouble() * k, m.captured(4).toDouble() * k});
  }
  return words;
}

const TWord* Find(const std::vector<TWord>& words, const QString& text, int page) {
  for (const TWord& w : words) if (w.page == page && w.text == text) return &w;
  return nullptr;
}

}  // namespace

TEST_F(QueryPrevTest, PrintedCaptionsAndSumsStandInTheirRows) {
  SetFontEngine(nullptr);  // real faces, so that poppler sees whole words
  ds->AddColumn(u"Company", ftString, 10);
  ds->AddColumn(u"Qty", ftInteger);
  ds->AppendRow({String(u"Acme"), int64_t(2)});
  ds->AppendRow({String(u"Acme"), int64_t(3)});
  ds->AppendRow({String(u"Borg"), int64_t(40)});
  report->SetDataSet(ds.get());
  AddColumn(u"Company", 500).SetGrouping(true);
  AddColumn(u"Qty", 300).SetSumPrint(true);
  report->SetTotalPrint(true);
  report->Print();
  ASSERT_EQ(backend_->Jobs.size(), 1u);
  const auto words = PdfWords(backend_->Jobs[0].Job.PdfData);
  ASSERT_FALSE(words.empty()) << "pdftotext read no words";
  // Rows: title, Acme, Acme, Acme subtotal (row 3), Borg, Borg subtotal, grand total (row 6).
  auto inRow = [](const TWord& w, int row) {
    const double mid = (w.y1 + w.y2) / 2;
    return mid > 200 + row * 64 && mid < 200 + (row + 1) * 64;
  };
  const TWord* acme = Find(words, "Acme計", 1);
  ASSERT_NE(acme, nullptr);
  EXPECT_TRUE(inRow(*acme, 3)) << acme->y1 << ".." << acme->y2;
  EXPECT_NEAR(acme->x2, report->TotalCaptionPos(), 5);  // right-aligned 3 mm left of the sums
  EXPECT_EQ(report->TotalCaptionPos(), 100 + 500 - 30);
  const TWord* grand = Find(words, "総計", 1);
  ASSERT_NE(grand, nullptr);
  EXPECT_TRUE(inRow(*grand, 6));
  const TWord* sum = Find(words, "45", 1);
  ASSERT_NE(sum, nullptr);
  EXPECT_TRUE(inRow(*sum, 6));
  EXPECT_NEAR(sum->x2, 100 + 500 + 300 - 8, 5);  // right-aligned, 0.8 mm inside the cell
  const TWord* five = Find(words, "5", 1);
  ASSERT_NE(five, nullptr);
  EXPECT_TRUE(inRow(*five, 3));
}

TEST_F(QueryPrevTest, PrintedCaptionStaysInsideATableThatStartsWithSums) {
  SetFontEngine(nullptr);
  ds->AddColumn(u"Qty", ftInteger);
  ds->AddColumn(u"Name", ftString, 10);
  ds->AppendRow({int64_t(2), String(u"a")});
  ds->AppendRow({int64_t(3), String(u"b")});
  report->SetDataSet(ds.get());
  AddColumn(u"Qty", 500).SetSumPrint(true);
  AddColumn(u"Name", 300);
  report->SetTotalPrint(true);
  report->Print();
  ASSERT_EQ(backend_->Jobs.size(), 1u);
  const auto words = PdfWords(backend_->Jobs[0].Job.PdfData);
  const TWord* grand = Find(words, "総計", 1);
  ASSERT_NE(grand, nullptr);
  EXPECT_GE(grand->x1, 100);        // not left of the table
  EXPECT_LE(grand->x2, 100 + 500);  // inside the first cell
}
