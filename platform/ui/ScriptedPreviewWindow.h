// A preview window for tests, in the manner of TScriptedDialogHandler: it keeps every value it
// is given, answers with a page area of a set size, and lets a test act as the user (click a
// button, turn the wheel, drag, close). A modal show runs OnModal (the user's session) and then,
// if the window still shows, asks it to close as the close box would.
#pragma once
#include <vector>

#include "platform/graphics/Metafile.h"
#include "platform/ui/PreviewWindow.h"

namespace vx {

class TScriptedPreviewWindow : public TPreviewWindow {
 public:
  struct TButton {
    TToolButtonDesc Desc;
    bool Visible = true, Enabled = true, OnTop = false;
    int Left = 0, Width = 0;
  };
  struct TPopupItem {
    TPopupItemDesc Desc;
    bool Enabled = true;
    bool Visible = true;
  };

  // Set by the test: the page area's size, the room the vertical scroll bar takes, the
  // themes answer, the monitors, the size of the window's image.
  int BoxW = 878, BoxH = 441, ScrollBarWidth = 17;
  bool Themes = false;
  // Primary monitor and the one of the active window (the second of two side by side).
  TWinRect Primary{0, 0, 1920, 1080}, PrimaryWork{0, 0, 1920, 1040};
  TWinRect Second{1920, 0, 1920, 1080}, SecondWork{1920, 0, 1920, 1050};
  TWinRect Desktop{0, 0, 3840, 1080};
  int GrabWidth = 800, GrabHeight = 600;
  // The user's session during a modal show (the window shows while it runs).
  std::function<void(TScriptedPreviewWindow&)> OnModal;

  // What the window was told.
  String CaptionText;
  uint8_t Icons = kIconSystemMenu;
  TWinBorder Border = TWinBorder::Sizeable;
  bool HasIcon = false;
  TWinRect Rect{0, 0, 878, 521};
  TWinPosition Position = TWinPosition::Default;
  TWinShowState State = TWinShowState::Normal;
  void* DockedIn = nullptr;
  bool Shown = false;
  int ShowCount = 0, ModalCount = 0, BringToFrontCount = 0, RepaintCount = 0;
  bool ToolBar = true, StatusBar = true, Grip = true;
  std::vector<TButton> Buttons;
  std::vector<TPopupItem> PopupItems;
  int PopupCount = 0;
  TColor Color = clBtnFace;
  bool ScrollBars = false, AutoScroll = false, DoubleBuffered = false;
  int ScrollMargin = 0, HorzPos = 0, VertPos = 0;
  TMetafile Picture;
  int PictureCount = 0;  // pictures set, i.e. page images shown
  bool Image = true, Frame = false, Shadow = false, Dragging = false;
  TWinRect ImageRect, FrameRect, ShadowRect;
  TColor FrameColor = clBlack;
  String Panels[2];
  // The extras.
  TPreviewExtrasTexts ExtrasTexts;
  bool FindBar = false, FindKana = false;
  String FindText, FindStatusText;
  std::vector<TWinHighlight> Marks;
  std::vector<TWinRect> EnsuredVisible;
  bool Thumbnails = false;
  int ThumbnailCount = 0, ThumbnailCurrent = 0, ThumbnailsForgotten = 0;
  double ThumbnailRatio = 0;
  bool Progress = false;
  int ProgressDone = 0, ProgressTotal = 0, ProgressShownCount = 0;
  String ProgressText;
  int PageBoxPage = 0, PageBoxCount = 0, PageBoxLeft = 0;
  String ZoomPanel, NoticeText;
  double Ppi = 96;

  // Acting as the user.
  void Click(int Button);
  void ClickPopup(int Item);
  void PressKey(TWinKey Key);
  void TurnWheel(int Delta, bool Ctrl = false);
  void MouseDown(TWinMouseButton Button, int X, int Y);
  void DragTo(int X, int Y);
  void Drop(int X, int Y);
  // Resizes the page area (as a resize of the window would) and reports it.
  void ResizeBox(int W, int H);
  void RequestClose();
  // The find bar: types Text and presses Enter (Shift+Enter: Backwards).
  void TypeFind(const String& Text, bool Backwards = false);
  // Types a page number into the page box and presses Enter.
  void EnterPage(int Page);

