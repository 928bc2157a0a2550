// Quorvik's report on the sample database: a page per company, stamps and the list start on
// page 1 only, footers naming the page's company, tinted total rows and page numbers with the
// final count on screen and on paper.
#include <cmath>

#include "DemoFixture.h"
#include "QuorvikUnit.h"
#include "platform/data/Query.h"

using namespace vx;

class QuorvikTest : public DemoTest {
 protected:
  QuorvikTest() {
    form = std::make_unique<QuorvikUnit::TForm1>(nullptr);
    r = form->vxQueryPrev1;
    RecordCells(*r);
    auto own = r->OnFooter;
    r->OnFooter = [this, own](TObject* s, Integer page, Integer y) {
      footers[page] = r->DataSet()->FieldByName(u"Company")->AsString();
      own(s, page, y);
    };
  }
  ~QuorvikTest() override { form.reset(); }

  std::unique_ptr<QuorvikUnit::TForm1> form;
  TvxQueryPrev* r = nullptr;
  std::map<int, String> footers;
};

TEST_F(QuorvikTest, ButtonRunsTheReportWithItsTitleAndOnePagePerCompany) {
  form->Button1->Click();
  EXPECT_EQ(r->Title(), u"Queryの印刷例");
  const auto companies = CustomersUpTo(1351);
  ASSERT_GE(companies.size(), 8u) << "the sample data has a dozen customers at or below 1351";
  EXPECT_GE(r->PageCount(), static_cast<int>(companies.size()));
  EXPECT_EQ(static_cast<int>(footers.size()), r->PageCount()) << "every page has its footer";

  // Pages follow the companies in number order; no page holds rows of two companies and the
  // footer names the company of the page's rows.
  std::map<std::string, std::string> companyOf;
  for (const auto& c : companies) companyOf[std::to_string(c.CustNo)] = c.Company;
  size_t customerCells = 0;
  for (const TCellSeen& c : CellsWhere(true)) {
    if (c.Row == 0 || r->Columns()->Items(c.Col)->FieldName() != u"CustNo") continue;
    ++customerCells;
    EXPECT_EQ(companyOf[ToUtf8(c.Text)], ToUtf8(footers[c.Page]))
        << "customer " << ToUtf8(c.Text) << " on page " << c.Page << " under its footer";
  }
  EXPECT_GT(customerCells, companies.size()) << "CustNo cells of the data rows were seen";
  std::vector<String> order;
  for (const auto& [page, company] : footers)
    if (order.empty() || order.back() != company) order.push_back(company);
  ASSERT_EQ(order.size(), companies.size()) << "each company's pages come together";
  for (size_t i = 0; i < companies.size(); ++i)
    EXPECT_EQ(ToUtf8(order[i]), companies[i].Company) << "company " << i;

  // Data rows: one per item bought by those customers.
  int items = 0;
  for (const auto& c : companies) items += ItemsOf(c.CustNo);
  EXPECT_EQ(Rows(CellsWhere(true)).size(), items + Rows(CellsWhere(true, 0)).size())
      << "data rows besides the title rows";
}

TEST_F(QuorvikTest, StampBoxAndListStartAt480OnPageOneOnly) {
  form->Button1->Click();
  ASSERT_GE(r->PageCount(), 2);
  const int L = r->LeftMargin();
  const TMetafile& first = *r->Pages()[0];
  const TMetafile& second = *r->Pages()[1];
  EXPECT_TRUE(HasLine(first, L, L + 600, 220, 220)) << "the line under the stamp titles";
  for (int k = 1; k <= 3; ++k)
    EXPECT_TRUE(HasLine(first, L + 150 * k, L + 150 * k, 180, 370)) << "divider " << k;
  EXPECT_FALSE(HasLine(second, L, L + 600, 220, 220)) << "stamps on page 1 only";
  // The title row starts the list: at 480 on page 1, at the top margin afterwards.
  const auto titles = CellsWhere(true, 0);
  ASSERT_FALSE(titles.empty());
  for (const TCellSeen& c : titles)
    EXPECT_EQ(c.Rect.Top, c.Page == 1 ? 480 : r->TopMargin()) << "title row on page " << c.Page;
}

TEST_F(QuorvikTest, TotalRowsAreTintedByLevelAndDataRowsAreNot) {
  form->Button1->Click();
  const std::map<Integer, TColor> tint = {{0, 0xE1FFEE}, {1, 0xFFE8E8}, {2, 0xFFF4DF}};
  std::map<TColor, int> fills;
  for (const auto& page : r->Pages())
    for (const TFill& f : Fills(*page)) ++fills[f.Color];
  // Each total cell is filled once in its level's colour.
  for (const auto& [level, colour] : tint)
    EXPECT_EQ(fills[colour], static_cast<int>(CellsWhere(false, level).size())) << "level " << level;
  const auto companies = CustomersUpTo(1351);
  EXPECT_EQ(Rows(CellsWhere(false, 1)).size(), companies.size()) << "a company subtotal each";
  EXPECT_EQ(Rows(CellsWhere(false, 2)).size(), 1u) << "one grand total";
  size_t parts = 0;  // one part subtotal per part a customer bought, however often
  for (const auto& c : companies) parts += PartsOf(c.CustNo).size();
  EXPECT_EQ(Rows(CellsWhere(false, 0)).size(), parts);
}

