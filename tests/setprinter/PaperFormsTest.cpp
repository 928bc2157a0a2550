// Paper and source lists in driver order, and user papers registered as forms.
#include "SetPrinterFixture.h"

using namespace vx;

namespace {

std::vector<String> PaperNames(const TDriverCaps& caps) {
  std::vector<String> names;
  for (const TPaper& p : caps.Papers) names.push_back(p.Name);
  return names;
}

TEST_F(SetPrinterTest, PaperAndBinListsKeepDriverOrderOfTheComponentsPrinter) {
  const std::vector<String> p1Papers = PaperNames(Add(u"P1").Caps);
  TMemoryPrinter& p2 = Add(u"P2");
  p2.Caps.Papers.resize(2);
  p2.Caps.Bins = {{DMBIN_MANUAL, u"Z tray", "Manual"}, {DMBIN_UPPER, u"A tray", "Upper"}};
  TvxSetPrinter a(nullptr), b(nullptr);
  a.SetPrinterName(u"P1");
  b.SetPrinterName(u"P2");  // the printer object now carries P2

  EXPECT_EQ(a.PaperList()->Items(), p1Papers);
  EXPECT_EQ(b.BinList()->Items(), (std::vector<String>{u"Z tray", u"A tray"}));
  EXPECT_EQ(b.PaperList()->Count(), 2);
}

TEST_F(SetPrinterTest, UserPaperIsRegisteredSelectedAndDeleted) {
  Add(u"P");
  TvxSetPrinter sp(nullptr);
  sp.SetPrinterName(u"P");

  EXPECT_TRUE(sp.SetUserPaper(u"Voucher", 1000, 1500));
  EXPECT_EQ(sp.PaperName(), u"Voucher");
  EXPECT_NEAR(sp.PaperWidth() * 254.0 / sp.XResolution(), 1000, 1);
  EXPECT_EQ(sp.PaperList()->IndexOf(u"Voucher"), sp.PaperList()->Count() - 1);
  const auto forms = PrintSystem().Forms().Forms();  // a fresh read of the database
  ASSERT_EQ(forms.size(), 1u);
  const TFormInfo& form = forms[0].Form;
  EXPECT_EQ(form.Width, 100000);
  EXPECT_EQ(form.Height, 150000);
  EXPECT_EQ(form.ImageableArea, Rect(0, 0, 100000, 150000));

  // Registering the same name again updates the form.
  EXPECT_TRUE(sp.SetUserPaper(u"Voucher", 1200, 1500));
  EXPECT_EQ(PrintSystem().Forms().Forms().size(), 1u);
  EXPECT_EQ(PrintSystem().Forms().Forms()[0].Form.Width, 120000);

  EXPECT_TRUE(sp.DeleteUserPaper(u"Voucher"));
  EXPECT_TRUE(PrintSystem().Forms().Forms().empty());
  EXPECT_EQ(sp.PaperList()->IndexOf(u"Voucher"), -1);
  EXPECT_FALSE(sp.DeleteUserPaper(u"Voucher"));
}

// In landscape the printer reports the sheet turned, so the request's width is compared with
// the reported height.
TEST_F(SetPrinterTest, UserPaperInLandscapeComparesTheTurnedSheet) {
  Add(u"P");
  TvxSetPrinter sp(nullptr);
  sp.SetPrinterName(u"P");
  ASSERT_TRUE(sp.SetOrientation(poLandscape));
  EXPECT_TRUE(sp.SetUserPaper(u"Slip", 1000, 1600));
  EXPECT_EQ(sp.Orientation(), poLandscape);
  EXPECT_NEAR(sp.PaperHeight() * 254.0 / sp.YResolution(), 1000, 1);
}

// A driver that does not list user forms: the size check alone decides, and the form it
// cannot select is not left selected.
TEST_F(SetPrinterTest, UserPaperOnADriverWithoutFormsDependsOnTheSizeOnly) {
  Add(u"P").Caps.CustomSizes = false;
  TvxSetPrinter sp(nullptr);
  sp.SetPrinterName(u"P");
  EXPECT_FALSE(sp.SetUserPaper(u"Odd", 1000, 1500));
  EXPECT_EQ(sp.PaperNumber(), DMPAPER_A4);
  EXPECT_EQ(sp.PaperName(), sp.PaperList()->Strings(0));
  EXPECT_TRUE(sp.SetUserPaper(u"Like A4", 2100, 2970)) << "the size the printer already uses";
}

}  // namespace
