// The CUPS queues of the server libcups is configured for (CUPS_SERVER, client.conf, the local
// socket). Printers are the destinations (with instances as "queue/instance"), sorted as the
// server lists them; capabilities come from the queue's PPD, or from its IPP attributes when
// it has none; jobs go over IPP as PDF with the options of the device mode.
//
// Paper numbers: a PPD/IPP size with a standard keyword or size gets its device-mode number
// (A4 9, Letter 1, ...); the others 257 up in driver order. Sources: automatic 7, upper 1,
// lower 2, middle 3, manual 4, envelope 5, large capacity 11, form source 15, others 256 up;
// a queue without input slots has one source, automatic selection.
//
// A server that does not answer within two seconds counts as no server: the backend then
// lists no printers, so a machine without CUPS never makes the program wait. The same limit
// holds for every exchange with the server, so a server that stops answering mid-way makes
// a call fail with "the print server does not answer" after that long; a job it had already
// accepted is cancelled (on the next connection that works, when the server is still silent).
#pragma once
#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include "platform/print/PrintSystem.h"

namespace vx {

class TCupsBackend : public TPrintBackend {
 public:
  TCupsBackend();
  ~TCupsBackend() override;

  std::vector<TPrinterEntry> Printers() override;
  String DefaultPrinter() override;
  bool Caps(StringView printer, TDriverCaps& caps) override;
  int Submit(const TPrintJob& job, const TDriverCaps& caps, const TResolvedSettings& s) override;
  std::string Problem() override { return problem_; }

  // The IPP/PPD job options for settings on a queue (name, value pairs), as Submit sends them.
  static std::vector<std::pair<std::string, std::string>> JobOptions(const TDriverCaps& caps,
                                                                     const TResolvedSettings& s);

 private:
  struct TDest {
    String Name;  // "queue" or "queue/instance"
    std::string Queue;
    bool IsDefault = false;
  };
  const std::vector<TDest>& Dests();
  const TDest* FindDest(StringView name);

  using Clock = std::chrono::steady_clock;
  std::vector<TDest> dests_;
  Clock::time_point destsTime_{};
  bool destsValid_ = false;
  std::map<String, std::pair<TDriverCaps, Clock::time_point>> caps_;
  std::string problem_;        // why the last listing or capability read failed
  std::vector<int> leftJobs_;  // jobs to cancel once the server answers again
};

}  // namespace vx
