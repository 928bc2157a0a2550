// The list report's rows as a spreadsheet and as CSV text: the workbook read back with
// openpyxl (values, number formats, captions, bold and tinted rows, the frozen title row,
// column widths), the CSV bytes in both encodings, and what a failed export leaves behind.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "QueryPrevFixture.h"
#include "platform/core/Exceptions.h"
#include "support/AtomicTemporaries.h"
#include "support/TestNames.h"

using namespace vx;

namespace {

// Debian's python3-openpyxl belongs to the system's interpreter (scripts/setup.sh installs it).
constexpr char kPython[] = "/usr/bin/python3";

// Everything a test looks at in the first sheet of a workbook, as JSON.
constexpr char kReadBack[] = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
rows = []
for row in ws.iter_rows():
    rows.append([{"v": c.value, "f": c.number_format, "b": bool(c.font.b),
                  "fill": c.fill.fgColor.rgb if c.fill.fill_type == "solid" else "",
                  "align": c.alignment.horizontal or ""} for c in row])
widths = {k: v.width for k, v in ws.column_dimensions.items()}
print(json.dumps({"freeze": ws.freeze_panes, "widths": widths, "rows": rows}, default=str))
)";

QJsonObject ReadWorkbook(const std::string& file) {
  QProcess p;
  p.start(kPython, {"-c", kReadBack, QString::fromStdString(file)});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    ADD_FAILURE() << "openpyxl could not read " << file << " (python3-openpyxl is needed): "
                  << p.readAllStandardError().toStdString();
    return {};
  }
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

std::string FileText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A sales list grouped by customer: the customer is blank where it repeats, quantities have a
// display format, amounts are money; subtotals per customer and a grand total.
class SheetTest : public QueryPrevTest {
 protected:
  SheetTest() {
    ds->AddColumn(u"Cust", ftString, 20);
    ds->AddColumn(u"Item", ftString, 20);
    ds->AddColumn(u"Qty", ftInteger);
    ds->AddColumn(u"Amount", ftCurrency);
    ds->AppendRow({String(u"東京商事"), String(u"りんご"), int64_t(3), 1200.0});
    ds->AppendRow({String(u"東京商事"), String(u"\"特選\",みかん"), int64_t(1200), 300.0});
    ds->AppendRow({String(u"大阪物産"), String(u"りんご"), int64_t(2), 800.0});
    ds->Open();
    ds->FieldByName(u"Qty")->SetDisplayFormat(u"#,##0");
    report->SetDataSet(ds.get());
    TvxQueryColumn& cust = AddColumn(u"Cust", 300);
    cust.SetTitleCaption(u"得意先");
    cust.SetGrouping(true);
    cust.SetContValuesPrint(false);
    AddColumn(u"Item", 600).SetTitleCaption(u"品名");
    AddColumn(u"Qty", 200).SetSumPrint(true);
    AddColumn(u"Amount", 250).SetSumPrint(true);
    report->SetTotalPrint(true);
    file = dir.filePath("sales.xlsx").toStdString();
  }

  // The sheet's rows: each cell's value as text ("" for an empty cell).
  static std::vector<std::vector<std::string>> Values(const QJsonObject& book) {
    std::vector<std::vector<std::string>> out;
    for (const QJsonValue& row : book["rows"].toArray()) {
      out.emplace_back();
      for (const QJsonValue& cell : row.toArray()) {
        const QJsonValue v = cell.toObject()["v"];
        out.back().push_back(v.isDouble() ? QString::number(v.toDouble()).toStdString()
                                          : v.toString().toStdString());
      }
    }
    return out;
  }
  static QJsonObject CellOf(const QJsonObject& book, int row, int col) {
    return book["rows"].toArray()[row].toArray()[col].toObject();
  }

  QTemporaryDir dir;
  std::string file;
};

using Rows = std::vector<std::vector<std::string>>;

}  // namespace

TEST_F(SheetTest, WorkbookHoldsTheRowsSubtotalsAndGrandTotalWithCaptions) {
  report->ExportXlsx(FromUtf8(file));
  const QJsonObject book = ReadWorkbook(file);
  const Rows expected = {
      {"得意先", "品名", "Qty", "Amount"},
      {"東京商事", "りんご", "3", "1200"},
      {"", "\"特選\",みかん", "1200", "300"},  // the repeated customer is blank
      {"", "東京商事計", "1203", "1500"},
      {"大阪物産", "りんご", "2", "800"},
      {"", "大阪物産計", "2", "800"},
      {"", "総計", "1205", "2300"}};
  EXPECT_EQ(Values(book), expected);
}

