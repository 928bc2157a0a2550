// A queue removed from the print server after the program listed it and before the job is
// handed over: the job ends within seconds with a print error that names the queue, whether
// the program's list of queues still shows the removed one or has been read again, and the
// other queues print on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Canvas.h"
#include "platform/print/Printer.h"
#include "support/CupsFixture.h"
#include "support/TestNames.h"

using namespace vx;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kQuickSeconds = 6.0;  // as for a server that stopped answering
constexpr char kPpd[] = "-m lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd";

struct TRemovalCase {
  const char* What;
  const char* Queue;
  // How long after the removal the job ends: within the time the backend keeps its list of
  // queues (2 s), the removed queue is still listed and the server refuses the job; after it,
  // the queue is gone from the list.
  int WaitMilliseconds;
};

void PrintTo(const TRemovalCase& c, std::ostream* os) { *os << c.What; }

class CupsQueueRemovedTest : public TCupsFixture,
                             public ::testing::WithParamInterface<TRemovalCase> {
 protected:
  static void SetUpTestSuite() { StartServer({{"keepq", kPpd}}, "keepq"); }

  bool RemoveQueue(const std::string& name) {
    return std::system(("/usr/sbin/lpadmin -h '" + server_->Socket() + "' -x " + name +
                        " >/dev/null 2>&1").c_str()) == 0;
  }
  static int IndexOf(const std::string& queue) {
    const std::vector<String> names = Printer().Printers();
    for (size_t i = 0; i < names.size(); ++i)
      if (ToUtf8(names[i]) == queue) return static_cast<int>(i);
    return -1;
  }
};

TEST_P(CupsQueueRemovedTest, PrintingEndsWithAnErrorWithinSeconds) {
  const TRemovalCase& c = GetParam();
  ASSERT_TRUE(server_->AddQueue(c.Queue, kPpd)) << server_->ErrorLog();
  ResetPrinter();
  const int index = IndexOf(c.Queue);
  ASSERT_GE(index, 0) << "the new queue " << c.Queue << " is not listed";
  Printer().SetPrinterIndex(index);
  Printer().SetTitle(u"to a removed queue");
  Printer().BeginDoc();
  Printer().Canvas().TextOut(100, 100, u"lost page");

  ASSERT_TRUE(RemoveQueue(c.Queue)) << server_->ErrorLog();
  std::this_thread::sleep_for(std::chrono::milliseconds(c.WaitMilliseconds));
  const Clock::time_point t0 = Clock::now();
  const std::string error = EndJob();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();

  EXPECT_FALSE(Printer().Printing()) << "the job must have ended";
  EXPECT_NE(error.find(c.Queue), std::string::npos)
      << "expected a print error naming the queue " << c.Queue << ", got: \"" << error << "\"";
  EXPECT_LT(seconds, kQuickSeconds) << "EndDoc took " << seconds << " s";

  // The queue that stays prints on.
  Printer().SetPrinterIndex(IndexOf("keepq"));
  Printer().SetTitle(u"after the removal");
  Printer().BeginDoc();
  EXPECT_EQ(EndJob(), "") << "printing on the queue that stayed";
}

INSTANTIATE_TEST_SUITE_P(
    , CupsQueueRemovedTest,
    ::testing::Values(TRemovalCase{"while the queue is still listed", "goneq1", 0},
                      TRemovalCase{"after the list of queues was read again", "goneq2", 2300}),
    ByWhat());

}  // namespace
