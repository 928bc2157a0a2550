// The window's layout, binding to the engine, first display, zoom, navigation, mouse and
// closing.
#include "VXPREVFRM/VXPREVFRM.h"

#include <algorithm>

#include "platform/core/ScopeExit.h"
#include "platform/graphics/Picture.h"

using namespace vx;

// One entry per button, in the order of the TvxPrevButton values: the constructor walks the table
// by index and casts that index to the button. It takes Caption, Hint and Width from each entry,
// and ArrangeButtons adds the themed extra to Width again on every call.
const TvxPrevButtonDesign vx::kButtonDesign[kButtonCount] = {
    {u"PrintBtn", u"印刷 (&P)", u"印刷", 80},
    {u"PrinterSetBtn", u"プリンタ設定", u"プリンタと用紙の設定保存", 80},
    {u"FirstPageBtn", u"先頭頁", u"先頭頁", 52},
    {u"PriorPageBtn", u"前頁", u"前頁", 52},
    {u"NextPageBtn", u"次頁", u"次頁", 52},
    {u"LastPageBtn", u"最終頁", u"最終頁", 52},
    {u"ZoomDownBtn", u"縮小", u"縮小", 52},
    {u"ZoomUpBtn", u"拡大", u"拡大", 52},
    {u"PageWholeBtn", u"全体", u"全体表示", 52},
    {u"PageWidthBtn", u"頁幅", u"横幅基準表示", 52},
    {u"HelpBtn", u"ヘルプ", u"ヘルプ", 52},
    {u"InfoBtn", u"情報", u"バージョン情報", 52},
    {u"CloseBtn", u"閉じる", u"閉じる", 52},
};

namespace {

// Left edge of the first button. ArrangeButtons puts each later visible button one unit past the
// right edge of the one before it.
constexpr int kFirstButtonLeft = 5;
// Themed buttons draw a wider border.
constexpr int kThemedExtraWidth = 3;
// Margin kept on each side of the page in whole-page and page-width zoom.
constexpr int kWholePageMargin = kImageMargin;
// FormCanResize raises each proposed side to at least this, so a drag to 200 × 500 becomes 350 ×
// 500.
constexpr int kMinFormSize = 350;
// Room between the last button and the page box.
constexpr int kPageBoxGap = 8;

// The constructor gives a glyph to the first three items only. The fourth is the one PopupClick
// passes over, so choosing it only closes the menu.
const char16_t* const kPopupCaptions[] = {u"現在の頁をコピー", u"画面をコピー", u"画面ハードコピー",
                                          u"キャンセル"};

// A name for a new window that no other component of its owner carries.
String FreeFormName(TComponent* owner) {
  // Tries the bare base first, then base_1, base_2 and so on, and returns the first name the owner
  // does not hold. If the base and base_1 are taken, the result is base_2. With no owner the base
  // is returned at once.
  const String base = u"vxPrevForm";
  if (!owner || !owner->FindComponent(base)) return base;
  for (int n = 1;; ++n) {
    String name = base + u"_" + IntToStr(n);
    if (!owner->FindComponent(name)) return name;
  }
}

}  // namespace

// A factory that is already set is kept. The window it creates has the engine as its owner.
void vx::EnsurePreviewFormFactory() {
  if (PreviewFormFactory()) return;
  SetPreviewFormFactory([](TCustomvxPrev& Engine) -> TForm* {
    return NewComponent<TvxPrevForm>(&Engine);
  });
}