TEST_F(SheetTest, NumbersKeepTheFieldsDisplayFormatAndMoneyShowsTheYen) {
  report->ExportXlsx(FromUtf8(file));
  const QJsonObject book = ReadWorkbook(file);
  for (int row : {1, 2, 3, 6}) {
    EXPECT_EQ(CellOf(book, row, 2)["f"].toString().toStdString(), "#,##0") << "row " << row + 1;
    EXPECT_EQ(CellOf(book, row, 3)["f"].toString().toStdString(), "\u00A5#,##0") << "row " << row + 1;
  }
  EXPECT_EQ(CellOf(book, 1, 1)["f"].toString().toStdString(), "General");
}

TEST_F(SheetTest, TitleAndTotalRowsAreBoldOnATintLikeTheReport) {
  report->ExportXlsx(FromUtf8(file));
  const QJsonObject book = ReadWorkbook(file);
  struct Expect { int row; bool bold; std::string fill; };
  for (const Expect& e : {Expect{0, true, "00D9E1F2"}, Expect{1, false, ""},
                          Expect{3, true, "00F2F2F2"}, Expect{6, true, "00DDDDDD"}}) {
    for (int col = 0; col < 4; ++col) {
      const QJsonObject cell = CellOf(book, e.row, col);
      EXPECT_EQ(cell["b"].toBool(), e.bold) << "row " << e.row + 1 << " column " << col + 1;
      EXPECT_EQ(cell["fill"].toString().right(6).toStdString(),
                e.fill.empty() ? "" : e.fill.substr(2))
          << "row " << e.row + 1 << " column " << col + 1;
    }
  }
  // Captions stand right-aligned against the sums, as on paper; numbers to the right.
  EXPECT_EQ(CellOf(book, 3, 1)["align"].toString().toStdString(), "right");
  EXPECT_EQ(CellOf(book, 1, 2)["align"].toString().toStdString(), "right");
  EXPECT_EQ(CellOf(book, 0, 0)["align"].toString().toStdString(), "center");
}

TEST_F(SheetTest, TitleRowIsFrozenAndColumnsAreAsWideAsOnPaper) {
  report->ExportXlsx(FromUtf8(file));
  const QJsonObject book = ReadWorkbook(file);
  EXPECT_EQ(book["freeze"].toString().toStdString(), "A2");
  const QJsonObject widths = book["widths"].toObject();
  // A stored width counts 7-pixel digits at 96 pixels an inch, the cell's padding included.
  const std::pair<const char*, double> columns[] = {{"A", 30}, {"B", 60}, {"C", 20}, {"D", 25}};
  for (const auto& [column, mm] : columns) {
    const double shown = widths[column].toDouble() * 7 * 25.4 / 96;
    EXPECT_NEAR(shown, mm, 1.0) << "column " << column;
  }
}

TEST_F(SheetTest, DatasetStaysOnItsRecordAndAClosedOneIsClosedAgain) {
  ds->First();
  ds->Next();
  report->ExportXlsx(FromUtf8(file));
  EXPECT_EQ(ds->RecNo(), 2);
  ds->Close();
  report->ExportCsv(FromUtf8(dir.filePath("sales.csv").toStdString()));
  EXPECT_FALSE(ds->Active());
}

TEST_F(SheetTest, CsvInUtf8HasAByteOrderMarkAndTheReportsTexts) {
  const std::string csv = dir.filePath("sales.csv").toStdString();
  report->ExportCsv(FromUtf8(csv));
  const std::string expected =
      "\xEF\xBB\xBF"
      "得意先,品名,Qty,Amount\r\n"
      "東京商事,りんご,3,\"\u00A51,200\"\r\n"
      ",\"\"\"特選\"\",みかん\",\"1,200\",\u00A5300\r\n"
      ",東京商事計,\"1,203\",\"\u00A51,500\"\r\n"
      "大阪物産,りんご,2,\u00A5800\r\n"
      ",大阪物産計,2,\u00A5800\r\n"
      ",総計,\"1,205\",\"\u00A52,300\"\r\n";
  EXPECT_EQ(FileText(csv), expected);
}

