// A print server that stops answering (its process stopped) before, during and after a job:
// every case ends within seconds with "the print server does not answer", a job the server
// had already accepted is cancelled there, and printing works again once the server resumes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "support/CupsFixture.h"
#include "support/TestNames.h"

using namespace vx;

namespace {

using Clock = std::chrono::steady_clock;

// The backend gives up after two seconds; the rest is room for a loaded machine. Without the
// limit these cases took from 22 s to over two minutes.
constexpr double kQuickSeconds = 6.0;
constexpr char kNoAnswer[] = "the print server does not answer";

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

class CupsFrozenServerTest : public TCupsFixture {
 protected:
  static void SetUpTestSuite() {
    StartServer({{"pdfq", "-m lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd"}}, "pdfq");
  }

  static void BeginJob(const String& title) {
    Printer().SetPrinterIndex(0);
    Printer().SetTitle(title);
    Printer().BeginDoc();
  }

  // Once the server answers again, a new job goes through and prints.
  void ExpectNextPrintWorks() {
    // A listing that failed is kept for two seconds, like any other.
    for (int i = 0; i < 50 && !system_->PrinterExists(u"pdfq"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(system_->PrinterExists(u"pdfq")) << "the queue did not come back";
    BeginJob(u"after the server resumed");
    const std::string error = EndJob();
    ASSERT_EQ(error, "") << "printing after the server resumed";
    EXPECT_EQ(FinalJobState("pdfq", Printer().LastJobId()), IPP_JSTATE_COMPLETED)
        << server_->ErrorLog();
  }
};

// The server stops while a job is open: at once, or once the backend's list of printers (kept
// two seconds) has expired, so that ending the job must ask the server again.
struct TFreezeCase {
  const char* What;
  int WaitMilliseconds;
};
void PrintTo(const TFreezeCase& c, std::ostream* os) { *os << c.What; }

class CupsFrozenServerTimingTest : public CupsFrozenServerTest,
                                   public ::testing::WithParamInterface<TFreezeCase> {};

TEST_P(CupsFrozenServerTimingTest, StoppedBeforeTheJobEnds) {
  BeginJob(FromUtf8(GetParam().What));
  std::this_thread::sleep_for(std::chrono::milliseconds(GetParam().WaitMilliseconds));
  server_->Freeze();
  const Clock::time_point t0 = Clock::now();
  const std::string error = EndJob();
  const double seconds = SecondsSince(t0);
  server_->Thaw();
  EXPECT_NE(error.find(kNoAnswer), std::string::npos) << "EndDoc reported: " << error;
  EXPECT_LT(seconds, kQuickSeconds) << "EndDoc waited for the stopped server";
  ExpectNextPrintWorks();
}

INSTANTIATE_TEST_SUITE_P(Cases, CupsFrozenServerTimingTest,
                         ::testing::Values(TFreezeCase{"at once", 0},
                                           TFreezeCase{"after the printer list expired", 2300}),
                         ByWhat());

// The job's document comes through a pipe, so the server can be stopped while the backend is
// in the middle of sending it.
TEST_F(CupsFrozenServerTest, StoppedWhileTheDocumentIsSentCancelsTheJob) {
  std::signal(SIGPIPE, SIG_IGN);  // the backend closes the pipe when it gives up
  const std::string fifo = ps_->Dir() + "/document.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TPrintJob job;
  job.Printer = u"pdfq";
  job.Title = u"stopped mid-transfer";
  job.PdfPath = fifo;

  std::string error = "(no error)";
  Clock::time_point failedAt{};
  std::thread submit([&] {
    try {
      system_->SubmitJob(job);
    } catch (const EPrinterError& e) {
      error = e.what();
    }
    failedAt = Clock::now();
  });
  const int fd = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // A write larger than the pipe returns only once the backend is passing it on to the server.
  const std::vector<char> chunk(1 << 20, ' ');
  auto writeChunk = [&] {
    for (size_t done = 0; done < chunk.size();) {
      ssize_t n = ::write(fd, chunk.data() + done, chunk.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  };
  ASSERT_TRUE(writeChunk());
  server_->Freeze();
  const Clock::time_point frozenAt = Clock::now();
  // Far more than the socket holds: the backend has to wait for the stopped server.
  for (int i = 0; i < 32 && writeChunk(); ++i) {
  }
  ::close(fd);
  submit.join();
  const double seconds = std::chrono::duration<double>(failedAt - frozenAt).count();
  server_->Thaw();

  EXPECT_NE(error.find(kNoAnswer), std::string::npos) << "SubmitJob reported: " << error;
  EXPECT_LT(seconds, kQuickSeconds) << "SubmitJob waited for the stopped server";
  const int id = JobTitled("pdfq", "stopped mid-transfer");
  ASSERT_GT(id, 0) << "the server never had the job";
  ExpectNextPrintWorks();  // the first connection that works cancels the half-sent job
  EXPECT_EQ(FinalJobState("pdfq", id), IPP_JSTATE_CANCELED)
      << "the half-sent job " << id << " was not cancelled\n" << server_->ErrorLog();
}

}  // namespace