// The name is set first. Buttons are added in index order with their plain and pressed glyphs.
// Only the first button gets its left position here; ArrangeButtons places the rest once an engine
// is bound.
TvxPrevForm::TvxPrevForm(TComponent* AOwner) : TForm(AOwner), FWindow(CreatePreviewWindow()) {
  SetName(FreeFormName(AOwner));
  TPreviewWindow& w = *FWindow;
  w.SetCaption(u"vxPrevForm");
  w.SetBorderIcons(kIconSystemMenu);
  w.SetBoxColor(clBtnFace);
  w.SetPosition(TWinPosition::Default);
  for (int i = 0; i < kButtonCount; ++i) {
    const auto b = static_cast<TvxPrevButton>(i);
    w.AddButton({kButtonDesign[i].Caption, kButtonDesign[i].Hint, kButtonDesign[i].Width,
                 ButtonGlyph(b, false).Svg, ButtonGlyph(b, true).Svg});
    w.SetButtonLeft(i, i == 0 ? kFirstButtonLeft : 0);
  }
  for (int i = 0; i < 4; ++i)
    w.AddPopupItem({kPopupCaptions[i],
                    i < 3 ? PopupGlyph(static_cast<TvxPrevPopupItem>(i)).Svg : std::string_view()});
  // Frame and shadow stay hidden until DrawMetaImage shows a page.
  w.SetFrameVisible(false);
  w.SetShadowVisible(false);
  w.SetFrameColor(clBlack);
  SetUpExtras();

  TPreviewWindowEvents& e = w.Events;
  // Maps a button index to its handler. TakesCommands drops every command routed here while the
  // engine prints.
  e.ButtonClick = [this](int b) {
    if (!TakesCommands()) return;
    switch (b) {
      case PrintBtn: PrintBtnClick(this); break;
      case PrinterSetBtn: PrinterSetBtnClick(this); break;
      case FirstPageBtn: FirstPageBtnClick(this); break;
      case PriorPageBtn: PriorPageBtnClick(this); break;
      case NextPageBtn: NextPageBtnClick(this); break;
      case LastPageBtn: LastPageBtnClick(this); break;
      case ZoomDownBtn: ZoomDownBtnClick(this); break;
      case ZoomUpBtn: ZoomUpBtnClick(this); break;
      case PageWholeBtn: PageWholeBtnClick(this); break;
      case PageWidthBtn: PageWidthBtnClick(this); break;
      case CloseBtn: CloseBtnClick(this); break;
      default: break;  // Help and Info have no command
    }
  };
  // The export items are split by kind: picture and document exports go to ExportExecute, table
  // exports to ExportTableExecute.
  e.PopupClick = [this](int item) {
    if (!TakesCommands()) return;
    switch (item) {
      case PageCopyItem: ActionPageCopyExecute(this); break;
      case DispCopyItem: ActionDispCopyExecute(this); break;
      case HardCopyItem: ActionHardCopyExecute(this); break;
      case ExportPdfItem:
      case ExportPngItem:
      case ExportSvgItem: ExportExecute(static_cast<TvxPrevPopupItem>(item)); break;
      case ExportXlsxItem:
      case ExportCsvItem: ExportTableExecute(static_cast<TvxPrevPopupItem>(item)); break;
      default: break;  // Cancel only closes the menu
    }
  };
  e.ImageMouseDown = [this](TWinMouseButton b, int x, int y) {
    if (TakesCommands()) Image1MouseDown(b, x, y);
  };
  e.ImageDragOver = [this](int x, int y) {
    if (TakesCommands()) Image1DragOver(x, y);
  };
  e.ImageDragDrop = [this](int x, int y) {
    if (TakesCommands()) Image1DragDrop(x, y);
  };
  e.Wheel = [this](int delta, bool ctrl) {
    if (TakesCommands()) ScrollBox1MouseWheel(delta, ctrl);
  };
  // While the engine prints, the only key acted on is Escape, and it cancels the engine's work.
  e.Key = [this](TWinKey k) {
    if (TakesCommands()) FormKeyDown(k);
    else if (k == TWinKey::Escape) FPrev->CancelWork();
  };
  // FormCanResize may enlarge the proposed size in place. The returned flag tells the window
  // whether to resize at all.
  e.CanResize = [this](int& nw, int& nh) {
    bool resize = true;
    FormCanResize(nw, nh, resize);
    return resize;
  };
  e.Resize = [this] { FormResize(); };
  // While printing, a request to close cancels the work instead of closing the window.
  e.CloseRequest = [this] {
    if (TakesCommands()) Close();
    else FPrev->CancelWork();
  };
  e.ShowingChanged = [this](bool v) { CMShowingChanged(v); };
  e.SysCommand = [this](int cmd) { return WMSysCommand(cmd); };
  // Runs last, after every event is wired, because it may bind an engine and draw at once.
  FormCreate();
}

// The engine lets pending messages in after every printed page. A command of the user's
// taken there would page, zoom, drag or print in the middle of the print, so while it prints
// the window takes only the cancel: its button, Escape, or closing the window.
bool TvxPrevForm::TakesCommands() const { return !FPrev || !FPrev->Printing(); }

// Detach does nothing when BeforeDestruction has already run, since FPrev is then null.
TvxPrevForm::~TvxPrevForm() {
  // A window that lived on the stack or as a member gets here without BeforeDestruction.
  Detach();
  // The window must not call back into a form that is going away.
  if (FWindow) FWindow->Events = {};
}

// OnFormDestroy runs while the engine is still bound. Detach follows, so the engine no longer
// refers to this window during the base class's teardown.
void TvxPrevForm::BeforeDestruction() {
  FormDestroy();
  Detach();
  TForm::BeforeDestruction();
}

