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

#include "platform/core/Exceptions.h"
#include "platform/print/Printer.h"
#include "support/CupsFixture.h"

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

  // Ends the running job; the error text, empty when the job went through.
  static std::string EndJob() {
    try {
      Printer().EndDoc();
    } catch (const EPrinterError& e) {
      return e.what();
    }
    return {};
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

TEST_F(CupsFrozenServerTest, StoppedBeforeTheJobEnds) {
  BeginJob(u"stopped before the end");
  server_->Freeze();
  const Clock::time_point t0 = Clock::now();
  const std::string error = EndJob();
  const double seconds = SecondsSince(t0);
  server_->Thaw();
  EXPECT_NE(error.find(kNoAnswer), std::string::npos) << "EndDoc reported: " << error;
  EXPECT_LT(seconds, kQuickSeconds) << "EndDoc waited for the stopped server";
  ExpectNextPrintWorks();
}

TEST_F(CupsFrozenServerTest, StoppedAfterThePrinterListExpired) {
  BeginJob(u"stopped after the list expired");
  std::this_thread::sleep_for(std::chrono::milliseconds(2300));  // the list is kept 2 s
  server_->Freeze();
  const Clock::time_point t0 = Clock::now();
  const std::string error = EndJob();
  const double seconds = SecondsSince(t0);
  server_->Thaw();
  EXPECT_NE(error.find(kNoAnswer), std::string::npos) << "EndDoc reported: " << error;
  EXPECT_LT(seconds, kQuickSeconds) << "EndDoc waited for the stopped server";
  ExpectNextPrintWorks();
}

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
