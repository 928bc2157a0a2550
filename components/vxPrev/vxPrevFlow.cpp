// The preview flow: finding or creating the preview window, drawing the report and showing
// it modally or without waiting, showing a page from code, closing, hiding the page image.
#include "platform/core/ScopeExit.h"
#include "platform/ui/Dialogs.h"
#include "vxPrev/vxPrev.h"

using namespace vx;

namespace {
const char16_t kShowingText[] = u"表示中のフォームをモーダル表示で開くことはできません(矛盾)．　　";
const char16_t kEngineCaption[] = u"印刷プレビュー制御コンポーネント";
TPreviewFormFactory gPreviewFormFactory = nullptr;
}  // namespace

TPreviewFormFactory vx::PreviewFormFactory() { return gPreviewFormFactory; }

void vx::SetPreviewFormFactory(TPreviewFormFactory Factory) { gPreviewFormFactory = Factory; }

bool TCustomvxPrev::WindowVisible() const { return FView.Form && FView.Form->Visible(); }

bool TCustomvxPrev::PrepareForm() {
  FView.MadeByEngine = false;
  if (FFormName.empty()) {
    if (FView.Form) {
      FFormName = FView.Form->Name();
      auto* window = dynamic_cast<TvxPrevViewer*>(FView.Form);
      if (!window) return false;
      window->SetvxPrev(this);
      return true;
    }
    EnsurePreviewFormFactory();
    TForm* form = PreviewFormFactory()(*this);
    auto* window = dynamic_cast<TvxPrevViewer*>(form);
    if (!window) {
      delete form;  // a form that cannot show pages is no preview window
      return false;
    }
    FView.Form = form;
    FFormName = form->Name() + u"__" + Name();
    window->SetvxPrev(this);
    FView.MadeByEngine = true;
    return true;
  }
  TComponent& app = Application::Components();
  for (int i = 0; i < app.ComponentCount(); ++i) {
    TComponent* c = app.Components(i);
    if (UpperCase(c->Name()) != UpperCase(FFormName)) continue;
    if (dynamic_cast<TvxPrevViewer*>(c) && dynamic_cast<TForm*>(c)) {
      if (!FView.Form) FView.Form = dynamic_cast<TForm*>(c);
      if (auto* bound = dynamic_cast<TvxPrevViewer*>(FView.Form)) bound->SetvxPrev(this);
      return true;
    }
    if (auto* form = dynamic_cast<TForm*>(c)) {
      if (!FView.Form) FView.Form = form;
      return false;
    }
  }
  return false;
}

void TCustomvxPrev::ShowPreview() {
  // A second modal preview from inside the showing one is told why nothing happens.
  if (FView.Showing) {
    DialogHandler().MessageBox({kShowingText, kEngineCaption, TMsgIcon::Warning,
                                TMsgButtons::OK});
    return;
  }
  if (!OpenPreview()) return;
  TScopeExit displayEnds([this]() noexcept { fgDisplay = true; });
  if (PrepareForm()) {
    // A window made for a run that failed or was cancelled is not left behind for the next
    // preview.
    auto dropMadeWindow = [this] {
      if (!FView.MadeByEngine) return;
      TForm* made = FView.Form;
      FView.Form = nullptr;
      FFormName.clear();
      FView.MadeByEngine = false;
      delete made;
    };
    bool drawn = false;
    try {
      drawn = RunReport();
    } catch (...) {
      dropMadeWindow();
      throw;
    }
    if (!drawn) {  // cancelled: there is nothing to show
      dropMadeWindow();
      return;
    }
    FView.Showing = true;
    TForm* form = FView.Form;
    const bool autoCreated = FView.MadeByEngine;
    form->ShowModal();  // a window the engine created is gone when this returns
    if (autoCreated) {
      FView.Form = nullptr;
      FFormName.clear();
    }
    return;
  }
  try {
    if (!RunReport()) return;
    FView.Showing = true;
    if (FView.Form) FView.Form->ShowModal();
    FViewWidth = 0;
    FViewHeight = 0;
  } catch (...) {
  }
  FView.Showing = false;
}

bool TCustomvxPrev::OpenPreview() {
  if (!fgDisplay) return false;
  if (AcrobatOut()) {
    if (FDrawType == dtCont) Print();
    return false;
  }
  fgDisplay = false;
  return true;
}

void TCustomvxPrev::ShowPreviewModeless() {
  if (!OpenPreview()) return;
  TScopeExit displayEnds([this]() noexcept { fgDisplay = true; });
  if (FView.Showing) {
    if (auto* window = dynamic_cast<TvxPrevViewer*>(FView.Form)) window->BringToFront();
    return;
  }
  if (PrepareForm()) {
    if (!RunReport()) return;  // cancelled: nothing to show
    // Showing raises OnFormShow, which may close the window again; closing clears the flag, so
    // it is set before and not after, or a closed window would block every later preview.
    FView.Showing = true;
    try {
      FView.Form->Show();
    } catch (...) {
      FView.Showing = false;
      throw;
    }
  }
}

void TCustomvxPrev::PrintFromWindow() {
  if (auto* window = dynamic_cast<TvxPrevViewer*>(FView.Form)) window->PrintBtnClick(this);
}

bool TCustomvxPrev::Display(Integer Page) {
  // The preview's own guard (fgDisplay) is down for the whole of a modal preview, when the
  // window's events most need to show a page; only a display already running is refused.
  auto* window = dynamic_cast<TvxPrevViewer*>(FView.Form);
  if (!window || !FView.Form->Visible() || FInDisplay) return false;
  if (Page < 1 || Page > FPageCount) return false;
  FInDisplay = true;
  TScopeExit displayEnds([this]() noexcept { FInDisplay = false; });
  FPageNumber = Page;
  window->DrawMetaImage();
  return true;
}

void TCustomvxPrev::Close() {
  if (AcrobatOut()) return;
  if (FView.Form) FView.Form->Close();
}

void TCustomvxPrev::SetImageVisible(bool Value) {
  if (Value == FImageVisible) return;
  FImageVisible = Value;
  auto* window = dynamic_cast<TvxPrevViewer*>(FView.Form);
  if (!window) return;
  window->SetImageVisible(Value, Value && FImageShade);
  if (Value) Display(FPageNumber);
}