// The engine's Form and Showing are cleared only while Form still points here, so a window that
// has since taken over the view keeps it. A second call returns at the first check.
void TvxPrevForm::Detach() {
  if (!FPrev) return;
  FView->Progress = nullptr;
  if (FView->Form == this) {
    FView->Form = nullptr;
    FView->Showing = false;
  }
  FPrev->RemoveFreeNotification(this);
  FPrev = nullptr;
  FView = nullptr;
}

// The engine is going away, so both pointers are dropped without calling back into it, unlike
// Detach.
void TvxPrevForm::Notification(TComponent* AComponent, TOperation Operation) {
  TForm::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPrev) {
    FPrev = nullptr;
    FView = nullptr;
  }
}

// Creation and binding ------------------------------------------------------------------

void TvxPrevForm::FormCreate() {
  // Until a page is shown, Close is the only enabled button and the image is hidden.
  for (int i = 0; i < kButtonCount; ++i) FWindow->SetButtonEnabled(i, i == CloseBtn);
  FWindow->SetImageVisible(false);
  FPrev = nullptr;
  FView = nullptr;
  fgView = false;
  // An engine placed on a window designed from this one binds itself and draws at once.
  for (int i = 0; i < ComponentCount(); ++i) {
    // Binds the first engine found among the window's own components and ignores any others.
    if (auto* engine = dynamic_cast<TCustomvxPrev*>(Components(i))) {
      FPrev = engine;
      engine->FreeNotification(this);
      engine->SetFormName(Name());
      FView = &engine->AttachWindow(*this);
      engine->DrawReport();
      ApplyFormSettings();
      break;
    }
  }
}

// A null engine is ignored. Rebinding to a different engine first removes this window's free
// notification and progress hook from the old one. A window already showing keeps its layout,
// because the form settings apply only while it is hidden.
void TvxPrevForm::SetvxPrev(TCustomvxPrev* Value) {
  if (!Value) return;
  if (FPrev && FPrev != Value) FPrev->RemoveFreeNotification(this);
  if (FPrev && FPrev != Value) FView->Progress = nullptr;
  FPrev = Value;
  FPrev->FreeNotification(this);
  FView = &FPrev->AttachWindow(*this);
  FView->Progress = [this](TObject*, const TvxPrevProgress& p, bool& cancel) {
    EngineProgress(p, cancel);
  };
  if (!Visible()) ApplyFormSettings();
  for (int item : {ExportXlsxItem, ExportCsvItem})
    FWindow->SetPopupItemVisible(item, FPrev->CanExportTable());
}

// An empty title is replaced by a default that is also written back to the engine. The box colour
// is taken from the engine only while it still has its initial clBtnFace.
void TvxPrevForm::ApplyFormSettings() {
  TCustomvxPrev* E = FPrev;
  if (!E) return;
  TPreviewWindow& w = *FWindow;
  if (E->Title().empty()) E->SetTitle(u"印刷プレビュー");
  w.SetCaption(E->Title());
  w.SetBorderIcons(E->FormBorderIcons());
  w.SetStatusBarVisible(E->FormStatusBar());
  w.SetToolBarVisible(E->FormIconBar());
  w.SetIcon(&E->FormIcon());
  w.SetBorderStyle(static_cast<TWinBorder>(E->FormBorderStyle()));
  w.SetBounds({E->FormLeft(), E->FormTop(), E->FormWidth(), E->FormHeight()});
  if (w.BoxColor() == clBtnFace) w.SetBoxColor(E->FormColor());

  // The desktop as a whole counts only for the full screen; otherwise it means the monitor
  // of the active window.
  const TWinMonitor monitor =
      DefaultMonitor == TWinMonitor::Desktop ? TWinMonitor::Active : DefaultMonitor;
  // Full screen forces a single border and covers the whole chosen monitor area. Work area passes
  // true to MonitorRect and uses the designed position. Normal takes the engine's position
  // setting.
  switch (E->FormWindowState()) {
    case fwFullScreen:
      w.SetBorderStyle(TWinBorder::Single);
      w.SetBounds(w.MonitorRect(DefaultMonitor == TWinMonitor::Desktop ? TWinMonitor::Desktop
                                                                       : monitor,
                                false));
      break;
    case fwWorkArea:
      w.SetPosition(TWinPosition::Designed);
      w.SetBounds(w.MonitorRect(monitor, true));
      break;
    case fwMinimized: w.SetShowState(TWinShowState::Minimized); break;
    case fwMaximized: w.SetShowState(TWinShowState::Maximized); break;
    case fwNormal: w.SetPosition(static_cast<TWinPosition>(E->FormPosition())); break;
  }
  ArrangeButtons();
}

