/*
 * Implements an in-memory printer backend that keeps its printers in a list and records each
 * submitted job rather than printing it. StandardCaps gives a ready-made capability set;
 * AddPrinter, Find and RemovePrinter manage the list, while Printers and Caps report it in the
 * form callers expect. Submit records the job with its resolved settings and, depending on
 * KeepPdf, either the PDF bytes or only their count.
 */
#include "platform/print/MemoryBackend.h"

#include <fstream>
#include <iterator>
#include "platform/core/Exceptions.h"
#include "platform/print/StandardPapers.h"

namespace vx {

TDriverCaps TMemoryPrinter::StandardCaps() {
  TDriverCaps c;
  c.DriverName = u"Memory Driver";
  c.PortName = u"MEM:";
  for (uint16_t n : {9, 8, 11, 13, 1, 5}) {
    const TStandardPaper* s = StandardPaperByNumber(n);
    // Every standard paper gets a margin of 42 tenths of a millimetre (4.2 mm) on each side.
    c.Papers.push_back({n, s->Label, s->Width, s->Height, 42, 42, 42, 42, s->PpdName});
  }
  c.Papers.push_back({257, u"Index card 5x8", 1270, 2032, 42, 42, 42, 42, "Index5x8"});
  c.Bins = {{7, u"自動選択", "Auto"}, {1, u"上段トレイ", "Upper"}, {2, u"下段トレイ", "Lower"},
            {4, u"手差し", "Manual"}};
  c.Resolutions = {{600, 600, "600dpi"}};
  c.DuplexCapable = true;
  return c;
}

TMemoryPrinter& TMemoryPrintBackend::AddPrinter(TMemoryPrinter printer) {
  printers_.push_back(std::move(printer));
  return printers_.back();
}

TMemoryPrinter* TMemoryPrintBackend::Find(StringView name) {
  for (auto& p : printers_)
    if (p.Name == name) return &p;
  return nullptr;
}

void TMemoryPrintBackend::RemovePrinter(StringView name) {
  // Removes every printer with that name, not only the first.
  std::erase_if(printers_, [&](const TMemoryPrinter& p) { return p.Name == name; });
}

std::vector<TPrinterEntry> TMemoryPrintBackend::Printers() {
  std::vector<TPrinterEntry> out;
  for (const auto& p : printers_) {
    TPrinterEntry e;
    e.Name = p.Name;
    e.ServerName = p.ServerName;
    e.Attributes = (p.Hidden ? uint32_t{PRINTER_ATTRIBUTE_HIDDEN} : 0u) |
                   (p.ServerName.empty() ? uint32_t{PRINTER_ATTRIBUTE_LOCAL} : uint32_t{PRINTER_ATTRIBUTE_NETWORK});
    // Exactly one printer carries the default flag, and only when its name equals default_.
    if (p.Name == default_) e.Attributes |= PRINTER_ATTRIBUTE_DEFAULT;
    out.push_back(std::move(e));
  }
  return out;
}

bool TMemoryPrintBackend::Caps(StringView printer, TDriverCaps& caps) {
  TMemoryPrinter* p = Find(printer);
  if (!p) return false;
  caps = p->Caps;
  return true;
}

int TMemoryPrintBackend::Submit(const TPrintJob& job, const TDriverCaps&,
                                const TResolvedSettings& s) {
  if (RefuseJobs) throw EPrinterError("the printer refused the job");
  // Ids run 1, 2, 3 in recording order; a job refused by RefuseJobs takes no id.
  TRecordedJob r{job, s, static_cast<int>(Jobs.size()) + 1};
  if (!job.PdfPath.empty()) {
    std::ifstream in(job.PdfPath, std::ios::binary);
    if (!in) throw EPrinterError("cannot read " + job.PdfPath);
    if (KeepPdf) {
      r.Job.PdfData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
      // Counts the PDF's size in 64 KiB reads without keeping the bytes.
      char block[64 * 1024];
      while (in.read(block, sizeof block) || in.gcount() > 0) r.PdfSize += size_t(in.gcount());
    }
  }
  // With KeepPdf the size is that of the stored bytes, even when no path was given; otherwise any
  // bytes the job carried are dropped.
  if (KeepPdf) r.PdfSize = r.Job.PdfData.size();
  else r.Job.PdfData.clear();
  Jobs.push_back(std::move(r));
  return Jobs.back().Id;
}

}  // namespace vx
