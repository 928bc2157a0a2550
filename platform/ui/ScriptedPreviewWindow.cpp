#include "platform/ui/ScriptedPreviewWindow.h"

#include "platform/graphics/Picture.h"

namespace vx {

void TScriptedPreviewWindow::Click(int b) {
  // at() throws for an index no AddButton returned.
  const TButton& button = Buttons.at(b);
  // A hidden or disabled button cannot be clicked.
  if (button.Visible && button.Enabled && Events.ButtonClick) Events.ButtonClick(b);
}
void TScriptedPreviewWindow::ClickPopup(int i) {
  if (PopupItems.at(i).Enabled && PopupItems.at(i).Visible && Events.PopupClick) Events.PopupClick(i);
}
void TScriptedPreviewWindow::PressKey(TWinKey k) {
  if (Events.Key) Events.Key(k);
}
void TScriptedPreviewWindow::TurnWheel(int d, bool ctrl) {
  if (Events.Wheel) Events.Wheel(d, ctrl);
}
void TScriptedPreviewWindow::MouseDown(TWinMouseButton b, int x, int y) {
  if (Events.ImageMouseDown) Events.ImageMouseDown(b, x, y);
}
void TScriptedPreviewWindow::DragTo(int x, int y) {
  // Drag and drop reach the logic only while Dragging is set.
  if (Dragging && Events.ImageDragOver) Events.ImageDragOver(x, y);
}
void TScriptedPreviewWindow::Drop(int x, int y) {
  if (Dragging && Events.ImageDragDrop) Events.ImageDragDrop(x, y);
}
void TScriptedPreviewWindow::ResizeBox(int w, int h) {
  // The new size is stored before Resize fires, so the handler reads it.
  BoxW = w;
  BoxH = h;
  if (Events.Resize) Events.Resize();
}
void TScriptedPreviewWindow::RequestClose() {
  if (Events.CloseRequest) Events.CloseRequest();
}

void TScriptedPreviewWindow::SetIcon(const TBitmap* icon) { HasIcon = icon && !icon->Empty(); }

TWinRect TScriptedPreviewWindow::MonitorRect(TWinMonitor m, bool workArea) const {
  if (m == TWinMonitor::Desktop) return Desktop;
  if (m == TWinMonitor::Primary) return workArea ? PrimaryWork : Primary;
  // Active and every other monitor map to the second pair of rects.
  return workArea ? SecondWork : Second;
}

void TScriptedPreviewWindow::Show() {
  // ShowCount counts every call. ShowingChanged fires only when the shown state actually flips, as
  // in Hide.
  ++ShowCount;
  if (Shown) return;
  Shown = true;
  if (Events.ShowingChanged) Events.ShowingChanged(true);
}

void TScriptedPreviewWindow::ShowModal() {
  ++ModalCount;
  Show();
  // OnModal lets the script act while the window counts as modal. The close request and the forced
  // Hide follow only if it is still shown.
  if (OnModal) OnModal(*this);
  if (Shown) RequestClose();
  // A window that refuses to close would keep a real modal loop running; the double ends it.
  if (Shown) Hide();
}

void TScriptedPreviewWindow::Hide() {
  if (!Shown) return;
  Shown = false;
  if (Events.ShowingChanged) Events.ShowingChanged(false);
}

std::unique_ptr<TBitmap> TScriptedPreviewWindow::Grab() {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(GrabWidth, GrabHeight);
  return b;
}

int TScriptedPreviewWindow::AddButton(const TToolButtonDesc& s) {
  // A new button starts visible and enabled, with the width it was given.
  Buttons.push_back({s, true, true, false, 0, s.Width});
  return static_cast<int>(Buttons.size()) - 1;
}

int TScriptedPreviewWindow::AddPopupItem(const TPopupItemDesc& s) {
  PopupItems.push_back({s, true});
  return static_cast<int>(PopupItems.size()) - 1;
}

void TScriptedPreviewWindow::SetPicture(const TMetafile* p) {
  if (p) {
    Picture = *p;
    ++PictureCount;
  } else {
    Picture.Clear();
  }
}

TScriptedWindowScope::TScriptedWindowScope() {
  // The lambda captures this, so windows may only be created while the scope lives. last_ points
  // at the newest window and made_ counts them.
  previous_ = SetPreviewWindowFactory([this]() -> std::unique_ptr<TPreviewWindow> {
    auto w = std::make_unique<TScriptedPreviewWindow>();
    if (Setup) Setup(*w);
    last_ = w.get();
    ++made_;
    return w;
  });
}

TScriptedWindowScope::~TScriptedWindowScope() { SetPreviewWindowFactory(previous_); }

void TScriptedPreviewWindow::TypeFind(const String& Text, bool Backwards) {
  // FindTextChanged fires only for a new text, while FindRequest fires on every call.
  if (FindText != Text) {
    FindText = Text;
    if (Events.FindTextChanged) Events.FindTextChanged(Text);
  }
  if (Events.FindRequest) Events.FindRequest(Text, FindKana, Backwards);
}

void TScriptedPreviewWindow::EnterPage(int Page) {
  // The page is stored before PageEntered fires, so the handler sees it.
  PageBoxPage = Page;
  if (Events.PageEntered) Events.PageEntered(Page);
}

}  // namespace vx