// Each button's visibility comes from its bit in the engine's BtnOptions. Widths are reset from
// the design on every call, so repeated calls never grow them. Unthemed, with Print, PrinterSet
// and FirstPage visible, the lefts are 5, 86 and 167, x ends at 220 and the page box starts at
// 228.
void TvxPrevForm::ArrangeButtons() {
  if (!FPrev) return;
  TPreviewWindow& w = *FWindow;
  for (int i = 0; i < kButtonCount; ++i) {
    bool shown = (FPrev->BtnOptions() & BtnBit(static_cast<TvxPrevBtnOption>(i))) != 0;
    // Recorded pages keep the paper they were drawn for.
    if (i == PrinterSetBtn && FPrev->DrawType() == dtCont) shown = false;
    w.SetButtonVisible(i, shown);
  }
  // Widths are final before placing, so a themed bar neither overlaps nor grows on reuse.
  const int extra = w.ThemesActive() ? kThemedExtraWidth : 0;
  int x = kFirstButtonLeft;
  for (int i = 0; i < kButtonCount; ++i) {
    w.SetButtonWidth(i, kButtonDesign[i].Width + extra);
    if (!w.ButtonVisible(i)) continue;
    w.SetButtonLeft(i, x);
    x += w.ButtonWidth(i) + 1;
  }
  w.SetPageBoxLeft(x + kPageBoxGap);
}

// With themes active, an enabled button is also raised on top.
void TvxPrevForm::SetButtonEnabled(TvxPrevButton Button, bool Enabled) {
  if (FWindow->ThemesActive()) FWindow->SetButtonOnTop(Button, Enabled);
  FWindow->SetButtonEnabled(Button, Enabled);
}

// Showing -----------------------------------------------------------------------------

bool TvxPrevForm::Visible() const { return FWindow->Visible(); }

void TvxPrevForm::BringToFront() { FWindow->BringToFront(); }

// The frame follows the image, while the shadow is set on its own.
void TvxPrevForm::SetImageVisible(bool Visible, bool Shadow) {
  FWindow->SetImageVisible(Visible);
  FWindow->SetFrameVisible(Visible);
  FWindow->SetShadowVisible(Shadow);
}

void TvxPrevForm::Show() { FWindow->Show(); }

// FInModal makes Close defer freeing to this method. The scope guard clears the flag even if the
// show throws. After delete this, only a constant is returned, so no member is touched. The result
// is always the cancel value.
int TvxPrevForm::ShowModal() {
  FInModal = true;
  FFreeAfterClose = false;
  {
    TScopeExit leave([this]() noexcept { FInModal = false; });
    FWindow->ShowModal();
  }
  // A window the engine created is freed once its modal show has ended.
  if (FFreeAfterClose) delete this;
  return kModalResultCancel;
}

// Order: close query, then the close handler picks the action, which starts as hide. Only caFree
// goes past hiding. Inside a modal show the freeing is left to ShowModal; otherwise it is posted,
// and the posted call deletes only while FAlive still has an owner.
void TvxPrevForm::Close() {
  if (!Visible()) return;
  bool canClose = true;
  FormCloseQuery(this, canClose);
  if (!canClose) return;
  TCloseAction action = caHide;
  FormClose(this, action);
  if (action == caNone) return;
  if (action == caMinimize) {
    FWindow->SetShowState(TWinShowState::Minimized);
    return;
  }
  FWindow->Hide();
  if (action != caFree) return;
  if (FInModal) {
    FFreeAfterClose = true;
    return;
  }
  // Not inside this window's own handler any more when the posted call runs.
  std::weak_ptr<int> alive = FAlive;
  Application::Post([this, alive] {
    if (alive.lock()) delete this;
  });
}

// Without an engine, a show only records that the view started. With an engine, the window is
// docked into the engine's parent when it has one.
void TvxPrevForm::CMShowingChanged(bool Showing) {
  ImageDragFlag = false;
  if (!FPrev) {
    if (Showing) fgView = true;
    return;
  }
  if (Showing && FPrev->FormParent()) FWindow->DockInto(FPrev->FormParent());
  if (!Showing) return;
  // The form's own showing handling (OnFormShow) comes first: what it sets, the zoom for one,
  // holds for the first view, and a handler that closes the window leaves nothing to view.
  FormShow();
  if (FPrev && Visible()) StartView();
}

