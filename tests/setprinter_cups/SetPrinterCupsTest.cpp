// The settings component against a private cupsd with queues of the CUPS sample drivers:
// enumeration, a user paper through the forms database, and a settings-file round trip.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <memory>

#include "components/vxSetPrinter/vxSetPrinter.h"
#include "support/CupsFixture.h"
#include "platform/print/CupsBackend.h"
#include "platform/print/PrintSystem.h"
#include "platform/print/Printer.h"

using namespace vx;

namespace {

// The suite starts one private cupsd with two queues built from the CUPS sample drivers. TempFile
// places files in the print system's temporary directory.
class SetPrinterCupsTest : public TCupsFixture {
 protected:
  static void SetUpTestSuite() {
    StartServer({{"laser", "-m drv:///sample.drv/laserjet.ppd"},
                 {"epson", "-m drv:///sample.drv/epson24.ppd"}});
  }
  String TempFile(const char* name) const { return FromUtf8(ps_->Dir() + "/" + name); }
};

// The queues are listed sorted. "\\server\LASER" selects "laser" because the installed name is
// contained in the request, ignoring case. Non-empty paper and bin lists and a positive resolution
// show that the settings came from the queue's driver.
TEST_F(SetPrinterCupsTest, ListsAndSelectsTheQueues) {
  TvxSetPrinter sp(nullptr);
  EXPECT_EQ(sp.PrinterList()->Items(), (std::vector<String>{u"epson", u"laser"}));
  sp.SetPrinterName(u"\\\\server\\LASER");
  EXPECT_EQ(sp.PrinterName(), u"laser");
  EXPECT_GT(sp.PaperList()->Count(), 0);
  EXPECT_GT(sp.BinList()->Count(), 0);
  EXPECT_GT(sp.XResolution(), 0);
}

TEST_F(SetPrinterCupsTest, SettingsFileRoundTripOnTheSameQueue) {
  const String file = TempFile("epson.prn");
  std::vector<uint8_t> saved;
  {
    TvxSetPrinter sp(nullptr);
    sp.SetPrinterName(u"epson");
    ASSERT_TRUE(sp.SetOrientation(poLandscape));
    const String second = sp.PaperList()->Strings(1);
    ASSERT_TRUE(sp.SetPaperName(second));
    saved = sp.Settings();
    ASSERT_TRUE(sp.SaveToFile(file));
  }
  ResetPrinter();
  TvxSetPrinter loaded(nullptr);
  ASSERT_TRUE(loaded.LoadFromFile(file));
  EXPECT_EQ(loaded.PrinterName(), u"epson");
  EXPECT_EQ(loaded.Settings(), saved);
  EXPECT_EQ(loaded.Orientation(), poLandscape);
}

// The user paper must show up both as the current paper name and in the paper list. Deleting it
// removes it from the list.
TEST_F(SetPrinterCupsTest, UserPaperOnADriverWithCustomSizes) {
  TvxSetPrinter sp(nullptr);
  sp.SetPrinterName(u"epson");
  ASSERT_TRUE(sp.SetUserPaper(u"伝票", 2000, 1000));
  EXPECT_EQ(sp.PaperName(), u"伝票");
  EXPECT_NE(sp.PaperList()->IndexOf(u"伝票"), -1);
  EXPECT_TRUE(sp.DeleteUserPaper(u"伝票"));
  EXPECT_EQ(sp.PaperList()->IndexOf(u"伝票"), -1);
}

}  // namespace
