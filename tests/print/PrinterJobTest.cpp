// Jobs of the global printer object: pages drawn on its canvas arrive at the printer as one
// PDF of the device mode's paper and orientation.
#include "PrintFixture.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Canvas.h"

#include <dirent.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace vx;

namespace {

// pdfinfo's "Pages:" and "Page size:" lines for a PDF in memory; empty when pdfinfo is missing.
std::string PdfInfo(const std::string& dir, const std::vector<uint8_t>& pdf) {
  std::string path = dir + "/job.pdf";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()),
                                              static_cast<std::streamsize>(pdf.size()));
  FILE* p = popen(("pdfinfo '" + path + "' 2>/dev/null | grep -E '^(Pages|Page size|Title):'").c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

using PrinterJob = MemoryPrintTest;

TEST_F(PrinterJob, PagesArriveAsOnePdfWithTheDeviceModesPaper) {
  Mem().AddPrinter(u"LASER");
  String d, dr, port;
  HGLOBAL h = 0;
  Printer().GetPrinter(d, dr, port, h);
  uint8_t* p = GlobalLock(h);
  TDevModeEdit e(p, GlobalSize(h));
  e.SetPaperSize(DMPAPER_A5);
  e.SetCopies(2);
  System().DocumentProperties(d, p, GlobalSize(h), p, GlobalSize(h), DM_IN_BUFFER | DM_OUT_BUFFER);
  GlobalUnlock(h);
  Printer().SetPrinter(d, dr, port, h);
  Printer().SetOrientation(TPrinterOrientation::poLandscape);

  Printer().SetTitle(u"売上一覧");
  Printer().BeginDoc();
  EXPECT_TRUE(Printer().Printing());
  Printer().Canvas().MoveTo(0, 0);
  Printer().Canvas().LineTo(Printer().PageWidth(), Printer().PageHeight());
  Printer().NewPage();
  Printer().Canvas().TextOut(100, 100, u"2 ページ目");
  Printer().NewPage();
  EXPECT_EQ(Printer().PageNumber(), 3);
  Printer().EndDoc();
  EXPECT_FALSE(Printer().Printing());

  ASSERT_EQ(Mem().Jobs.size(), 1u);
  const TRecordedJob& job = Mem().Jobs[0];
  EXPECT_EQ(job.Job.Title, u"売上一覧");
  EXPECT_EQ(job.Settings.Paper.Number, DMPAPER_A5);
  EXPECT_TRUE(job.Settings.Landscape);
  EXPECT_EQ(job.Settings.Copies, 2);
  ASSERT_GT(job.Job.PdfData.size(), 100u);
  EXPECT_EQ(std::string(job.Job.PdfData.begin(), job.Job.PdfData.begin() + 5), "%PDF-");

  std::string info = PdfInfo(Dir(), job.Job.PdfData);
  if (info.empty()) GTEST_SKIP() << "pdfinfo is not installed";
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  // A5 landscape, 210 x 148 mm, to a thousandth of a point.
  EXPECT_NE(info.find("Page size:       595.276 x 419.528 pts"), std::string::npos) << info;
}

TEST_F(PrinterJob, RefusedAndAbortedJobsLeaveNoJob) {
  Mem().AddPrinter(u"LASER");
  Printer().BeginDoc();
  EXPECT_THROW(Printer().BeginDoc(), EPrinterError);
  EXPECT_THROW(Printer().SetPrinterIndex(0), EPrinterError);
  Printer().Abort();
  EXPECT_TRUE(Printer().Aborted());
  EXPECT_FALSE(Printer().Printing());
  EXPECT_THROW(Printer().EndDoc(), EPrinterError);

  Mem().RefuseJobs = true;
  Printer().BeginDoc();
  EXPECT_THROW(Printer().EndDoc(), EPrinterError);
  EXPECT_FALSE(Printer().Printing());
  EXPECT_TRUE(Mem().Jobs.empty());
}

// The spool file of a running job has no name from the moment it is made, so a print killed
// at any moment (kill -9 included) leaves nothing in the temporary folder; the job still
// reaches the printer whole, its page box rewritten through the descriptor, and the descriptor
// is closed however the job ends.
TEST_F(PrinterJob, SpoolFileHasNoNameWhileTheJobRunsAndIsReadThroughItsDescriptor) {
  Mem().AddPrinter(u"LASER");
  QTemporaryDir temp;
  struct TTmpdir {
    QByteArray kept = qgetenv("TMPDIR");
    explicit TTmpdir(const QString& folder) { qputenv("TMPDIR", folder.toUtf8()); }
    ~TTmpdir() {
      if (kept.isNull()) qunsetenv("TMPDIR");
      else qputenv("TMPDIR", kept);
    }
  } tmpdir(temp.path());
  auto entries = [](const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(folder.c_str())) {
      while (dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
      ::closedir(d);
    }
    return out;
  };
  auto join = [](const std::vector<std::string>& names) {
    std::string all;
    for (const std::string& n : names) all += n + " ";
    return all;
  };
  const std::string folder = temp.path().toStdString();
  auto print = [] {
    Printer().BeginDoc();
    Printer().Canvas().TextOut(100, 100, u"1 ページ目");
    Printer().NewPage();
  };
  // A first job opens what the process keeps open afterwards (fonts, caches).
  print();
  Printer().EndDoc();
  const size_t descriptors = entries("/proc/self/fd").size();

  print();
  EXPECT_TRUE(entries(folder).empty()) << "the running job's spool has a name in " << folder << ": "
                                       << join(entries(folder));
  Printer().EndDoc();
  ASSERT_EQ(Mem().Jobs.size(), 2u);
  const std::vector<uint8_t>& pdf = Mem().Jobs[1].Job.PdfData;
  const std::string text(pdf.begin(), pdf.end());
  EXPECT_EQ(text.substr(0, 5), "%PDF-");
  EXPECT_NE(text.find("/MediaBox [0 0 595.276 841.890]"), std::string::npos)
      << "the A4 page box written exactly into the spool";
  EXPECT_EQ(entries("/proc/self/fd").size(), descriptors) << "the finished job closed its spool";

  Printer().BeginDoc();
  Printer().Abort();
  EXPECT_EQ(entries("/proc/self/fd").size(), descriptors) << "the aborted job closed its spool";
  EXPECT_TRUE(entries(folder).empty()) << join(entries(folder));
}

}  // namespace