TEST_F(SheetTest, CsvInShiftJisWritesJapaneseAndTheYenAsTheCodePageDoes) {
  const std::string csv = dir.filePath("sales.csv").toStdString();
  report->ExportCsv(FromUtf8(csv), office::TCsvEncoding::ShiftJis);
  const std::string bytes = FileText(csv);
  // 東京商事,りんご,3,"¥1,200" with the yen sign as byte 5C, as Japanese systems show it.
  const std::string secondLine =
      "\x93\x8C\x8B\x9E\x8F\xA4\x8E\x96,\x82\xE8\x82\xF1\x82\xB2,3,\"\x5C" "1,200\"\r\n";
  ASSERT_EQ(bytes.rfind("\x93\xBE\x88\xD3\x90\xE6,", 0), 0u) << "no byte-order mark, 得意先 first";
  EXPECT_NE(bytes.find("\r\n" + secondLine), std::string::npos);
}

// A failed export leaves the file that was there as it was, no temporary beside it and no
// scratch files of the workbook library.
struct TFailedExportCase {
  const char* What;
  TvxPrevTableFormat Format;
  String BadItem;             // the item name of the first row
  const char* Message;        // part of the error's text
};

class FailedExportTest : public SheetTest, public ::testing::WithParamInterface<TFailedExportCase> {};

TEST_P(FailedExportTest, LeavesTheOldFileAndNoTemporary) {
  const TFailedExportCase& c = GetParam();
  ds->Close();
  ds->ClearRows();
  ds->AppendRow({String(u"東京商事"), c.BadItem, int64_t(1), 1.0});
  const std::string target = dir.filePath("old.out").toStdString();
  std::ofstream(target) << "old content";
  const QString scratch = dir.filePath("scratch");
  std::filesystem::create_directory(scratch.toStdString());
  const QByteArray tmpdir = qgetenv("TMPDIR");
  qputenv("TMPDIR", scratch.toUtf8());
  try {
    report->ExportTable(FromUtf8(target), c.Format);
    ADD_FAILURE() << "the export did not fail";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
  }
  if (tmpdir.isNull()) qunsetenv("TMPDIR");
  else qputenv("TMPDIR", tmpdir);
  EXPECT_EQ(FileText(target), "old content");
  EXPECT_TRUE(AtomicTemporaries(dir.path().toStdString()).empty());
  EXPECT_TRUE(std::filesystem::is_empty(scratch.toStdString())) << "scratch files left";
}

INSTANTIATE_TEST_SUITE_P(
    SheetTest, FailedExportTest,
    ::testing::Values(
        TFailedExportCase{"text longer than an Excel cell holds", tfXlsx, String(40000, u'あ'),
                          "2 行 2 列目"},
        TFailedExportCase{"character Shift_JIS lacks", tfCsvShiftJis, u"𠮷野家",
                          "(U+20BB7) が 2 行 2 列目"}),
    ByWhat());

// The platform's number pictures in Excel's words: commas anywhere before the point group
// thousands (in Excel a trailing comma would divide by 1000), literals are quoted, % is text.
struct TPictureCase {
  const char* What;
  String Picture, Excel;
};
class ExcelFormatTest : public ::testing::TestWithParam<TPictureCase> {};

TEST_P(ExcelFormatTest, ShowsWhatTheReportShows) {
  EXPECT_EQ(U8(office::ExcelNumberFormat(GetParam().Picture)), U8(GetParam().Excel))
      << "picture " << U8(GetParam().Picture);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, ExcelFormatTest,
    ::testing::Values(
        TPictureCase{"grouping", u"#,##0", u"#,##0"},
        TPictureCase{"comma at the end groups", u"0,", u"#,0"},
        TPictureCase{"three sections", u"#,##0.00;(#,##0.00);'-'", u"#,##0.00;(#,##0.00);-"},
        TPictureCase{"empty negative section takes the positive", u"0.0;;'zero'", u"0.0;-0.0;\"zero\""},
        TPictureCase{"percent sign is text", u"0.0%", u"0.0\"%\""},
        TPictureCase{"quoted unit", u"#,##0'個'", u"#,##0\"個\""},
        TPictureCase{"exponent", u"0.00E+00", u"0.00E+00"}),
    ByWhat());
