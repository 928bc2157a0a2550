// Monochrome on queues whose driver has a colour-model option: the job asks the driver for
// its gray model as well as print-color-mode, and carries no driver option the user left at
// its default (a default sent along overrides what the queue derives from the job).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/print/Printer.h"
#include "support/CupsFixture.h"

using namespace vx;

namespace {

struct TColorCase {
  const char* Name;
  const char* Queue;
  bool Monochrome;
  const char* ColorModel;  // the model the job must carry; null: none (the driver's default)
};

// Shown by the test listing instead of the case's bytes.
void PrintTo(const TColorCase& c, std::ostream* os) { *os << c.Name; }

class CupsColorTest : public TCupsFixture, public ::testing::WithParamInterface<TColorCase> {
 protected:
  static void SetUpTestSuite() {
    StartServer({{"deskjet", "-m drv:///sample.drv/deskjet.ppd"},
                 {"pdfq", "-m lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd"}});
  }

  // Prints one page on `queue` with the device mode's colour set; the job's id.
  int PrintPage(const String& queue, bool monochrome) {
    Printer().SetPrinter(queue, u"", u"", 0);
    String device, driver, port;
    HGLOBAL h = 0;
    Printer().GetPrinter(device, driver, port, h);
    uint8_t* p = GlobalLock(h);
    TDevModeEdit(p, GlobalSize(h)).SetColor(monochrome ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR);
    EXPECT_EQ(system_->DocumentProperties(device, p, GlobalSize(h), p, GlobalSize(h),
                                          DM_IN_BUFFER | DM_OUT_BUFFER),
              1);
    GlobalUnlock(h);
    Printer().SetTitle(u"colour test");
    Printer().BeginDoc();
    Printer().EndDoc();
    return Printer().LastJobId();
  }
};

TEST_P(CupsColorTest, JobCarriesTheColourModelAndNoDefaults) {
  const TColorCase& c = GetParam();
  const String queue = FromUtf8(c.Queue);
  TDriverCaps caps;
  ASSERT_TRUE(system_->GetDriverCaps(queue, caps));
  const int id = PrintPage(queue, c.Monochrome);
  ASSERT_GT(id, 0);
  ipp_t* job = JobAttributes(id);
  ASSERT_NE(job, nullptr) << cupsLastErrorString();

  ipp_attribute_t* mode = ippFindAttribute(job, "print-color-mode", IPP_TAG_ZERO);
  ASSERT_NE(mode, nullptr);
  EXPECT_STREQ(ippGetString(mode, 0, nullptr), c.Monochrome ? "monochrome" : "color");
  ipp_attribute_t* model = ippFindAttribute(job, "ColorModel", IPP_TAG_ZERO);
  if (c.ColorModel) {
    ASSERT_NE(model, nullptr) << c.Queue << ": the job names no colour model";
    EXPECT_STREQ(ippGetString(model, 0, nullptr), c.ColorModel) << c.Queue;
  } else {
    EXPECT_EQ(model, nullptr) << c.Queue << ": the job names colour model "
                              << ippGetString(model, 0, nullptr);
  }
  for (const TDriverOption& o : caps.Options)
    if (o.Key != "ColorModel")
      EXPECT_EQ(ippFindAttribute(job, o.Key.c_str(), IPP_TAG_ZERO), nullptr)
          << c.Queue << ": option " << o.Key << " was sent at its default " << o.Default;
  ippDelete(job);
}

INSTANTIATE_TEST_SUITE_P(
    Queues, CupsColorTest,
    ::testing::Values(TColorCase{"DeskjetMonochromeIsGray", "deskjet", true, "Gray"},
                      TColorCase{"DeskjetColourKeepsTheDriverDefault", "deskjet", false, nullptr},
                      TColorCase{"GenericPdfMonochromeIsGrayscale", "pdfq", true, "grayscale"},
                      TColorCase{"GenericPdfColourKeepsTheDriverDefault", "pdfq", false, nullptr}),
    [](const ::testing::TestParamInfo<TColorCase>& info) { return std::string(info.param.Name); });

}  // namespace
