// The preview engine printing to a private cupsd: a print cancelled from its progress event at
// page 3 of 10 leaves no job on the server at all (not even a cancelled one), and the next
// print of the same pages arrives whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "components/vxPrev/vxPrev.h"
#include "platform/print/Printer.h"
#include "support/CupsFixture.h"

using namespace vx;

namespace {

constexpr char kQueue[] = "pdfq";

class TTenPages : public TCustomvxPrev {
 public:
  using TCustomvxPrev::TCustomvxPrev;
  bool DrawReport() override {
    BeginReport();
    for (int p = 1; p <= 10; ++p) {
      if (p > 1) NewPage();
      TextOut(200, 200, u"頁 " + IntToStr(p));
    }
    EndReport();
    return true;
  }
};

class PrintCancelCupsTest : public TCupsFixture {
 protected:
  static void SetUpTestSuite() {
    StartServer({{kQueue, "-m lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd"}}, kQueue);
  }
  // Every job the server keeps for the queue, finished ones included.
  static int JobCount() {
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kQueue, 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(n, jobs);
    return n;
  }
};

TEST_F(PrintCancelCupsTest, CancelAtPageThreeOfTenLeavesNoJobOnTheServer) {
  Printer().SetPrinterIndex(0);
  ASSERT_EQ(ToUtf8(Printer().Printers().at(0)), kQueue);
  TTenPages engine(nullptr);
  engine.SetTitle(u"取消試験");
  ASSERT_TRUE(engine.DrawReport());
  ASSERT_EQ(engine.PageCount(), 10);
  ASSERT_EQ(JobCount(), 0);

  Integer cancelAt = 3, printed = 0;
  engine.OnPrint = [&](TObject*, Integer) { ++printed; };
  engine.OnProgress = [&](TObject*, const TvxPrevProgress& p, bool& cancel) {
    if (cancelAt > 0 && p.Work == pwPrinting && !p.Finished && p.Done == cancelAt) cancel = true;
  };
  engine.Print();
  EXPECT_TRUE(engine.Cancelled());
  EXPECT_EQ(printed, 3);
  EXPECT_FALSE(Printer().Printing());
  EXPECT_EQ(JobCount(), 0) << "the cancelled print reached the server";

  cancelAt = 0;
  printed = 0;
  engine.Print();
  EXPECT_FALSE(engine.Cancelled());
  EXPECT_EQ(printed, 10);
  const int id = JobTitled(kQueue, "取消試験");
  ASSERT_GT(id, 0) << "the whole print did not reach the server";
  EXPECT_EQ(FinalJobState(kQueue, id), IPP_JSTATE_COMPLETED);
  EXPECT_EQ(JobCount(), 1);
}

}  // namespace
