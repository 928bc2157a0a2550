// The built-in PDF printer: always present, needs no print server, so a machine without one
// can still print. Every job becomes a PDF file in the output folder.
//
// Name: "PDF 出力" (kBuiltinPdfPrinterName). Output folder: the user's documents folder
// (XDG_DOCUMENTS_DIR through QStandardPaths, else ~/Documents) plus "/PDF", created on first
// use; SetOutputFolder changes it. A job's file is named after its title (see PdfFileName),
// written under a temporary name in the same folder and linked to its final name only when
// complete, never replacing an existing file ("title (2).pdf", "title (3).pdf", ...).
// Papers: A4, A3, A5, B4 (JIS), B5 (JIS), Letter, Legal, postcard, and custom sizes; no
// margins; 600 and 300 dpi; one source, automatic selection (7).
#pragma once
#include <cstdint>
#include <string>
#include "platform/print/PrintSystem.h"

namespace vx {

inline constexpr char16_t kBuiltinPdfPrinterName[] = u"PDF 出力";

class TBuiltinPdfPrinter : public TPrintBackend {
 public:
  TBuiltinPdfPrinter();
  static std::string DefaultOutputFolder();
  const std::string& OutputFolder() const { return folder_; }
  void SetOutputFolder(std::string folder) { folder_ = std::move(folder); }
  // Path of the last file written (empty before the first job).
  const std::string& LastFile() const { return lastFile_; }

  std::vector<TPrinterEntry> Printers() override;
  String DefaultPrinter() override { return {}; }  // a print server's default wins
  bool Caps(StringView printer, TDriverCaps& caps) override;
  int Submit(const TPrintJob& job, const TDriverCaps& caps, const TResolvedSettings& s) override;

 private:
  std::string folder_;
  std::string lastFile_;
  int jobs_ = 0;
};

// The file the last job of any built-in PDF printer of this process went to, and how many
// such files were written, so that whoever printed can tell the user where the pages went.
struct TPdfPrinterOutput {
  std::string File;
  uint64_t Count = 0;
};
TPdfPrinterOutput LastPdfPrinterOutput();

// The file name (without folder, without the " (n)" suffix) for a job title: control
// characters, '/', '\\' and ".." are dropped, leading dots and surrounding spaces trimmed,
// the name cut to 200 bytes of UTF-8, ".pdf" appended unless present; "document.pdf" for a
// title that leaves nothing. Never a path outside the folder.
std::string PdfFileName(StringView title);
// Writes `bytes` to a new file in `folder` named after `baseName` ("x.pdf" -> "x.pdf",
// "x (2).pdf", ...) without ever replacing a file; returns the path. Throws EPrinterError.
std::string WriteNewFile(const std::string& folder, const std::string& baseName,
                         const std::string& sourcePath, const std::vector<uint8_t>& bytes);

}  // namespace vx