// The zoom and first draw happen only when the current page can be composed, and fgStart marks
// that stretch until the scope guard resets it. Any zoom type other than page width falls back to
// whole page. The repaint runs in either case.
void TvxPrevForm::StartView() {
  if (!FPrev) return;
  TPreviewWindow& w = *FWindow;
  w.SetDoubleBuffered(true);
  fgView = true;
  w.SetCaption(FPrev->Title());
  // The run may have dropped the printer-setup button since the window was bound.
  ArrangeButtons();
  if (FPrev->GetMetaImage(FPrev->PageNumber())) {
    fgStart = true;
    TScopeExit started([this]() noexcept { fgStart = false; });
    w.SetAutoScroll(true);
    w.SetScrollMargin(10);
    w.SetImageVisible(FPrev->ImageVisible());
    if (FPrev->ZoomType() == ztPageWidth) PageWidthZoom();
    else PageWholeZoom();
    DrawMetaImage();
    Application::ProcessMessages();
  }
  w.Repaint();
}

// Raising the token makes any pending draw-ahead call for an earlier page return without work.
// Each ProcessMessages can run handlers that detach the engine, which is why FPrev is checked
// again after each one.
void TvxPrevForm::DrawMetaImage() {
  if (!FPrev) return;
  ++FAheadToken;  // what was being drawn ahead for the page shown before is not wanted now
  TPreviewWindow& w = *FWindow;
  if (w.ImageVisible()) {
    Application::ProcessMessages();
    if (!FPrev) return;
    w.SetPicture(FPrev->GetMetaImage(FPrev->PageNumber()));
    w.SetFrameVisible(true);
    w.SetShadowVisible(FPrev->ImageShade());
    UpdateShade();
    if (FPrev->OnAfterView) FPrev->OnAfterView(this, FPrev->PageNumber());
    Application::ProcessMessages();
    if (!FPrev) return;
    if (w.WantsPagesAhead()) {
      // Not at once: while the user holds a key or drags the window's edge, a page change or
      // a resize follows within a few milliseconds and the pages drawn ahead would only
      // slow it down.
      std::weak_ptr<int> alive = FAlive;
      Application::PostAfter(kPagesAheadDelayMs, [this, alive, token = FAheadToken] {
        if (alive.lock()) DrawPagesAhead(token, 0);
      });
    }
  }
  // The buttons and the status bar follow the page number even while the image is hidden,
  // so a navigation click never leaves its buttons disabled.
  EnableNavigation();
  UpdateExtras();
}

// Draws at most one page per call, then posts itself for the next step, so input is handled
// between pages. Order: next, previous, last, skipping pages out of range or equal to the current
// one. On page 1 of 50, step 0 draws page 2 and step 2 draws page 50. A failed ComposeAhead stops
// the whole chain.
void TvxPrevForm::DrawPagesAhead(uint64_t Token, int Step) {
  if (Token != FAheadToken || !FPrev || !FWindow->WantsPagesAhead()) return;
  const Integer page = FPrev->PageNumber(), count = FPrev->PageCount();
  const Integer wanted[] = {page + 1, page - 1, count};
  for (; Step < 3; ++Step) {
    const Integer q = wanted[Step];
    if (q < 1 || q > count || q == page) continue;
    TMetafile ahead;
    // An engine that cannot compose a page ahead cannot compose any.
    if (!FPrev->ComposeAhead(q, ahead)) return;
    FWindow->DrawPageAhead(ahead);
    break;
  }
  if (++Step >= 3) return;
  std::weak_ptr<int> alive = FAlive;
  Application::Post([this, alive, Token, Step] {
    if (alive.lock()) DrawPagesAhead(Token, Step);
  });
}

// Page 0 means no page, so print, setup and zoom stay disabled. On page 1 of 1 every navigation
// button is disabled. Panel 1 is overwritten only when the engine supplies text.
void TvxPrevForm::EnableNavigation() {
  const Integer page = FPrev->PageNumber(), count = FPrev->PageCount();
  for (TvxPrevButton b : {PrintBtn, PrinterSetBtn, PageWholeBtn, PageWidthBtn, ZoomDownBtn,
                          ZoomUpBtn})
    SetButtonEnabled(b, page > 0);
  SetButtonEnabled(FirstPageBtn, page > 1);
  SetButtonEnabled(PriorPageBtn, page > 1);
  SetButtonEnabled(NextPageBtn, page < count);
  SetButtonEnabled(LastPageBtn, page < count);
  const String paper = (FPrev->NoPrinter() || !FPrev->vxSetPrinter()) ? FPrev->DesignPaperName()
                                                                     : FPrev->vxSetPrinter()->PaperName();
  FWindow->SetPanelText(0, u" Page  " + IntToStr(page) + u"/" + IntToStr(count) + u"  " + paper);
  FWindow->SetPageBox(page, count);
  if (!FPrev->StatusBarText().empty()) FWindow->SetPanelText(1, FPrev->StatusBarText());
}

