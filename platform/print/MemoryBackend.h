// Printers that exist only in memory, for tests: names, hidden printers, papers, sources,
// resolutions and drivers that leave fields out of dmFields are all set by the test; jobs are
// recorded instead of printed.
#pragma once
#include <vector>
#include "platform/print/PrintSystem.h"

namespace vx {

struct TMemoryPrinter {
  String Name;
  bool Hidden = false;
  String ServerName;
  TDriverCaps Caps = StandardCaps();

  // A driver with A4, A3, A5, B5 (JIS), Letter, Legal and one driver paper of its own (257),
  // sources automatic (7), upper (1), lower (2) and manual (4), 600 dpi, colour and duplex.
  static TDriverCaps StandardCaps();
};

struct TRecordedJob {
  TPrintJob Job;  // the PDF is in Job.PdfData (a file job is read in) unless KeepPdf is off
  TResolvedSettings Settings;
  int Id = 0;
  size_t PdfSize = 0;  // the job's PDF in bytes, kept or not
};

class TMemoryPrintBackend : public TPrintBackend {
 public:
  TMemoryPrinter& AddPrinter(TMemoryPrinter printer);
  TMemoryPrinter& AddPrinter(StringView name) {
    TMemoryPrinter p;
    p.Name = String(name);
    return AddPrinter(std::move(p));
  }
  TMemoryPrinter* Find(StringView name);
  void RemovePrinter(StringView name);
  void SetDefault(StringView name) { default_ = String(name); }
  // When set, Submit throws EPrinterError (a queue that refuses jobs).
  bool RefuseJobs = false;
  // When off, a job's PDF is read through like a real queue reads its spool, and only its size
  // is kept (PdfSize): a long benchmark then holds no copy of the file in memory.
  bool KeepPdf = true;
  std::vector<TRecordedJob> Jobs;

  std::vector<TPrinterEntry> Printers() override;
  String DefaultPrinter() override { return default_; }
  bool Caps(StringView printer, TDriverCaps& caps) override;
  int Submit(const TPrintJob& job, const TDriverCaps& caps, const TResolvedSettings& s) override;

 private:
  std::vector<TMemoryPrinter> printers_;
  String default_;
};

}  // namespace vx
