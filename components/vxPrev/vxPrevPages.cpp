// The page store's memory budget. A stored page is packed (its encoded operations deflated
// in memory, TDisplayList::Pack: a fifth of the room for a list report, read back in
// microseconds; packing takes about 15 µs a page) on a thread of the store's own while the
// report goes on recording, and counts with the bytes it holds (TMetafile::ContentBytes, the
// heap's own share included); while the pages in memory take more than the budget, the
// oldest of them hand their operations to a temporary file (TDisplayList::Spill) and keep
// only their small tables and the operations kept as drawn. A spilled or packed page is the
// same TMetafile in the same slot, so page counts, GetMetaImage, page ranges, printing,
// export, find and the window's thumbnails see no difference: they read the page back when
// they walk it. The file is unnamed from its creation, and goes with the last page that reads
// from it. With no budget (0) pages are kept as recorded.
//
// The packing thread only reads the finished lists it is given and hands every list back with
// its packed form: pages are swapped for their packed forms, and lists are let go, on the
// engine's thread, when it stores its next page (a page that was spilled or stored again in
// the meantime keeps what it has). A page still on its way when the run ends stays as
// recorded.
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/core/ScopeExit.h"
#include "platform/graphics/PageSpill.h"
#include "platform/graphics/PaintOp.h"
#include "platform/ui/System.h"
#include "vxPrev/vxPrev.h"

using namespace vx;

namespace {

constexpr Integer kDefaultPageBudgetMB = 64;

// VX_PAGE_BUDGET_MB when it holds a whole number of megabytes, else -1.
Integer BudgetFromEnvironment() {
  const char* text = std::getenv("VX_PAGE_BUDGET_MB");
  if (!text || !*text) return -1;
  char* end = nullptr;
  const long mb = std::strtol(text, &end, 10);
  if (*end != '\0' || mb < 0 || mb > 1024L * 1024) return -1;
  return static_cast<Integer>(mb);
}

}  // namespace

namespace {

// Packs finished page lists on its own thread (see the head of this file).
class TPagePacker {
 public:
  struct TJob {
    size_t Slot = 0;
    std::shared_ptr<const TDisplayList> List, Packed;  // Packed: null when packing failed
  };

  TPagePacker() : thread_([this] { Loop(); }) {}
  // Waits for the page being packed; jobs and results are let go here, on the owner's thread.
  ~TPagePacker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  TPagePacker(const TPagePacker&) = delete;
  TPagePacker& operator=(const TPagePacker&) = delete;

  void Submit(size_t slot, std::shared_ptr<const TDisplayList> list) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back({slot, std::move(list), nullptr});
    }
    wake_.notify_one();
  }
  std::deque<TJob> TakeDone() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(done_, {});
  }

 private:
  void Loop() {
    for (;;) {
      TJob job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      try {
        job.Packed = job.List->Pack();
      } catch (...) {
        job.Packed.reset();  // the page stays as recorded
      }
      std::lock_guard<std::mutex> lock(mutex_);
      done_.push_back(std::move(job));
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<TJob> queue_, done_;
  bool stop_ = false;
  std::thread thread_;  // last: starts when everything it uses exists
};

}  // namespace

struct TCustomvxPrev::TPageSpill {
  size_t Budget = 0;              // bytes; 0: no limit
  size_t Held = 0;                // bytes the stored pages hold in memory
  std::vector<size_t> PageBytes;  // what each page counts in Held
  size_t Next = 0;                // the oldest page that may still be in memory in full
  std::shared_ptr<TPageSpillFile> File;
  std::unique_ptr<TPagePacker> Packer;  // last, so destroyed first: it may hold pages of this store
};

Integer TCustomvxPrev::PageBudgetMB() const {
  if (FPageBudgetMB >= 0) return FPageBudgetMB;
  const Integer fromEnvironment = BudgetFromEnvironment();
  return fromEnvironment >= 0 ? fromEnvironment : kDefaultPageBudgetMB;
}

Integer TCustomvxPrev::SpilledPageCount() const {
  Integer n = 0;
  for (const auto& page : MetaImageList)
    if (page && page->Content() && page->Content()->Spilled()) ++n;
  return n;
}

void TCustomvxPrev::KeepPagesWithinBudget(size_t Stored) {
  if (!FPageSpill) {
    FPageSpill = std::make_shared<TPageSpill>();
    FPageSpill->Budget = static_cast<size_t>(PageBudgetMB()) << 20;
  }
  TPageSpill& s = *FPageSpill;
  if (s.Budget == 0) return;
  if (s.PageBytes.size() < MetaImageList.size()) s.PageBytes.resize(MetaImageList.size(), 0);
  auto recount = [&](size_t slot) {
    const std::unique_ptr<TMetafile>& page = MetaImageList[slot];
    s.Held -= s.PageBytes[slot];
    s.PageBytes[slot] = page ? page->ContentBytes() : 0;
    s.Held += s.PageBytes[slot];
  };
  if (!s.Packer) s.Packer = std::make_unique<TPagePacker>();
  for (TPagePacker::TJob& done : s.Packer->TakeDone()) {
    if (!done.Packed || done.Slot >= MetaImageList.size()) continue;
    TMetafile* page = MetaImageList[done.Slot].get();
    if (!page || page->Content() != done.List) continue;  // spilled or stored again since
    page->ReplaceContent(std::move(done.Packed));
    recount(done.Slot);
  }
  const std::unique_ptr<TMetafile>& stored = MetaImageList[Stored];
  if (stored && stored->Content() && !stored->Content()->Packed())
    s.Packer->Submit(Stored, stored->Content());
  recount(Stored);
  s.Next = std::min(s.Next, Stored);
  for (; s.Held > s.Budget && s.Next < MetaImageList.size(); ++s.Next) {
    TMetafile* page = MetaImageList[s.Next].get();
    if (!page || !page->Content() || page->Content()->Spilled()) continue;
    if (!s.File) s.File = std::make_shared<TPageSpillFile>(TemporaryFolder());
    page->ReplaceContent(page->Content()->Spill(s.File));
    recount(s.Next);
  }
}

void TCustomvxPrev::DropFailedRun() {
  const Integer done = FPageNumber;
  ForgetRun();
  CleanUpAfterError([&] { ReportProgress(pwRecording, done, done, 0, true); });
}