// The shadow sits 2 to the right and 2 down and is 2 larger. The frame starts one outside the
// image's top left and is 1 larger.
void TvxPrevForm::UpdateShade() {
  TPreviewWindow& w = *FWindow;
  if (!w.ImageVisible()) return;
  const TWinRect r = w.ImageBounds();
  w.SetShadowBounds({r.Left + 2, r.Top + 2, r.Width + 2, r.Height + 2});
  w.SetFrameColor(clBlack);
  w.SetFrameBounds({r.Left - 1, r.Top - 1, r.Width + 1, r.Height + 1});
  if (FPrev && FPrev->OnResize) FPrev->OnResize(this, FPrev->PageNumber());
}

// Zoom ----------------------------------------------------------------------------------

void TvxPrevForm::SetImageBounds() {
  // Zoom steps scale these stored fields, not the bounds the window reports back.
  FWindow->SetImageBounds({ImgLeft, ImgTop, ImgWidth, ImgHeight});
  ShowZoom();
}

void TvxPrevForm::ShowScrollBars(bool Visible) { FWindow->SetScrollBarsVisible(Visible); }

void TvxPrevForm::EnableZoomButtons() {
  if (!FPrev || !FPrev->ImageVisible()) return;
  SetButtonEnabled(ZoomUpBtn, true);
  SetButtonEnabled(ZoomDownBtn, true);
}

// R is paper height over width, since ImgHeight = R × ImgWidth. A page relatively taller than the
// box fills its height and is centred horizontally. In a 1000 × 600 box with R = 1.414 > 0.6,
// ImgHeight is 600 − 2 × margin and ImgWidth is that divided by 1.414.
void TvxPrevForm::PageWholeZoom() {
  if (!FPrev) return;
  TPreviewWindow& w = *FWindow;
  FPrev->SetZoomType(ztWholePage);
  ShowScrollBars(false);
  const double R = FPrev->GetViewPaperRatio();
  const int bw = w.BoxWidth(), bh = w.BoxHeight();
  if (bw > 0 && R > static_cast<double>(bh) / bw) {
    ImgTop = kWholePageMargin;
    ImgHeight = bh - 2 * kWholePageMargin;
    ImgWidth = static_cast<int>(ImgHeight / R);
    ImgLeft = static_cast<int>((bw - ImgWidth) / 2.0);
  } else {
    ImgLeft = kWholePageMargin;
    ImgWidth = bw - 2 * kWholePageMargin;
    ImgHeight = static_cast<int>(R * ImgWidth);
    ImgTop = static_cast<int>((bh - ImgHeight) / 2.0);
  }
  SetImageBounds();
  UpdateShade();
  Application::ProcessMessages();
  EnableZoomButtons();
}

// Scroll bars are shown and reset to the top left before the page is fitted to the box's client
// width.
void TvxPrevForm::PageWidthZoom() {
  if (!FPrev) return;
  TPreviewWindow& w = *FWindow;
  FPrev->SetZoomType(ztPageWidth);
  ShowScrollBars(true);
  w.SetScrollPositions(0, 0);
  const double R = FPrev->GetViewPaperRatio();
  ImgTop = kWholePageMargin;
  ImgLeft = kWholePageMargin;
  // Twice: the vertical scroll bar takes its room once the first size is applied.
  for (int pass = 0; pass < 2; ++pass) {
    ImgWidth = w.BoxClientWidth() - 2 * kWholePageMargin;
    ImgHeight = static_cast<int>(R * ImgWidth);
    SetImageBounds();
  }
  UpdateShade();
  Application::ProcessMessages();
  EnableZoomButtons();
}

void TvxPrevForm::PageWholeBtnClick(TObject*) { PageWholeZoom(); }
void TvxPrevForm::PageWidthBtnClick(TObject*) { PageWidthZoom(); }

// Each step keeps 90% of the stored width, so 500 becomes 450. At a shown width of 100 or less the
// button is disabled instead of shrinking. Zoom up is re-enabled either way.
void TvxPrevForm::ZoomDownBtnClick(TObject*) {
  if (!FPrev) return;
  FPrev->SetZoomType(ztOther);
  ShowScrollBars(true);
  if (FWindow->ImageBounds().Width <= 100) {
    SetButtonEnabled(ZoomDownBtn, false);
  } else {
    const double R = FPrev->GetViewPaperRatio();
    ImgWidth = static_cast<int>(ImgWidth * 90 / 100.0);
    ImgHeight = static_cast<int>(R * ImgWidth);
    SetImageBounds();
    UpdateShade();
    Application::ProcessMessages();
    SetButtonEnabled(ZoomDownBtn, true);
  }
  SetButtonEnabled(ZoomUpBtn, true);
}

