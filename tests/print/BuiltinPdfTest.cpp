// The built-in PDF printer: file names from job titles, never overwriting, never leaving a
// partial file.
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include "platform/core/Exceptions.h"
#include "platform/print/BuiltinPdfPrinter.h"

using namespace vx;

namespace {

// PdfFileName keeps only a plain name inside the output folder: separators and the dots of `..`
// are dropped, leading and trailing spaces and dots are trimmed, control characters vanish, and a
// title left empty becomes "document.pdf". A title already ending in ".PDF", in any case, gets no
// second suffix.
TEST(PdfFileName, TitlesNeverLeaveTheFolder) {
  const std::pair<String, std::string> cases[] = {
      {u"売上一覧", "売上一覧.pdf"},
      {u"../../etc/passwd", "etcpasswd.pdf"},
      {u"a/b\\c", "abc.pdf"},
      {u"..", "document.pdf"},
      {u"", "document.pdf"},
      {u"  .hidden  ", "hidden.pdf"},
      {u"tab\there\r\n", "tabhere.pdf"},
      {u"Report.PDF", "Report.PDF"},
      {u"....//x", "x.pdf"},
  };
  for (const auto& [title, expected] : cases) EXPECT_EQ(PdfFileName(title), expected);
  // Each 'あ' takes 3 bytes in UTF-8, so 66 characters are 198 bytes and with ".pdf" make 202,
  // within the 204 bound. A 67th character would make 205, so the cut must fall after whole
  // characters, never inside one.
  std::string longName = PdfFileName(String(300, u'あ'));
  EXPECT_LE(longName.size(), 204u);
  EXPECT_EQ(longName.substr(longName.size() - 4), ".pdf");
  EXPECT_EQ(FromUtf8(longName).size(), 66u + 4) << "cut on a character boundary";
}

// The built-in printer reports one bin, DMBIN_AUTO, and 600 dpi as its first resolution.
TEST(BuiltinPdfPrinter, JobsBecomeNewFilesAndNothingElse) {
  QTemporaryDir dir;
  std::string folder = dir.path().toStdString() + "/out";
  TBuiltinPdfPrinter pdf;
  pdf.SetOutputFolder(folder);
  TDriverCaps caps;
  ASSERT_TRUE(pdf.Caps(kBuiltinPdfPrinterName, caps));
  EXPECT_EQ(caps.Bins.size(), 1u);
  EXPECT_EQ(caps.Bins[0].Number, DMBIN_AUTO);
  EXPECT_EQ(caps.Resolutions.front().X, 600);

  TPrintJob job;
  job.Printer = kBuiltinPdfPrinterName;
  job.Title = u"月報";
  // PdfData is written to the file unchanged, which is why the first file is later compared with
  // "%PDF1".
  job.PdfData = {'%', 'P', 'D', 'F', '1'};
  pdf.Submit(job, caps, {});
  EXPECT_EQ(pdf.LastFile(), folder + "/月報.pdf");
  // Same title again: the second job must take a " (2)" name and leave the first file as it was.
  job.PdfData.back() = '2';
  pdf.Submit(job, caps, {});
  EXPECT_EQ(pdf.LastFile(), folder + "/月報 (2).pdf");

  std::ifstream first(folder + "/月報.pdf");
  std::string content((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "%PDF1") << "the first file is not overwritten";
  size_t files = 0;
  // Counting the folder's entries proves that Submit leaves only its finished files; `(void)e`
  // keeps the unused loop variable quiet.
  for (auto& e : std::filesystem::directory_iterator(folder)) ++files, (void)e;
  EXPECT_EQ(files, 2u) << "no temporary file is left behind";

  // With no PdfData, Submit reads PdfPath; a path that does not exist must throw EPrinterError and
  // add nothing to the folder.
  job.PdfData.clear();
  job.PdfPath = folder + "/missing.pdf";
  EXPECT_THROW(pdf.Submit(job, caps, {}), EPrinterError);
  files = 0;
  for (auto& e : std::filesystem::directory_iterator(folder)) ++files, (void)e;
  EXPECT_EQ(files, 2u) << "a failed job leaves no partial file";
}

}  // namespace

namespace {

// A machine without a print server still has a printer, and asking costs no waiting.
TEST(DefaultPrintSystem, WithoutServerOffersTheBuiltinPrinterAtOnce) {
  // libcups reads CUPS_SERVER, so a socket that does not exist stands for a machine with no
  // server; it is set before CreateDefaultPrintSystem so that the creation sees it.
  setenv("CUPS_SERVER", "/nonexistent/vx/cups.sock", 1);
  auto start = std::chrono::steady_clock::now();
  std::unique_ptr<TPrintSystem> ps = CreateDefaultPrintSystem();
  std::vector<TPrinterEntry> printers = ps->EnumPrinters();
  String def = ps->GetDefaultPrinter();
  auto elapsed = std::chrono::steady_clock::now() - start;
  // Unset before the assertions, so that a failing ASSERT cannot leave the variable set for later
  // tests.
  unsetenv("CUPS_SERVER");
  ASSERT_EQ(printers.size(), 1u);
  EXPECT_EQ(printers[0].Name, kBuiltinPdfPrinterName);
  EXPECT_EQ(def, kBuiltinPdfPrinterName);
  // Not a timing test: the bound only catches the half-minute waits of libcups' own connect
  // timeouts, with room for a busy machine.
  EXPECT_LT(elapsed, std::chrono::seconds(15));
}

}  // namespace