  void SetCaption(const String& c) override { CaptionText = c; }
  String Caption() const override { return CaptionText; }
  void SetBorderIcons(uint8_t i) override { Icons = i; }
  void SetBorderStyle(TWinBorder s) override { Border = s; }
  void SetIcon(const TBitmap* icon) override;
  void SetBounds(const TWinRect& r) override { Rect = r; }
  TWinRect Bounds() const override { return Rect; }
  void SetPosition(TWinPosition p) override { Position = p; }
  void SetShowState(TWinShowState s) override { State = s; }
  TWinShowState ShowState() const override { return State; }
  TWinRect MonitorRect(TWinMonitor m, bool workArea) const override;
  void DockInto(void* parent) override { DockedIn = parent; }
  bool Visible() const override { return Shown; }
  void Show() override;
  void ShowModal() override;
  void Hide() override;
  void BringToFront() override { ++BringToFrontCount; }
  void Repaint() override { ++RepaintCount; }
  bool ThemesActive() const override { return Themes; }
  std::unique_ptr<TBitmap> Grab() override;

  void SetToolBarVisible(bool v) override { ToolBar = v; }
  bool ToolBarVisible() const override { return ToolBar; }
  int AddButton(const TToolButtonDesc& s) override;
  void SetButtonVisible(int b, bool v) override { Buttons.at(b).Visible = v; }
  bool ButtonVisible(int b) const override { return Buttons.at(b).Visible; }
  void SetButtonEnabled(int b, bool v) override { Buttons.at(b).Enabled = v; }
  bool ButtonEnabled(int b) const override { return Buttons.at(b).Enabled; }
  void SetButtonLeft(int b, int x) override { Buttons.at(b).Left = x; }
  int ButtonLeft(int b) const override { return Buttons.at(b).Left; }
  void SetButtonWidth(int b, int w) override { Buttons.at(b).Width = w; }
  int ButtonWidth(int b) const override { return Buttons.at(b).Width; }
  void SetButtonOnTop(int b, bool t) override { Buttons.at(b).OnTop = t; }

  void SetBoxColor(TColor c) override { Color = c; }
  TColor BoxColor() const override { return Color; }
  int BoxWidth() const override { return BoxW; }
  int BoxHeight() const override { return BoxH; }
  int BoxClientWidth() const override { return ScrollBars ? BoxW - ScrollBarWidth : BoxW; }
  void SetScrollBarsVisible(bool v) override { ScrollBars = v; }
  bool ScrollBarsVisible() const override { return ScrollBars; }
  void SetScrollPositions(int h, int v) override { HorzPos = h; VertPos = v; }
  int VertScrollPosition() const override { return VertPos; }
  void SetVertScrollPosition(int v) override { VertPos = v < 0 ? 0 : v; }
  void SetAutoScroll(bool on) override { AutoScroll = on; }
  void SetScrollMargin(int m) override { ScrollMargin = m; }
  void SetDoubleBuffered(bool on) override { DoubleBuffered = on; }
  void SetPicture(const TMetafile* p) override;
  bool HasPicture() const override { return !Picture.Empty(); }
  void SetImageVisible(bool v) override { Image = v; }
  bool ImageVisible() const override { return Image; }
  void SetImageBounds(const TWinRect& r) override { ImageRect = r; }
  TWinRect ImageBounds() const override { return ImageRect; }
  void SetFrameVisible(bool v) override { Frame = v; }
  bool FrameVisible() const override { return Frame; }
  void SetFrameBounds(const TWinRect& r) override { FrameRect = r; }
  TWinRect FrameBounds() const override { return FrameRect; }
  void SetFrameColor(TColor c) override { FrameColor = c; }
  void SetShadowVisible(bool v) override { Shadow = v; }
  bool ShadowVisible() const override { return Shadow; }
  void SetShadowBounds(const TWinRect& r) override { ShadowRect = r; }
  TWinRect ShadowBounds() const override { return ShadowRect; }
  void BeginImageDrag() override { Dragging = true; }
  void EndImageDrag() override { Dragging = false; }

