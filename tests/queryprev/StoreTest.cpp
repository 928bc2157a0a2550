// The stored form of a list report: written, read back into a new report, written again
// byte for byte, and readable as text.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "QueryPrevFixture.h"
#include "platform/core/StreamText.h"
#include "platform/core/Streams.h"

using namespace vx;

namespace {

// A form owning a dataset and a report, as an application's main window does.
class TStoreForm : public TComponent {
 public:
  // Only ownership is needed, so that the writer stores the dataset and the report as children of
  // Form1.
  explicit TStoreForm(TComponent* owner) : TComponent(owner) {}
};

// Sets strings, fonts, a pen, enums and two collection items to non-default values, so that the
// round trip covers each kind of property.
void Customise(TvxQueryPrev& r, TDataSet* ds) {
  r.SetTitle(u"売上一覧");
  r.SetTopMargin(150);
  r.SetLeftMargin(120);
  r.SetCellHeight(60);
  r.SetRowCount(30);
  TPen dotted;
  dotted.SetStyle(psDot);
  dotted.SetColor(clGray);
  dotted.SetWidth(1);
  // The test reads this pen back as CellHorzLine.
  r.SetPen(3, &dotted);
  r.SetTotalCaptionPos(900);
  r.TotalCaptionFont().SetName(u"ＭＳ 明朝");
  r.TotalCaptionFont().SetStyle(TFontStyles{fsBold});
  r.SetTotalPrint(true);
  r.SetTotalCaption(u"合計");
  r.SetTotalPrintType(TypeB);
  // The first column keeps the default HorzSpace and ContValuesPrint, so those properties must be
  // left out of its stored form.
  TvxQueryColumn& a = *r.Columns()->Add();
  a.SetFieldName(u"Company");
  a.SetWidth(400);
  a.SetGrouping(true);
  a.SetGroupSumCaption(u"%s計");
  a.SetTitleCaption(u"会社");
  a.TitleFont().SetHeight(-35);
  TvxQueryColumn& b = *r.Columns()->Add();
  b.SetFieldName(u"Sales");
  b.SetWidth(300);
  b.SetAlignment(taRightJustify);
  b.SetSumPrint(true);
  // Both values differ from the defaults, so they are written out for this column.
  b.SetHorzSpace(10);
  b.SetContValuesPrint(false);
  b.Font().SetColor(clRed);
  r.SetDataSet(ds);  // after the field names: the dataset has no fields to bind to
}

}  // namespace

TEST_F(QueryPrevTest, StoredFormReadsBackEqualAndWritesTheSameBytes) {
  TStoreForm form(nullptr);
  form.SetName(u"Form1");
  // Owned by form and freed with it; the same holds for the report below.
  auto* query = new TMemDataSet(&form);
  query->SetName(u"Query1");
  auto* r = new TvxQueryPrev(&form);
  r->SetName(u"vxQueryPrev1");
  Customise(*r, query);
  const TBytes first = WriteComponentToBytes(form);

  TStoreForm copy(nullptr);
  // The reader does not create Query1. It resolves the stored "DataSet = Query1" by name to this
  // existing dataset, which the check below confirms.
  auto* query2 = new TMemDataSet(&copy);
  query2->SetName(u"Query1");
  ReadComponentFromBytes(first, copy);
  auto* r2 = dynamic_cast<TvxQueryPrev*>(copy.FindComponent(u"vxQueryPrev1"));
  ASSERT_NE(r2, nullptr) << "the reader creates the report by its class name";
  EXPECT_EQ(r2->DataSet(), query2);
  ASSERT_EQ(r2->Columns()->Count(), 2);
  const TvxQueryColumn& b = *r2->Columns()->Items(1);
  EXPECT_EQ(b.FieldName(), u"Sales");
  EXPECT_EQ(b.Width(), 300);
  EXPECT_EQ(b.HorzSpace(), 10);
  EXPECT_FALSE(b.ContValuesPrint());
  EXPECT_EQ(b.Font().Color(), clRed);
  // The font's PixelsPerInch comes back as 254, although Customise never sets it.
  EXPECT_EQ(b.Font().PixelsPerInch(), 254);
  EXPECT_EQ(r2->Columns()->Items(0)->TitleFont().Height(), -35);
  EXPECT_EQ(r2->Columns()->Items(0)->TitleCaption(), u"会社");
  EXPECT_EQ(r2->CellHorzLine().Style(), psDot);
  EXPECT_EQ(r2->CellHorzLine().Color(), clGray);
  EXPECT_EQ(r2->TotalCaptionFont().Name(), u"ＭＳ 明朝");
  EXPECT_EQ(r2->TotalPrintType(), TypeB);
  EXPECT_EQ(r2->TotalCaption(), u"合計");
  EXPECT_EQ(r2->TotalCaptionPos(), 900);
  EXPECT_EQ(r2->CellHeight(), 60);
  EXPECT_EQ(r2->TopMargin(), 150);
  // Writing the copy must yield identical bytes. This holds only if every property was read back
  // and the defaults are omitted in the same way.
  const TBytes second = WriteComponentToBytes(copy);
  EXPECT_EQ(first, second);
}

