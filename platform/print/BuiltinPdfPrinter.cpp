#include "platform/print/BuiltinPdfPrinter.h"

#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include "platform/core/Exceptions.h"
#include "platform/print/StandardPapers.h"

namespace fs = std::filesystem;

TBuiltinPdfPrinter::TBuiltinPdfPrinter() : folder_(DefaultOutputFolder()) {}

std::string TBuiltinPdfPrinter::DefaultOutputFolder() {
  QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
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

std::string PdfFileName(StringView title) {
  String s;
  for (char16_t c : title) {
    if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\') continue;
    s.push_back(c);
  }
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
  if (name.size() < 4 || lower(name.substr(name.size() - 4)) != ".pdf") name += ".pdf";
  return name;
}

namespace {

std::string Candidate(const std::string& base, int n) {
  if (n == 1) return base;
  std::string stem = base.substr(0, base.size() - 4), ext = base.substr(base.size() - 4);
  return stem + " (" + std::to_string(n) + ")" + ext;
}

void WriteAll(int fd, const uint8_t* p, size_t n, const std::string& what) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) throw EPrinterError("cannot write " + what + ": " + std::strerror(errno));
    p += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace

std::string WriteNewFile(const std::string& folder, const std::string& baseName,
                         const std::string& sourcePath, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::string tmpl = folder + "/.vxpdf-XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw EPrinterError("cannot create a file in " + folder + ": " + std::strerror(errno));
  const std::string tmp = tmpl;
  try {
    if (!sourcePath.empty()) {
      std::ifstream in(sourcePath, std::ios::binary);
      if (!in) throw EPrinterError("cannot read " + sourcePath);
      std::vector<char> buf(1 << 16);
      while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        WriteAll(fd, reinterpret_cast<const uint8_t*>(buf.data()), static_cast<size_t>(in.gcount()), tmp);
      }
    } else {
      WriteAll(fd, bytes.data(), bytes.size(), tmp);
    }
    if (::fsync(fd) != 0) throw EPrinterError("cannot write " + tmp + ": " + std::strerror(errno));
    const mode_t mask = ::umask(0);  // the mode a new file would get
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  } catch (...) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  ::close(fd);
  // link() fails with EEXIST instead of replacing, so a file that appears meanwhile is safe.
  for (int n = 1; n < 10000; ++n) {
    std::string target = folder + "/" + Candidate(baseName, n);
    if (::link(tmp.c_str(), target.c_str()) == 0) {
      ::unlink(tmp.c_str());
      return target;
    }
    if (errno == EEXIST) continue;
    // A file system without hard links: rename after checking, the best it allows.
    if (!fs::exists(target, ec) && ::rename(tmp.c_str(), target.c_str()) == 0) return target;
    if (fs::exists(target, ec)) continue;
    break;
  }
  ::unlink(tmp.c_str());
  throw EPrinterError("cannot name the PDF file in " + folder);
}

int TBuiltinPdfPrinter::Submit(const TPrintJob& job, const TDriverCaps&, const TResolvedSettings&) {
  lastFile_ = WriteNewFile(folder_, PdfFileName(job.Title), job.PdfPath, job.PdfData);
  return ++jobs_;
}
