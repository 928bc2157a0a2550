// Tessivar, Drabbet and Munzel on the sample database, the stored settings each form reads,
// and the same reports from a private PostgreSQL server.
#include <QDialog>
#include <QRadioButton>

#include "DemoFixture.h"
#include "DrabbetUnit.h"
#include "MunzelUnit.h"
#include "QuorvikUnit.h"
#include "TessivarUnit.h"
#include "support/PgServer.h"

using namespace vx;

namespace {

// Finds the text runs of a page by their glyphs: the characters given are looked up in each
// run's font, so the page's own texts read back without a PDF.
struct TRun {
  String Text;
  QPointF Origin;
};

std::vector<TRun> Runs(const std::vector<TPaintOp>& ops, const QString& alphabet) {
  std::vector<TRun> out;
  for (const TPaintOp& op : ops) {
    const auto* g = std::get_if<TGlyphOp>(&op.body);
    if (!g) continue;
    const QRawFont font = g->run.rawFont();
    const QList<quint32> ids = font.glyphIndexesForString(alphabet);
    std::map<quint32, char16_t> back;
    for (qsizetype i = 0; i < ids.size(); ++i)
      if (!back.count(ids[i])) back[ids[i]] = alphabet[i].unicode();
    TRun r;
    for (quint32 id : g->run.glyphIndexes()) r.Text += back.count(id) ? back[id] : u'?';
    r.Origin = op.xf.map(g->run.positions().value(0));
    out.push_back(r);
  }
  return out;
}

}  // namespace

TEST_F(DemoTest, TessivarPaintsTitlesGreyCompaniesGreenAndWritesZipAboveAddress) {
  TessivarUnit::TForm1 form(nullptr);
  TvxQueryPrev& r = *form.vxQueryPrev1;
  RecordCells(r);
  form.Button1->Click();
  EXPECT_EQ(r.Title(), u"セルに２つの項目値を印刷");
  EXPECT_FALSE(form.Query1->Active()) << "the report opened the closed query and closed it again";
  ASSERT_GE(r.PageCount(), 3) << "120 customers at 33 a page";

  // Grey title band across the whole title row of every page, green Company cells.
  int grey = 0, green = 0;
  for (const auto& page : r.Pages())
    for (const TFill& f : Fills(*page)) {
      if (f.Color == 0xE6E6E6) ++grey;
      if (f.Color == 0xE1FFEE) ++green;
    }
  EXPECT_EQ(grey, 4 * r.PageCount()) << "four title cells a page";
  EXPECT_EQ(green, static_cast<int>(data_.Customers.size())) << "one Company cell per customer";
  // Title captions stay; Addr1 data cells give their text up to the two lines the handler
  // writes; Addr2 is selected but never printed.
  std::set<String> titles;
  for (const TCellSeen& c : CellsWhere(true, 0)) titles.insert(c.Text);
  EXPECT_EQ(titles, (std::set<String>{u"CustNo", u"Company", u"Addr1", u"Phone"}));
  for (const TCellSeen& c : CellsWhere(true)) {
    if (c.Row > 0 && c.Col == 2) {
      EXPECT_TRUE(c.Text.empty()) << "Addr1 cell on page " << c.Page;
    }
  }

  // The first data row's Addr1 cell: "〒 " + the postal code on the upper half, the address
  // on the lower half, both inset 20 from the cell's left edge.
  const sampledb::TCustomer& first = data_.Customers.front();
  TCellSeen cell{};
  for (const TCellSeen& c : CellsWhere(true))
    if (c.Page == 1 && c.Row > 0 && c.Col == 2) { cell = c; break; }
  ASSERT_GT(cell.Rect.Bottom, cell.Rect.Top);
  const QString alphabet = QString::fromStdString("〒 -0123456789" + first.Addr1);
  const std::vector<TRun> runs = Runs(Ops(*r.Pages()[0]), alphabet);
  const String zip = u"〒 " + FromUtf8(first.Zip), addr = FromUtf8(first.Addr1);
  const Integer mid = (cell.Rect.Top + cell.Rect.Bottom) / 2;
  bool zipSeen = false, addrSeen = false;
  for (const TRun& run : runs) {
    if (run.Text == zip) {
      zipSeen = true;
      EXPECT_NEAR(run.Origin.x(), cell.Rect.Left + 20, 1.0);
      EXPECT_GT(run.Origin.y(), cell.Rect.Top);
      EXPECT_LE(run.Origin.y(), mid) << "postal code on the upper half";
    }
    if (run.Text == addr) {
      addrSeen = true;
      EXPECT_NEAR(run.Origin.x(), cell.Rect.Left + 20, 1.0);
      EXPECT_GT(run.Origin.y(), mid) << "address on the lower half";
      EXPECT_LE(run.Origin.y(), cell.Rect.Bottom);
    }
  }
  EXPECT_TRUE(zipSeen) << "\"" << ToUtf8(zip) << "\" on page 1";
  EXPECT_TRUE(addrSeen) << "\"" << first.Addr1 << "\" on page 1";
}

