// The CUPS backend against a private cupsd with queues of the CUPS sample drivers and a raw
// queue that writes the PDF it receives to a file.
#include <gtest/gtest.h>
#include <cups/cups.h>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include "support/CupsFixture.h"
#include "platform/print/CupsBackend.h"
#include "platform/print/Printer.h"

using namespace vx;

namespace {

// Each test reaches the private server through system_, server_ and Printer().
class CupsBackendTest : public TCupsFixture {
 protected:
  // Starts one server for the whole suite, with three queues and "laser" as the default.
  static void SetUpTestSuite() {
    StartServer({{"laser", "-m drv:///sample.drv/laserjet.ppd"},
                 {"epson", "-m drv:///sample.drv/epson24.ppd"},
                 {"pdfq", "-m lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd"}},
                "laser");
  }
};

TEST_F(CupsBackendTest, EnumeratesQueuesAndTheDefault) {
  std::vector<TPrinterEntry> all = system_->EnumPrinters();
  std::vector<String> names;
  for (const auto& e : all) names.push_back(e.Name);
  // The expected names are in alphabetical order, not in the order the queues were created, so the
  // enumeration comes back sorted by name.
  EXPECT_EQ(names, (std::vector<String>{u"epson", u"laser", u"pdfq"}));
  EXPECT_EQ(system_->GetDefaultPrinter(), u"laser");
}

TEST_F(CupsBackendTest, PpdCapabilitiesMapOntoDeviceModeNumbers) {
  std::vector<String> names;
  std::vector<uint16_t> numbers;
  // Returns the number of paper names; the next call fills the paper numbers in the same order.
  int n = system_->DeviceCapabilities(u"laser", u"", DC_PAPERNAMES, &names);
  ASSERT_GT(n, 3);
  system_->DeviceCapabilities(u"laser", u"", DC_PAPERS, nullptr, &numbers);
  ASSERT_EQ(names.size(), numbers.size());
  // Finds a name and returns the paper number at the same index, or -1 when the name is absent.
  auto numberOf = [&](const String& name) {
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : int(numbers[size_t(it - names.begin())]);
  };
  // The PPD's paper names map onto the standard DMPAPER numbers: A4 is 9, Letter is 1, Legal is 5.
  EXPECT_EQ(numberOf(u"A4"), 9);
  EXPECT_EQ(numberOf(u"US Letter"), 1);
  EXPECT_EQ(numberOf(u"US Legal"), 5);
  for (uint16_t num : numbers) EXPECT_TRUE(num < 256 || num >= 257) << num;

  TDriverCaps caps;
  ASSERT_TRUE(system_->GetDriverCaps(u"laser", caps));
  ASSERT_FALSE(caps.Resolutions.empty());
  // The PPD's default resolution must come before any other.
  EXPECT_EQ(caps.Resolutions.front().X, 300) << "the PPD's default resolution comes first";

  std::vector<String> bins;
  std::vector<uint16_t> binNumbers;
  system_->DeviceCapabilities(u"laser", u"", DC_BINNAMES, &bins);
  system_->DeviceCapabilities(u"laser", u"", DC_BINS, nullptr, &binNumbers);
  ASSERT_FALSE(binNumbers.empty());
  // Among the bin numbers, DMBIN_AUTO must always be present.
  EXPECT_NE(std::find(binNumbers.begin(), binNumbers.end(), DMBIN_AUTO), binNumbers.end());
  // Each bin name must be at most 24 characters long.
  for (const auto& b : bins) EXPECT_LE(b.size(), 24u);

  // The dot-matrix driver has resolutions of its own.
  ASSERT_TRUE(system_->GetDriverCaps(u"epson", caps));
  EXPECT_GE(caps.Resolutions.size(), 2u);
}

TEST_F(CupsBackendTest, JobArrivesAsPdfWithTitleAndOptions) {
  // Index 2 is pdfq, because the queues are listed in sorted order.
  Printer().SetPrinterIndex(2);  // pdfq: passes PDF through to a file
  String d, dr, port;
  HGLOBAL h = 0;
  Printer().GetPrinter(d, dr, port, h);
  ASSERT_EQ(d, u"pdfq");
  // TDevModeEdit edits the locked device mode in place.
  uint8_t* p = GlobalLock(h);
  TDevModeEdit e(p, GlobalSize(h));
  e.SetPaperSize(DMPAPER_A4);
  e.SetCopies(3);
  // The same buffer is passed as both input and output, so the driver validates the edited mode
  // and writes it back in place.
  system_->DocumentProperties(d, p, GlobalSize(h), p, GlobalSize(h), DM_IN_BUFFER | DM_OUT_BUFFER);
  EXPECT_EQ(TDevModeView(p, GlobalSize(h)).PaperSize(), DMPAPER_A4);
  // The handle is unlocked before SetPrinter takes it.
  GlobalUnlock(h);
  Printer().SetPrinter(d, dr, port, h);

  Printer().SetTitle(u"月次報告");
  Printer().BeginDoc();
  Printer().NewPage();
  Printer().EndDoc();
  int id = Printer().LastJobId();
  ASSERT_GT(id, 0);

  // Wait for the job to finish and the queue to write its file.
  std::string out = server_->OutFile("pdfq");
  cups_job_t* jobs = nullptr;
  bool done = false;
  // Polls the completed jobs up to 100 times, 100 ms apart, which gives the job about 10 seconds.
  for (int i = 0; i < 100 && !done; ++i) {
    int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "pdfq", 0, CUPS_WHICHJOBS_COMPLETED);
    for (int j = 0; j < n; ++j)
      if (jobs[j].id == id) {
        done = true;
        EXPECT_STREQ(jobs[j].title, "月次報告");
      }
    // The job list is freed on every pass, because each call returns a newly allocated one.
    cupsFreeJobs(n, jobs);
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(done) << server_->ErrorLog();
  ASSERT_TRUE(std::filesystem::exists(out)) << server_->ErrorLog();

  const std::string info = PdfInfo(out);
  // Two pages, three copies: the queue's filter made the copies the job asked for.
  EXPECT_NE(info.find("Pages:           6"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       595 x 842 pts (A4)"), std::string::npos) << info;

  // The options of the device mode went with the job.
  ipp_t* resp = JobAttributes(id);
  ASSERT_NE(resp, nullptr);
  ipp_attribute_t* copies = ippFindAttribute(resp, "copies", IPP_TAG_INTEGER);
  ASSERT_NE(copies, nullptr);
  EXPECT_EQ(ippGetInteger(copies, 0), 3);
  // IPP_TAG_ZERO matches the attribute whatever its value tag is.
  ipp_attribute_t* media = ippFindAttribute(resp, "media", IPP_TAG_ZERO);
  ASSERT_NE(media, nullptr);
  EXPECT_STREQ(ippGetString(media, 0, nullptr), "A4");
  ippDelete(resp);
}

TEST_F(CupsBackendTest, UserFormBecomesACustomMediaSize) {
  TFormInfo form;
  form.Name = u"伝票";
  // The sizes are in thousandths of a millimetre: 200000 becomes 200 mm in the expected
  // "Custom.200x100mm".
  form.Width = 200000;
  form.Height = 100000;
  form.ImageableArea = {0, 0, form.Width, form.Height};
  ASSERT_TRUE(system_->AddForm(u"epson", form));
  TDriverCaps caps;
  ASSERT_TRUE(system_->GetDriverCaps(u"epson", caps));
  ASSERT_TRUE(caps.CustomSizes) << "the dot-matrix driver prints custom sizes";
  std::vector<uint8_t> dm;
  ASSERT_EQ(system_->DocumentProperties(u"epson", &dm, nullptr, DM_OUT_BUFFER), 1);
  // kFirstNumber is the paper number the forms database gives its first user form.
  TDevModeEdit(dm).SetPaperSize(TFormsDatabase::kFirstNumber);
  ASSERT_EQ(system_->DocumentProperties(u"epson", &dm, &dm, DM_IN_BUFFER | DM_OUT_BUFFER), 1);
  EXPECT_EQ(TDevModeView(dm).PaperSize(), TFormsDatabase::kFirstNumber);
  // ResolveDevMode turns the paper number back into the form, and JobOptions turns the form into
  // the custom media option.
  auto options = TCupsBackend::JobOptions(caps, ResolveDevMode(caps, dm.data(), dm.size()));
  EXPECT_NE(std::find(options.begin(), options.end(), std::pair<std::string, std::string>{"media", "Custom.200x100mm"}),
            options.end());
}

}  // namespace