TEST_F(QueryPrevTest, StoredFormTextListsPropertiesInTheirOrder) {
  TStoreForm form(nullptr);
  form.SetName(u"Form1");
  auto* query = new TMemDataSet(&form);
  query->SetName(u"Query1");
  auto* r = new TvxQueryPrev(&form);
  r->SetName(u"vxQueryPrev1");
  Customise(*r, query);
  const TBytes bytes = WriteComponentToBytes(form);
  const std::string text = ComponentStreamToText(bytes);
  const char* ordered[] = {"object vxQueryPrev1: TvxQueryPrev", "TopMargin = 150",
                           "DataSet = Query1",  "Columns = <",
                           "FieldName = 'Company'", "Grouping = True",
                           "FieldName = 'Sales'", "HorzSpace = 10",
                           "ContValuesPrint = False", "CellHeight = 60",
                           "FrameHorzLine.Width = 4", "CellHorzLine.Style = psDot",
                           "TotalCaptionPos = 900", "TotalCaptionFont.PixelsPerInch = 254",
                           "TotalPrint = True", "TotalPrintType = TypeB"};
  // Each line is searched for from the position of the previous match, so a line found only
  // earlier in the text fails as out of order.
  size_t at = 0;
  for (const char* line : ordered) {
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << "'" << line << "' missing or out of order in:\n" << text;
    at = found;
  }
  // Declared defaults are left out: the first column's HorzSpace 8 and ContValuesPrint True.
  const size_t companyEnd = text.find("end", text.find("FieldName = 'Company'"));
  const std::string company = text.substr(text.find("FieldName = 'Company'"), companyEnd);
  EXPECT_EQ(company.find("HorzSpace"), std::string::npos);
  // The text form converts back to the same bytes.
  EXPECT_EQ(ComponentTextToStream(text), bytes);
}

TEST_F(QueryPrevTest, FormToolShowsTheColumns) {
  // The tool is built next to the test programs (build/tools/vxform).
  const QString tool = QCoreApplication::applicationDirPath() + "/tools/vxform";
  if (!QFile::exists(tool)) GTEST_SKIP() << "vxform is not built: " << tool.toStdString();
  TStoreForm form(nullptr);
  form.SetName(u"Form1");
  auto* query = new TMemDataSet(&form);
  query->SetName(u"Query1");
  auto* r = new TvxQueryPrev(&form);
  r->SetName(u"vxQueryPrev1");
  Customise(*r, query);
  QTemporaryDir dir;
  const QString bin = dir.filePath("form.dfm");
  WriteComponentToFile(form, bin.toStdU16String());
  QProcess p;
  p.start(tool, {"totext", bin});
  // Waits at most 20 seconds. The exit-code check prints the tool's standard error on failure.
  ASSERT_TRUE(p.waitForFinished(20000));
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_TRUE(out.contains("Columns = <")) << out.toStdString();
  EXPECT_TRUE(out.contains("FieldName = 'Sales'")) << out.toStdString();
}