// Each step divides by 0.9, so 450 becomes 500, keeping the current top left, which may be where a
// drag left it. Growth stops once the image reaches twice the screen width or three times its
// height.
void TvxPrevForm::ZoomUpBtnClick(TObject*) {
  if (!FPrev) return;
  FPrev->SetZoomType(ztOther);
  ShowScrollBars(true);
  const TWinRect now = FWindow->ImageBounds();
  if (now.Width < 2 * Screen::Width() && now.Height < 3 * Screen::Height()) {
    const double R = FPrev->GetViewPaperRatio();
    ImgLeft = now.Left;
    ImgTop = now.Top;
    ImgWidth = static_cast<int>(ImgWidth * 100 / 90.0);
    ImgHeight = static_cast<int>(R * ImgWidth);
    SetImageBounds();
    UpdateShade();
    Application::ProcessMessages();
  } else {
    SetButtonEnabled(ZoomUpBtn, false);
  }
  SetButtonEnabled(ZoomDownBtn, true);
}

// Only whole-page and page-width zoom refit to the new size; a free zoom keeps its size. Nothing
// happens before the first view.
void TvxPrevForm::FormResize() {
  if (!FPrev || !fgView) return;
  if (FPrev->ZoomType() == ztWholePage) PageWholeZoom();
  else if (FPrev->ZoomType() == ztPageWidth) PageWidthZoom();
}

// Navigation ----------------------------------------------------------------------------

void TvxPrevForm::FirstPageBtnClick(TObject*) {
  // The buttons are disabled before the redraw, and DrawMetaImage's EnableNavigation re-enables
  // them for the new page. Clicking on the page already shown does nothing.
  if (!FPrev || FPrev->PageNumber() == 1) return;
  SetButtonEnabled(FirstPageBtn, false);
  SetButtonEnabled(PriorPageBtn, false);
  FPrev->SetPageNumber(1);
  DrawMetaImage();
}

void TvxPrevForm::PriorPageBtnClick(TObject*) {
  if (!FPrev || FPrev->PageNumber() == 1) return;
  SetButtonEnabled(PriorPageBtn, false);
  FPrev->SetPageNumber(FPrev->PageNumber() - 1);
  DrawMetaImage();
}

void TvxPrevForm::NextPageBtnClick(TObject*) {
  if (!FPrev || FPrev->PageNumber() == FPrev->PageCount()) return;
  SetButtonEnabled(NextPageBtn, false);
  FPrev->SetPageNumber(FPrev->PageNumber() + 1);
  DrawMetaImage();
}

void TvxPrevForm::LastPageBtnClick(TObject*) {
  if (!FPrev || FPrev->PageNumber() == FPrev->PageCount()) return;
  SetButtonEnabled(LastPageBtn, false);
  SetButtonEnabled(NextPageBtn, false);
  FPrev->SetPageNumber(FPrev->PageCount());
  DrawMetaImage();
}

void TvxPrevForm::CloseBtnClick(TObject*) { Close(); }

// The keys a desktop viewer answers to, each doing what its button does (and only when the
// button is offered and enabled).
void TvxPrevForm::FormKeyDown(TWinKey Key) {
  // Goes through Events.ButtonClick, so the printing check there applies to keys as well.
  auto press = [this](TvxPrevButton b) {
    if (FWindow->ButtonVisible(b) && FWindow->ButtonEnabled(b) && FWindow->Events.ButtonClick)
      FWindow->Events.ButtonClick(b);
  };
  switch (Key) {
    case TWinKey::PageUp: press(PriorPageBtn); break;
    case TWinKey::PageDown: press(NextPageBtn); break;
    case TWinKey::Home: press(FirstPageBtn); break;
    case TWinKey::End: press(LastPageBtn); break;
    case TWinKey::Plus: press(ZoomUpBtn); break;
    case TWinKey::Minus: press(ZoomDownBtn); break;
    case TWinKey::Find: ShowFindBar(); break;
    case TWinKey::FindNext: FindAgain(false); break;
    case TWinKey::FindPrevious: FindAgain(true); break;
    case TWinKey::Thumbnails: ToggleThumbnails(); break;
    case TWinKey::Escape:
      if (FWindow->FindBarVisible()) CloseFindBar();
      break;
  }
}