// Drabbet's seven columns on A4: the four that fit between the margins in portrait, all
// seven after the setup dialog chose landscape; tens of pages and no totals either way.
struct TDrabbetCase {
  const char* Name;
  const char* Orientation;  // radio button the user picks; nullptr cancels the dialog
  Integer Columns;
};

class DrabbetTest : public DemoTest, public ::testing::WithParamInterface<TDrabbetCase> {};

TEST_P(DrabbetTest, SetupDialogBeforeEveryPreviewDecidesTheColumnsThatFit) {
  const TDrabbetCase& c = GetParam();
  int dialogs = 0;
  handler_.DialogResult = c.Orientation ? 1 : 0;
  handler_.OnDialog = [&](QDialog& d) {
    ++dialogs;
    auto* b = c.Orientation ? d.findChild<QRadioButton*>(c.Orientation) : nullptr;
    if (b) b->setChecked(true);
  };
  DrabbetUnit::TForm1 form(nullptr);
  TvxQueryPrev& r = *form.vxQueryPrev1;
  EXPECT_TRUE(form.Query1->Active()) << "the stored form opens the query";
  RecordCells(r);
  form.Button1->Click();
  EXPECT_EQ(dialogs, 1) << "the setup dialog opens before the preview";
  EXPECT_EQ(r.Title(), u"印刷プレビュー[Lumirex]");
  EXPECT_EQ(r.PrintColCount(), c.Columns);
  std::set<Integer> cols;
  for (const TCellSeen& cell : cells_) cols.insert(cell.Col);
  EXPECT_EQ(static_cast<Integer>(cols.size()), c.Columns) << "cells drawn only in the columns that fit";
  EXPECT_TRUE(CellsWhere(false).empty()) << "no total rows";
  // One data row per item, 37 a page below the title row.
  EXPECT_EQ(Rows(CellsWhere(true)).size() - Rows(CellsWhere(true, 0)).size(), data_.Items.size());
  EXPECT_GE(r.PageCount(), 20);
  form.Button1->Click();
  EXPECT_EQ(dialogs, 2) << "and again before the next preview";
}