  void SetStatusBarVisible(bool v) override { StatusBar = v; }
  bool StatusBarVisible() const override { return StatusBar; }
  void SetPanelText(int p, const String& t) override { Panels[p & 1] = t; }
  String PanelText(int p) const override { return Panels[p & 1]; }
  void SetSizeGrip(bool on) override { Grip = on; }
  bool SizeGrip() const override { return Grip; }

  int AddPopupItem(const TPopupItemDesc& s) override;
  void SetPopupItemEnabled(int i, bool v) override { PopupItems.at(i).Enabled = v; }
  bool PopupItemEnabled(int i) const override { return PopupItems.at(i).Enabled; }
  void SetPopupItemVisible(int i, bool v) override { PopupItems.at(i).Visible = v; }
  bool PopupItemVisible(int i) const override { return PopupItems.at(i).Visible; }
  void Popup(int, int) override { ++PopupCount; }

  void SetExtrasTexts(const TPreviewExtrasTexts& t) override { ExtrasTexts = t; }
  void SetFindBarVisible(bool v) override { FindBar = v; }
  bool FindBarVisible() const override { return FindBar; }
  String FindBarText() const override { return FindText; }
  void SetFindBarText(const String& t) override { FindText = t; }
  bool FindBarMatchKana() const override { return FindKana; }
  void SetFindStatus(const String& t) override { FindStatusText = t; }
  String FindStatus() const override { return FindStatusText; }
  void SetHighlights(const std::vector<TWinHighlight>& m) override { Marks = m; }
  std::vector<TWinHighlight> Highlights() const override { return Marks; }
  void EnsureVisible(const TWinRect& r) override { EnsuredVisible.push_back(r); }
  void SetThumbnailsVisible(bool v) override { Thumbnails = v; }
  bool ThumbnailsVisible() const override { return Thumbnails; }
  void SetThumbnailPages(int count, double ratio) override {
    ThumbnailCount = count;
    ThumbnailRatio = ratio;
  }
  void SetThumbnailCurrent(int page) override { ThumbnailCurrent = page; }
  void ForgetThumbnails() override { ++ThumbnailsForgotten; }
  void SetProgress(bool v, int done, int total, const String& text) override {
    if (v && !Progress) ++ProgressShownCount;
    Progress = v;
    ProgressDone = done;
    ProgressTotal = total;
    ProgressText = text;
  }
  bool ProgressVisible() const override { return Progress; }
  void SetPageBox(int page, int count) override {
    PageBoxPage = page;
    PageBoxCount = count;
  }
  void SetPageBoxLeft(int left) override { PageBoxLeft = left; }
  void SetZoomText(const String& t) override { ZoomPanel = t; }
  String ZoomText() const override { return ZoomPanel; }
  void SetNotice(const String& t) override { NoticeText = t; }
  String Notice() const override { return NoticeText; }
  double PixelsPerInch() const override { return Ppi; }
};

// Installs a factory of scripted windows for the lifetime of the scope; Last() is the window
// made most recently (owned by its form) and Made() counts them.
class TScriptedWindowScope {
 public:
  TScriptedWindowScope();
  ~TScriptedWindowScope();
  TScriptedWindowScope(const TScriptedWindowScope&) = delete;
  TScriptedWindowScope& operator=(const TScriptedWindowScope&) = delete;
  TScriptedPreviewWindow* Last() const { return last_; }
  int Made() const { return made_; }
  // Applied to every new window before its form uses it.
  std::function<void(TScriptedPreviewWindow&)> Setup;

 private:
  TPreviewWindowFactory previous_;
  TScriptedPreviewWindow* last_ = nullptr;
  int made_ = 0;
};

}  // namespace vx
