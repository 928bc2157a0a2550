/*
 * Implements the built-in PDF printer backend: it reports one local printer with fixed
 * capabilities, and Submit turns each job's title into a file name and writes the job's PDF under
 * a new name in the output folder. A process-wide TPdfPrinterOutput is updated after each
 * successful write, so LastPdfPrinterOutput gives the latest file and a count across every
 * instance.
 */
#include "platform/print/BuiltinPdfPrinter.h"

#include <QStandardPaths>
#include "platform/core/AtomicFile.h"
#include "platform/core/Exceptions.h"
#include "platform/print/StandardPapers.h"

namespace vx {

TBuiltinPdfPrinter::TBuiltinPdfPrinter() : folder_(DefaultOutputFolder()) {}

std::string TBuiltinPdfPrinter::DefaultOutputFolder() {
  QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // When no documents location is known, the home folder is used instead.
  if (docs.isEmpty()) docs = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
  return docs.toStdString() + "/PDF";
}

std::vector<TPrinterEntry> TBuiltinPdfPrinter::Printers() {
  return {TPrinterEntry{kBuiltinPdfPrinterName, {}, PRINTER_ATTRIBUTE_LOCAL}};
}

bool TBuiltinPdfPrinter::Caps(StringView printer, TDriverCaps& c) {
  if (printer != kBuiltinPdfPrinterName) return false;
  c = TDriverCaps{};
  c.DriverName = u"vxreport PDF";
  c.PortName = FromUtf8(folder_);
  // Each number must be in the standard paper table: the lookup result is used without a null
  // check.
  for (uint16_t n : {9, 8, 11, 12, 13, 1, 5, 43}) {
    const TStandardPaper* s = StandardPaperByNumber(n);
    c.Papers.push_back({n, s->Label, s->Width, s->Height, 0, 0, 0, 0, s->PpdName});
  }
  c.Bins = {{DMBIN_AUTO, u"自動選択", ""}};
  c.Resolutions = {{600, 600, "600dpi"}, {300, 300, "300dpi"}};
  c.DuplexCapable = false;
  // One file per job: copies and collation would only repeat the same pages.
  c.Fields &= ~(DM_COPIES | DM_COLLATE);
  return true;
}

// Invisible characters that change how the text around them displays (control characters,
// bidirectional embeddings, overrides, isolates and marks, line and paragraph separators), so
// that a name could show as something it is not.
static bool HiddenInName(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string PdfFileName(StringView title) {
  String s;
  for (char16_t c : title) {
    if (HiddenInName(c) || c == u'/' || c == u'\\') continue;
    s.push_back(c);
  }
  // Repeats until no ".." is left, so "a....b" becomes "ab" instead of keeping a pair.
  for (size_t p; (p = s.find(u"..")) != String::npos;) s.erase(p, 2);
  s = Trim(s);
  while (!s.empty() && (s.front() == u'.' || s.front() == u' ')) s.erase(0, 1);
  std::string name = ToUtf8(s);
  if (name.size() > 200) {
    size_t cut = 200;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  if (name.empty()) name = "document";
  auto lower = [](std::string v) {
    for (auto& ch : v) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return v;
  };
  // The check ignores case, so "Report.PDF" keeps its extension while "x.pd" becomes "x.pd.pdf".
  if (name.size() < 4 || lower(name.substr(name.size() - 4)) != ".pdf") name += ".pdf";
  return name;
}

namespace {

// Inserts " (n)" before the last four bytes, which PdfFileName always makes ".pdf": "x.pdf" with n
// 2 gives "x (2).pdf".
std::string Candidate(const std::string& base, int n) {
  if (n == 1) return base;
  std::string stem = base.substr(0, base.size() - 4), ext = base.substr(base.size() - 4);
  return stem + " (" + std::to_string(n) + ")" + ext;
}

}  // namespace

std::string WriteNewFile(const std::string& folder, const std::string& baseName,
                         const std::string& sourcePath, const std::vector<uint8_t>& bytes) {
  // File creation errors are rethrown as EPrinterError, the error type the print backends throw.
  try {
    return WriteFileNew(folder, [&](int n) { return Candidate(baseName, n); }, 9999,
                        TFileContent{bytes, sourcePath});
  } catch (const EFCreateError& e) {
    throw EPrinterError(e.what());
  }
}

namespace {
TPdfPrinterOutput& Output() {
  // A function-local static: one record shared by every built-in PDF printer in the process,
  // created on first use.
  static TPdfPrinterOutput output;
  return output;
}
}  // namespace

TPdfPrinterOutput LastPdfPrinterOutput() { return Output(); }

int TBuiltinPdfPrinter::Submit(const TPrintJob& job, const TDriverCaps&, const TResolvedSettings&) {
  // When the write throws, lastFile_, the shared record and jobs_ stay as they were; job numbers
  // count from 1 per instance.
  lastFile_ = WriteNewFile(folder_, PdfFileName(job.Title), job.PdfPath, job.PdfData);
  Output().File = lastFile_;
  ++Output().Count;
  return ++jobs_;
}

}  // namespace vx