// Mouse and wheel -----------------------------------------------------------------------

void TvxPrevForm::Image1MouseDown(TWinMouseButton Button, int X, int Y) {
  // The position is kept even without an engine, as the drag origin for MoveImageBy.
  MouseDownX = X;
  MouseDownY = Y;
  if (!FPrev) return;
  if (Button == TWinMouseButton::Right) {
    FWindow->SetPopupItemEnabled(DispCopyItem, !FPrev->NoPrinter());
    FWindow->SetPopupItemEnabled(HardCopyItem, !FPrev->NoPrinter());
    FWindow->Popup(X, Y);
  } else if (Button == TWinMouseButton::Left && FPrev->ImageDrag() && FPrev->ImageVisible()) {
    FWindow->BeginImageDrag();
    ShowScrollBars(true);
    FWindow->SetAutoScroll(true);
    ImageDragFlag = true;
  }
}

// Image, frame and shadow move by the same offset, so they stay aligned.
void TvxPrevForm::MoveImageBy(int X, int Y) {
  TPreviewWindow& w = *FWindow;
  const int dx = X - MouseDownX, dy = Y - MouseDownY;
  auto moved = [&](TWinRect r) { return TWinRect{r.Left + dx, r.Top + dy, r.Width, r.Height}; };
  w.SetImageBounds(moved(w.ImageBounds()));
  w.SetFrameBounds(moved(w.FrameBounds()));
  w.SetShadowBounds(moved(w.ShadowBounds()));
  w.Repaint();
}

void TvxPrevForm::Image1DragOver(int X, int Y) {
  if (!ImageDragFlag) return;
  MoveImageBy(X, Y);
}

void TvxPrevForm::Image1DragDrop(int X, int Y) {
  if (!ImageDragFlag) return;
  MoveImageBy(X, Y);
  FWindow->EndImageDrag();
  ImageDragFlag = false;
}

void TvxPrevForm::ScrollBox1MouseWheel(int WheelDelta, bool Ctrl) {
  if (Ctrl) {
    // Ctrl + wheel zooms, as in other viewers, through the zoom buttons' own rules.
    FormKeyDown(WheelDelta > 0 ? TWinKey::Plus : TWinKey::Minus);
    return;
  }
  // A notch of +120 moves the vertical position up by 24.
  FWindow->SetVertScrollPosition(FWindow->VertScrollPosition() - WheelDelta / 5);
}

// Window constraints --------------------------------------------------------------------

void TvxPrevForm::FormCanResize(int& NewWidth, int& NewHeight, bool& Resize) {
  NewWidth = std::max(NewWidth, kMinFormSize);
  NewHeight = std::max(NewHeight, kMinFormSize);
  if (!FPrev) return;
  // When the engine forbids resizing, the size grip is hidden as well.
  Resize = FPrev->FormCanResize();
  if (!Resize) FWindow->SetSizeGrip(false);
}

bool TvxPrevForm::WMSysCommand(int Command) {
  // True swallows a move command when the engine forbids moving. The low four bits of the command
  // are masked off before comparing.
  return FPrev && !FPrev->FormCanMove() && (Command & 0xFFF0) == kScMove;
}

// Closing -------------------------------------------------------------------------------

void TvxPrevForm::FormShow() {
  if (FPrev && FPrev->OnFormShow) FPrev->OnFormShow(this);
}

void TvxPrevForm::FormCloseQuery(TObject*, bool& CanClose) {
  if (!FPrev) return;
  if (FPrev->OnFormCloseQuery) FPrev->OnFormCloseQuery(this, CanClose);
  if (!CanClose) return;
  // The next page picture takes the paper size again.
  FPrev->SetViewWidth(0);
  FPrev->SetViewHeight(0);
}

void TvxPrevForm::FormClose(TObject*, TCloseAction& Action) {
  if (!FPrev) return;
  if (FPrev->OnFormClose) FPrev->OnFormClose(this, Action);
  FWindow->SetFrameVisible(false);
  FWindow->SetShadowVisible(false);
  // The picture is released on every close. A window the engine made is freed, and the engine
  // forgets its name so the next show creates a new one.
  FWindow->SetPicture(nullptr);
  FView->Showing = false;
  if (FView->MadeByEngine) {
    FView->Form = nullptr;
    FPrev->SetFormName(String());
    Action = caFree;
  }
}

void TvxPrevForm::FormDestroy() {
  // Called from BeforeDestruction while the engine is still bound.
  if (FPrev && FPrev->OnFormDestroy) FPrev->OnFormDestroy(this);
}