INSTANTIATE_TEST_SUITE_P(
    Orientations, DrabbetTest,
    ::testing::Values(TDrabbetCase{"portrait_keeps_four_columns", "portrait", 4},
                      TDrabbetCase{"landscape_fits_all_seven", "landscape", 7},
                      TDrabbetCase{"cancelled_dialog_previews_in_portrait", nullptr, 4}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DemoTest, MunzelSubtotalsQtyAndSalesPerCompanyAndOnceInAll) {
  MunzelUnit::TForm1 form(nullptr);
  TvxQueryPrev& r = *form.vxQueryPrev1;
  RecordCells(r);
  form.Button1->Click();
  EXPECT_EQ(r.Title(), u"Queryの印刷例");
  const auto companies = CustomersUpTo(1351);
  EXPECT_EQ(Rows(CellsWhere(false, 0)).size(), companies.size()) << "one subtotal row per company";
  EXPECT_EQ(Rows(CellsWhere(false, 1)).size(), 1u) << "one grand total";
  // The grand total's Qty is the sum of the customers' quantities.
  int qty = 0;
  std::set<int> orders;
  for (const auto& o : data_.Orders)
    if (o.CustNo <= 1351) orders.insert(o.OrderNo);
  for (const auto& i : data_.Items)
    if (orders.count(i.OrderNo)) qty += i.Qty;
  bool found = false;
  for (const TCellSeen& c : CellsWhere(false, 1))
    if (r.Columns()->Items(c.Col)->FieldName() == u"Qty") {
      found = true;
      EXPECT_EQ(ToUtf8(c.Text), std::to_string(qty));
    }
  EXPECT_TRUE(found) << "the grand total shows Qty";
  // Money: every data row's Cost is a part's cost in yen and its Sales is Qty times that;
  // the grand total of Sales is the sum over the customers' items, in yen.
  std::map<std::string, int64_t> costOf;
  std::map<int, int64_t> costOfPart;
  for (const auto& part : data_.Parts) {
    costOf[Yen(part.Cost)] = part.Cost;
    costOfPart[part.PartNo] = part.Cost;
  }
  std::map<std::pair<int, Integer>, std::map<String, String>> rows;
  for (const TCellSeen& c : CellsWhere(true))
    if (c.Row > 0) rows[{c.Page, c.Rect.Top}][r.Columns()->Items(c.Col)->FieldName()] = c.Text;
  for (auto& [at, row] : rows) {
    const std::string cost = ToUtf8(row[u"Cost"]);
    ASSERT_TRUE(costOf.count(cost)) << "Cost \"" << cost << "\" on page " << at.first << " at " << at.second
                                    << " is no part's cost in yen";
    EXPECT_EQ(ToUtf8(row[u"Sales"]), Yen(std::stoll(ToUtf8(row[u"Qty"])) * costOf[cost]))
        << "Sales on page " << at.first << " at " << at.second;
  }
  int64_t sales = 0;
  for (const auto& i : data_.Items)
    if (orders.count(i.OrderNo)) sales += i.Qty * costOfPart[i.PartNo];
  found = false;
  for (const TCellSeen& c : CellsWhere(false, 1))
    if (r.Columns()->Items(c.Col)->FieldName() == u"Sales") {
      found = true;
      EXPECT_EQ(ToUtf8(c.Text), Yen(sales)) << "grand total of Sales";
    }
  EXPECT_TRUE(found) << "the grand total shows Sales";
  // Captions, as the pages read in a PDF: each company's subtotal and the grand total.
  std::string text;
  for (const std::string& page : PdfPages(ComposedPdf(r))) text += page;
  for (const auto& c : companies)
    EXPECT_NE(text.find(c.Company + "計"), std::string::npos) << c.Company << "計";
  EXPECT_NE(text.find("総計"), std::string::npos) << "the grand total row is captioned 総計";
}

// Money columns hold the widest texts of the reports ("¥1,096,230" in a 19 mm column,
// "¥9,660" in Drabbet's 13 mm Cost column); none of them may lose a character to its cell,
// the grand totals included. A right-aligned text too wide for its cell starts left of the
// cell's clip.
TEST_F(DemoTest, MoneyTextsFitTheirCells) {
  auto check = [&](const char* program, TvxQueryPrev& r, size_t columns) {
    std::map<Integer, std::pair<Integer, Integer>> money;  // column -> its left and right edge
    for (const TCellSeen& c : CellsWhere(true, 0)) {
      const String field = r.Columns()->Items(c.Col)->FieldName();
      if (field == u"ListPrice" || field == u"Cost" || field == u"Sales") money[c.Col] = {c.Rect.Left, c.Rect.Right};
    }
    ASSERT_EQ(money.size(), columns) << program << ": money columns printed";
    int texts = 0;
    for (size_t p = 0; p < r.Pages().size(); ++p)
      for (const TPaintOp* op : OpsOf<TGlyphOp>(*r.Pages()[p])) {
        const QPointF at = op->xf.map(std::get<TGlyphOp>(op->body).run.positions().value(0));
        for (const auto& [col, edges] : money) {
          // In the column, or clipped to it (a text too wide starts left of it).
          const bool clippedHere = op->clip && std::abs(op->clip->left() - edges.first) < 1 &&
                                   op->clip->right() <= edges.second;
          if (!clippedHere && (at.x() + 1 < edges.first || at.x() >= edges.second)) continue;
          ++texts;
          EXPECT_FALSE(op->clip && at.x() < op->clip->left())
              << program << ": the money text at y " << at.y() << " on page " << p + 1 << " starts at x "
              << at.x() << ", left of its cell's clip at " << op->clip->left();
        }
      }
    EXPECT_GT(texts, static_cast<int>(columns * r.Pages().size())) << program << ": money texts were found";
    cells_.clear();
  };
  {
    MunzelUnit::TForm1 form(nullptr);
    RecordCells(*form.vxQueryPrev1);
    form.Button1->Click();
    check("Munzel", *form.vxQueryPrev1, 2);
  }
  {
    QuorvikUnit::TForm1 form(nullptr);
    RecordCells(*form.vxQueryPrev1);
    form.Button1->Click();
    check("Quorvik", *form.vxQueryPrev1, 2);
  }
  {
    handler_.DialogResult = 1;
    handler_.OnDialog = [](QDialog& d) {
      if (auto* b = d.findChild<QRadioButton*>("landscape")) b->setChecked(true);
    };
    DrabbetUnit::TForm1 form(nullptr);
    RecordCells(*form.vxQueryPrev1);
    form.Button1->Click();
    check("Drabbet in landscape", *form.vxQueryPrev1, 3);
  }
}

// Each program's stored settings as the form reads them.
TEST_F(DemoTest, FormsReadTheirStoredSettings) {
  QuorvikUnit::TForm1 q(nullptr);
  TessivarUnit::TForm1 t(nullptr);
  DrabbetUnit::TForm1 d(nullptr);
  MunzelUnit::TForm1 m(nullptr);
  struct TExpect {
    TMainForm* Form;
    TvxQueryPrev* Report;
    TButton* Button;
    Integer Left, Top, Right, Bottom, Header, Footer, Cell, Rows, Columns, ButtonLeft, ButtonTop;
    bool Total;
  };
  const TExpect cases[] = {
      {&q, q.vxQueryPrev1, q.Button1, 180, 200, 180, 200, 130, 200, 64, 40, 6, 8, 6, true},
      {&t, t.vxQueryPrev1, t.Button1, 250, 200, 46, 200, 0, 0, 75, 34, 4, 7, 6, false},
      {&d, d.vxQueryPrev1, d.Button1, 220, 150, 80, 150, 0, 0, 70, 38, 7, 8, 5, false},
      {&m, m.vxQueryPrev1, m.Button1, 200, 200, 180, 200, 0, 0, 55, 46, 7, 7, 4, true},
  };
  for (const TExpect& e : cases) {
    SCOPED_TRACE(ToUtf8(e.Report->Columns()->Items(e.Report->Columns()->Count() - 1)->FieldName()) +
                 " report, left margin " + std::to_string(e.Left));
    EXPECT_EQ(e.Form->Caption(), u"Form1");
    EXPECT_EQ(e.Form->ClientWidth(), 334);
    EXPECT_EQ(e.Form->ClientHeight(), 112);
    EXPECT_EQ(e.Button->Caption(), u"Button1");
    EXPECT_EQ(e.Button->Left(), e.ButtonLeft);
    EXPECT_EQ(e.Button->Top(), e.ButtonTop);
    EXPECT_EQ(e.Report->LeftMargin(), e.Left);
    EXPECT_EQ(e.Report->TopMargin(), e.Top);
    EXPECT_EQ(e.Report->RightMargin(), e.Right);
    EXPECT_EQ(e.Report->BottomMargin(), e.Bottom);
    EXPECT_EQ(e.Report->HeaderMargin(), e.Header);
    EXPECT_EQ(e.Report->FooterMargin(), e.Footer);
    EXPECT_EQ(e.Report->CellHeight(), e.Cell);
    EXPECT_EQ(e.Report->RowCount(), e.Rows);
    EXPECT_EQ(e.Report->Columns()->Count(), e.Columns);
    EXPECT_EQ(e.Report->TotalPrint(), e.Total);
    EXPECT_EQ(e.Report->Title(), u"印刷プレビュー[Lumirex]");
    EXPECT_EQ(e.Report->TotalCaption(), u"総計");
    EXPECT_EQ(e.Report->vxSetPrinter()->Name(), u"Default");
    EXPECT_EQ(e.Report->vxSetPrinter()->Owner(), e.Report) << "the report's own printer settings";
    EXPECT_NE(e.Report->DataSet(), nullptr);
  }
}

// The same four reports from PostgreSQL, loaded by the same generator, equal those from
// SQLite cell by cell.
TEST_F(DemoTest, PostgresGivesTheSameReportsAsSqlite) {
  if (TPgServer::BinDir().empty()) GTEST_SKIP() << "PostgreSQL server binaries are not installed";
  TPgServer server;
  ASSERT_TRUE(server.Start()) << "the private PostgreSQL did not start: " << server.Error();
  auto runAll = [&] {
    std::vector<std::pair<int, std::vector<TCellSeen>>> out;
    auto one = [&](auto& form) {
      cells_.clear();
      RecordCells(*form.vxQueryPrev1);
      form.Button1->Click();
      out.emplace_back(form.vxQueryPrev1->PageCount(), cells_);
    };
    { QuorvikUnit::TForm1 f(nullptr); one(f); }
    { TessivarUnit::TForm1 f(nullptr); one(f); }
    { DrabbetUnit::TForm1 f(nullptr); one(f); }
    { MunzelUnit::TForm1 f(nullptr); one(f); }
    return out;
  };
  const auto lite = runAll();
  TAliasParams p;
  p.Driver = u"QPSQL";
  p.Host = FromUtf8(server.SocketDir());
  p.User = FromUtf8(server.User());
  p.Database = FromUtf8(server.Database());
  TDatabaseAliases::Register(u"DRABBET", p);
  sampledb::Load(u"DRABBET", sampledb::Generate());
  const auto pg = runAll();
  TDatabaseAliases::Unregister(u"DRABBET");
  TDatabaseAliases::CloseConnections();
  const char* names[] = {"Quorvik", "Tessivar", "Drabbet", "Munzel"};
  ASSERT_EQ(pg.size(), lite.size());
  for (size_t i = 0; i < pg.size(); ++i) {
    EXPECT_EQ(pg[i].first, lite[i].first) << names[i] << " page count";
    ASSERT_EQ(pg[i].second.size(), lite[i].second.size()) << names[i] << " cell count";
    for (size_t k = 0; k < pg[i].second.size(); ++k)
      if (!(pg[i].second[k] == lite[i].second[k])) {
        ADD_FAILURE() << names[i] << ": cell " << k << " on page " << lite[i].second[k].Page << " is \""
                      << ToUtf8(pg[i].second[k].Text) << "\" from PostgreSQL, \""
                      << ToUtf8(lite[i].second[k].Text) << "\" from SQLite";
        break;
      }
  }
}
