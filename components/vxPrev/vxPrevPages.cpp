// The page store's memory budget. A page is packed as it is stored (its encoded operations
// deflated in memory, TDisplayList::Pack: a third of the room, read back in microseconds),
// and counts with the bytes it then holds (TMetafile::ContentBytes); while the pages in
// memory take more than the budget, the oldest of them hand their packed operations to a
// temporary file (TDisplayList::Spill) and keep only their small tables and the operations
// kept as drawn. With no budget (0) pages are kept as recorded. A spilled page is the same
// TMetafile in the same slot, so page counts, GetMetaImage, page ranges, printing, export,
// find and the window's thumbnails see no difference: they read the page back when they walk
// it. The file is unnamed from its creation, and goes with the last page that reads from it.
#include <algorithm>
#include <cstdlib>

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

struct TCustomvxPrev::TPageSpill {
  size_t Budget = 0;              // bytes; 0: no limit
  size_t Held = 0;                // bytes the stored pages hold in memory
  std::vector<size_t> PageBytes;  // what each page counts in Held
  size_t Next = 0;                // the oldest page that may still be in memory in full
  std::shared_ptr<TPageSpillFile> File;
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
  const std::unique_ptr<TMetafile>& stored = MetaImageList[Stored];
  if (stored && stored->Content() && !stored->Content()->Packed())
    stored->ReplaceContent(stored->Content()->Pack());
  s.Held -= s.PageBytes[Stored];
  s.PageBytes[Stored] = stored ? stored->ContentBytes() : 0;
  s.Held += s.PageBytes[Stored];
  s.Next = std::min(s.Next, Stored);
  for (; s.Held > s.Budget && s.Next < MetaImageList.size(); ++s.Next) {
    TMetafile* page = MetaImageList[s.Next].get();
    if (!page || !page->Content() || page->Content()->Spilled()) continue;
    if (!s.File) s.File = std::make_shared<TPageSpillFile>(TemporaryFolder());
    page->ReplaceContent(page->Content()->Spill(s.File));
    s.Held -= s.PageBytes[s.Next];
    s.PageBytes[s.Next] = page->ContentBytes();
    s.Held += s.PageBytes[s.Next];
  }
}

void TCustomvxPrev::DropFailedRun() {
  const Integer done = FPageNumber;
  ForgetRun();
  CleanUpAfterError([&] { ReportProgress(pwRecording, done, done, 0, true); });
}