// The subtotals of every part and every company, and the grand total, equal what the
// database itself sums over the same lines; parts ordered several times are among them.
TEST_F(QuorvikTest, TotalsEqualTheSumsOfTheDatabase) {
  form->Button1->Click();
  // Total rows in report order: level, Qty text, Sales text.
  struct TTotal {
    Integer Level;
    std::string Qty, Sales;
  };
  std::map<std::pair<int, Integer>, TTotal> byPlace;
  for (const TCellSeen& c : CellsWhere(false)) {
    TTotal& t = byPlace[{c.Page, c.Rect.Top}];
    t.Level = c.Row;
    const String field = r->Columns()->Items(c.Col)->FieldName();
    if (field == u"Qty") t.Qty = ToUtf8(c.Text);
    if (field == u"Sales") t.Sales = ToUtf8(c.Text);
  }
  std::vector<TTotal> printed[3];
  for (const auto& [at, t] : byPlace) {
    ASSERT_TRUE(t.Level >= 0 && t.Level <= 2) << "total row of level " << t.Level << " on page " << at.first;
    printed[t.Level].push_back(t);
  }
  // The same sums from the database, grouped as the report groups its lines.
  const std::string from =
      " FROM \"Items.db\" T1, \"Orders.db\" T2, \"Parts.db\" T3, \"Customer.db\" T4"
      " WHERE (T2.OrderNo = T1.OrderNo) AND (T3.PartNo = T1.PartNo) AND (T4.CustNo = T2.CustNo) AND"
      " (T4.CustNo<=1351)";
  const std::string sums = "SUM(T1.Qty) AS q, SUM(T1.Qty*T3.Cost) AS s, COUNT(*) AS n";
  const std::string queries[3] = {
      "SELECT T2.CustNo, T3.Description, " + sums + from +
          " GROUP BY T2.CustNo, T3.Description ORDER BY T2.CustNo, T3.Description",
      "SELECT T2.CustNo, " + sums + from + " GROUP BY T2.CustNo ORDER BY T2.CustNo",
      "SELECT " + sums + from};
  int severalLines = 0;
  for (int level = 0; level < 3; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    TQuery q(nullptr);
    q.SetDatabaseName(u"DRABBET");
    q.SQL()->SetText(FromUtf8(queries[level]));
    q.Open();
    size_t k = 0;
    for (; !q.Eof(); q.Next(), ++k) {
      ASSERT_LT(k, printed[level].size()) << "fewer total rows printed than groups in the database";
      const std::string where = "total row " + std::to_string(k + 1) +
                                (level == 0 ? " (customer " + ToUtf8(q.FieldByName(u"CustNo")->AsString()) +
                                                  ", " + ToUtf8(q.FieldByName(u"Description")->AsString()) + ")"
                                            : std::string());
      EXPECT_EQ(printed[level][k].Qty, std::to_string(q.FieldByName(u"q")->AsInteger())) << "Qty of " << where;
      EXPECT_EQ(printed[level][k].Sales, Yen(std::llround(q.FieldByName(u"s")->AsFloat())))
          << "Sales of " << where;
      if (level == 0 && q.FieldByName(u"n")->AsInteger() > 1) ++severalLines;
    }
    EXPECT_EQ(k, printed[level].size()) << "groups in the database and total rows printed";
  }
  EXPECT_GE(severalLines, 12) << "part subtotals over several lines";
}

TEST_F(QuorvikTest, PageNumbersUseTheFinalCountOnScreenAndOnPaper) {
  form->Button1->Click();
  const int pages = r->PageCount();
  const std::vector<std::string> screen = PdfPages(ComposedPdf(*r));
  ASSERT_EQ(static_cast<int>(screen.size()), pages);
  for (int p = 1; p <= pages; ++p)
    EXPECT_NE(screen[p - 1].find(std::to_string(p) + "/" + std::to_string(pages)), std::string::npos)
        << "composed page " << p;
  r->Print();
  ASSERT_EQ(backend_->Jobs.size(), 1u);
  const std::vector<std::string> paper =
      PdfPages(QByteArray::fromStdString(std::string(backend_->Jobs[0].Job.PdfData.begin(),
                                                     backend_->Jobs[0].Job.PdfData.end())));
  ASSERT_EQ(static_cast<int>(paper.size()), pages);
  for (int p = 1; p <= pages; ++p) {
    EXPECT_NE(paper[p - 1].find(std::to_string(p) + "/" + std::to_string(pages)), std::string::npos)
        << "printed page " << p;
    EXPECT_NE(paper[p - 1].find(ToUtf8(footers[p])), std::string::npos) << "company on printed page " << p;
    EXPECT_NE(paper[p - 1].find("印刷日付"), std::string::npos) << "date line on printed page " << p;
  }
}
