// A test suite against a private cupsd: the suite starts the server with its queues once, and
// every test gets a print system of one CUPS backend on it (see TTestPrintSystem). A machine
// without cupsd skips the suite.
//
//   class MyTest : public TCupsFixture {
//    protected:
//     static void SetUpTestSuite() { StartServer({{"laser", "-m drv:///sample.drv/laserjet.ppd"}}); }
//   };
#pragma once
#include <gtest/gtest.h>
#include <cups/cups.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/print/CupsBackend.h"
#include "platform/print/Printer.h"
#include "support/CupsServer.h"
#include "support/TestPrintSystem.h"

class TCupsFixture : public ::testing::Test {
 protected:
  using TQueues = std::vector<std::pair<std::string, std::string>>;

  static bool HaveCupsd() { return std::filesystem::exists("/usr/sbin/cupsd"); }

  // Starts the suite's server with `queues` (name, lpadmin driver arguments) and makes
  // `defaultQueue` the server's default when given.
  static void StartServer(const TQueues& queues, const std::string& defaultQueue = {}) {
    if (!HaveCupsd()) return;
    server_ = new TCupsServer;
    startError_.clear();
    if (!server_->StartWithQueues(queues)) startError_ = server_->Error();
    else if (!defaultQueue.empty())
      std::system(("/usr/sbin/lpadmin -h '" + server_->Socket() + "' -d " + defaultQueue +
                   " >/dev/null 2>&1").c_str());
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    if (!HaveCupsd()) GTEST_SKIP() << "cupsd is not installed";
    ASSERT_NE(server_, nullptr) << "the suite did not start its print server";
    ASSERT_TRUE(startError_.empty()) << startError_;
    ps_ = std::make_unique<TTestPrintSystem>(std::make_unique<vx::TCupsBackend>());
    system_ = &ps_->System();
  }
  void TearDown() override {
    if (server_) server_->Thaw();
    ps_.reset();
  }

  // Ends the running job of the global printer object; the error text, empty when the job went through.
  static std::string EndJob() {
    try {
      Printer().EndDoc();
    } catch (const EPrinterError& e) {
      return e.what();
    }
    return {};
  }

  // The state of job `id` once it has left the pending and processing states (or its last
  // state after about ten seconds); 0 when the server does not list it.
  static int FinalJobState(const std::string& queue, int id) {
    int state = 0;
    for (int i = 0; i < 100; ++i) {
      cups_job_t* jobs = nullptr;
      int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
      for (int j = 0; j < n; ++j)
        if (jobs[j].id == id) state = jobs[j].state;
      cupsFreeJobs(n, jobs);
      if (state >= IPP_JSTATE_STOPPED) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return state;
  }

  // The id of the newest job of `queue` titled `title`, or 0.
  static int JobTitled(const std::string& queue, const std::string& title) {
    cups_job_t* jobs = nullptr;
    int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    int id = 0;
    for (int j = 0; j < n; ++j)
      if (jobs[j].title && title == jobs[j].title && jobs[j].id > id) id = jobs[j].id;
    cupsFreeJobs(n, jobs);
    return id;
  }

  // The job's attributes as the server keeps them (the caller deletes the result).
  static ipp_t* JobAttributes(int id) {
    ipp_t* req = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(id);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    return cupsDoRequest(CUPS_HTTP_DEFAULT, req, "/");
  }

  // What pdfinfo says about a file.
  static std::string PdfInfo(const std::string& path) {
    std::string info;
    if (FILE* f = ::popen(("pdfinfo '" + path + "' 2>&1").c_str(), "r")) {
      char buf[256];
      while (std::fgets(buf, sizeof buf, f)) info += buf;
      ::pclose(f);
    }
    return info;
  }

  static TCupsServer* server_;
  static std::string startError_;
  std::unique_ptr<TTestPrintSystem> ps_;
  vx::TPrintSystem* system_ = nullptr;
};

inline TCupsServer* TCupsFixture::server_ = nullptr;
inline std::string TCupsFixture::startError_;
