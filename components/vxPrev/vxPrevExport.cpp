// Export of the recorded pages to PDF, PNG and SVG files.
#include <algorithm>

#include "platform/core/ScopeExit.h"
#include "platform/graphics/Export.h"
#include "vxPrev/vxPrev.h"

using namespace vx;

std::vector<Integer> TCustomvxPrev::PagesOf(const TvxPrevPageSet& Pages) const {
  std::vector<Integer> out;
  if (FDrawType != dtCont || MetaImageList.empty()) return out;
  const Integer count = std::min<Integer>(FPageCount, static_cast<Integer>(MetaImageList.size()));
  Integer from = 1, to = count;
  if (Pages.Which == epCurrent) {
    from = to = std::clamp<Integer>(FPageNumber, 1, count);
  } else if (Pages.Which == epRange) {
    from = std::clamp<Integer>(std::min(Pages.From, Pages.To), 1, count);
    to = std::clamp<Integer>(std::max(Pages.From, Pages.To), 1, count);
  }
  for (Integer p = from; p <= to; ++p) out.push_back(p);
  return out;
}

// Each page composed as for the printer: the page background is left out (it belongs to the
// screen) and OnBeforeView draws its overlay. Pages are copies that share the recording.
std::vector<TMetafile> TCustomvxPrev::ComposeForExport(const TvxPrevPageSet& Pages) {
  std::vector<TMetafile> out;
  const std::vector<Integer> pages = PagesOf(Pages);
  if (pages.empty()) return out;
  // After the window closed the view size is 0 ("take the paper again"): compose at the
  // size the pages were recorded at.
  const Integer keptW = FViewWidth, keptH = FViewHeight;
  const bool keptPrinting = FPrinting;
  TScopeExit restore([&]() noexcept {
    FViewWidth = keptW;
    FViewHeight = keptH;
    FPrinting = keptPrinting;
  });
  const TMetafile* first = MetaImageList[static_cast<size_t>(pages.front() - 1)].get();
  if (first && (FViewWidth == 0 || FViewHeight == 0)) {
    FViewWidth = first->MMWidth() / 10;
    FViewHeight = first->MMHeight() / 10;
  }
  FPrinting = true;
  for (Integer p : pages)
    if (TMetafile* image = GetMetaImage(p)) out.push_back(*image);
  return out;
}

void TCustomvxPrev::ExportPdf(const String& FileName, const TvxPrevPageSet& Pages) {
  std::vector<TMetafile> pages = ComposeForExport(Pages);
  if (pages.empty()) return;
  vx::ExportPdf(pages, FileName, FTitle);
}

std::vector<String> TCustomvxPrev::ExportPng(const String& FileName, Integer Dpi,
                                             const TvxPrevPageSet& Pages) {
  std::vector<TMetafile> pages = ComposeForExport(Pages);
  if (pages.empty()) return {};
  return vx::ExportPng(pages, FileName, std::clamp<Integer>(Dpi, 10, 600));
}

std::vector<String> TCustomvxPrev::ExportSvg(const String& FileName, const TvxPrevPageSet& Pages) {
  std::vector<TMetafile> pages = ComposeForExport(Pages);
  if (pages.empty()) return {};
  return vx::ExportSvg(pages, FileName);
}
