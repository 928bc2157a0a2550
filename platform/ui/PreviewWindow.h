// The preview window as the components see it: a form with placement and states, a tool bar of
// buttons, a scroll box holding the page image with its frame and shadow, a status bar and a
// popup menu. The window's own logic lives in the component that drives this interface; the
// window only shows what it is told and reports what the user does through Events.
//
// Two implementations: the Qt one (CreatePreviewWindow's default) and TScriptedPreviewWindow
// (ScriptedPreviewWindow.h), a double that keeps every value it is given and lets tests act as
// the user. All sizes are pixels; the page area's coordinates are those of its scrolled content.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Types.h"
#include "platform/graphics/Graphics.h"

class TMetafile;
class TBitmap;

namespace vx {

struct TWinRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TWinRect&) const = default;
};

enum class TWinMouseButton { Left, Right, Middle };
enum class TWinKey { PageUp, PageDown, Home, End, Plus, Minus,
                     // The viewer's extras: Ctrl+F, F3, Shift+F3, F9, Escape.
                     Find, FindNext, FindPrevious, Thumbnails, Escape };
enum class TWinShowState { Normal, Minimized, Maximized };
// Which monitor a window belongs to (the form's default-monitor setting).
enum class TWinMonitor { Desktop, Primary, MainForm, Active };

// Border icons (bits) and border styles, numbered as the form's settings number them.
enum : uint8_t { kIconSystemMenu = 1, kIconMinimize = 2, kIconMaximize = 4, kIconHelp = 8 };
enum class TWinBorder { None, Single, Sizeable, Dialog, ToolWindow, SizeToolWin };
// Initial placement, numbered as the form's Position setting.
enum class TWinPosition { Designed, Default, DefaultPosOnly, DefaultSizeOnly, ScreenCenter,
                          DesktopCenter, MainFormCenter, OwnerFormCenter };

// The system command that moves a window by its title bar or system menu.
constexpr int kScMove = 0xF010;

// A marked place on the page image, in fractions of the image (0 = left or top edge, 1 =
// right or bottom edge), so it follows every zoom; Current marks the match shown now.
struct TWinHighlight {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Current = false;
  bool operator==(const TWinHighlight&) const = default;
};

// Captions of the viewer's extras (find bar, thumbnail panel, progress), given by the logic.
struct TPreviewExtrasTexts {
  String Find, FindNext, FindPrevious, MatchKana, Close, Thumbnails, Cancel;
};

// What the window reports. Unassigned callbacks are skipped.
struct TPreviewWindowEvents {
  std::function<void(int Button)> ButtonClick;
  std::function<void(int Item)> PopupClick;
  // Position relative to the page image.
  std::function<void(TWinMouseButton Button, int X, int Y)> ImageMouseDown;
  std::function<void(int X, int Y)> ImageDragOver;
  std::function<void(int X, int Y)> ImageDragDrop;
  std::function<void(int WheelDelta, bool Ctrl)> Wheel;
  std::function<void(TWinKey Key)> Key;
  // May raise the new size and refuse the resize (return false).
  std::function<bool(int& NewWidth, int& NewHeight)> CanResize;
  std::function<void()> Resize;
  // The user asked to close (close box, system menu, window manager).
  std::function<void()> CloseRequest;
  std::function<void(bool Visible)> ShowingChanged;
  // A system command (kScMove, ...): true swallows it.
  std::function<bool(int Command)> SysCommand;

  // --- the viewer's extras ---
  // The find bar asks for the next (or previous) match of its text.
  std::function<void(const String& Text, bool MatchKana, bool Backwards)> FindRequest;
  // The find bar's text changed (what was found for the old text no longer applies).
  std::function<void(const String& Text)> FindTextChanged;
  // The find bar was closed by its close button.
  std::function<void()> FindBarClosed;
  // A thumbnail came into view and needs its page (1-based); nullptr: nothing to draw.
  std::function<const TMetafile*(int Page)> ThumbnailPicture;
  std::function<void(int Page)> ThumbnailClick;
  // The status bar's cancel button.
  std::function<void()> CancelClick;
  // The user typed a page number into the page box and pressed Enter.
  std::function<void(int Page)> PageEntered;
};

struct TToolButtonDesc {
  String Caption;
  String Hint;
  int Width = 52;
  std::string_view Glyph;          // SVG of the normal picture
  std::string_view DisabledGlyph;  // SVG of the disabled picture
};

struct TPopupItemDesc {
  String Caption;  // "-": a separator line
  std::string_view Image;  // SVG; empty: no image
};

class TPreviewWindow {
 public:
  virtual ~TPreviewWindow() = default;
  TPreviewWindowEvents Events;

  // --- the form ---
  virtual void SetCaption(const String& Caption) = 0;
  virtual String Caption() const = 0;
  virtual void SetBorderIcons(uint8_t Icons) = 0;
  virtual void SetBorderStyle(TWinBorder Style) = 0;
  virtual void SetIcon(const TBitmap* Icon) = 0;  // nullptr or empty: no icon of its own
  virtual void SetBounds(const TWinRect& Bounds) = 0;
  virtual TWinRect Bounds() const = 0;
  virtual void SetPosition(TWinPosition Position) = 0;
  virtual void SetShowState(TWinShowState State) = 0;
  virtual TWinShowState ShowState() const = 0;
  // A monitor's whole rectangle or its work area; Desktop: all monitors together.
  virtual TWinRect MonitorRect(TWinMonitor Monitor, bool WorkArea) const = 0;
  // Docks the window into a native parent control (null undocks); it then fills the parent.
  virtual void DockInto(void* NativeParent) = 0;
  virtual bool Visible() const = 0;
  virtual void Show() = 0;
  // Shows the window and returns when it is hidden again.
  virtual void ShowModal() = 0;
  virtual void Hide() = 0;
  virtual void BringToFront() = 0;
  virtual void Repaint() = 0;
  // Whether visual themes draw the buttons (themed buttons are a few pixels wider).
  virtual bool ThemesActive() const = 0;
  // The window's image as it is on screen.
  virtual std::unique_ptr<TBitmap> Grab() = 0;

  // --- tool bar (buttons are numbered in the order they were added) ---
  virtual void SetToolBarVisible(bool Visible) = 0;
  virtual bool ToolBarVisible() const = 0;
  virtual int AddButton(const TToolButtonDesc& Desc) = 0;
  virtual void SetButtonVisible(int Button, bool Visible) = 0;
  virtual bool ButtonVisible(int Button) const = 0;
  virtual void SetButtonEnabled(int Button, bool Enabled) = 0;
  virtual bool ButtonEnabled(int Button) const = 0;
  virtual void SetButtonLeft(int Button, int Left) = 0;
  virtual int ButtonLeft(int Button) const = 0;
  virtual void SetButtonWidth(int Button, int Width) = 0;
  virtual int ButtonWidth(int Button) const = 0;
  virtual void SetButtonOnTop(int Button, bool OnTop) = 0;

  // --- page area ---
  virtual void SetBoxColor(TColor Color) = 0;
  virtual TColor BoxColor() const = 0;
  virtual int BoxWidth() const = 0;
  virtual int BoxHeight() const = 0;
  // Width inside the vertical scroll bar, when it takes room.
  virtual int BoxClientWidth() const = 0;
  virtual void SetScrollBarsVisible(bool Visible) = 0;
  virtual bool ScrollBarsVisible() const = 0;
  virtual void SetScrollPositions(int Horz, int Vert) = 0;
  virtual int VertScrollPosition() const = 0;
  virtual void SetVertScrollPosition(int Position) = 0;
  virtual void SetAutoScroll(bool On) = 0;
  virtual void SetScrollMargin(int Margin) = 0;
  virtual void SetDoubleBuffered(bool On) = 0;
  // The page image plays the picture stretched into its bounds (nullptr empties it).
  virtual void SetPicture(const TMetafile* Picture) = 0;
  virtual bool HasPicture() const = 0;
  // A window that draws pages into images of its own can draw the pages a user likely shows
  // next while it waits for input (WantsPagesAhead); SetPicture of a page that plays as one
  // drawn ahead at the image's size then shows that drawing at once. A window that does not
  // keep such images ignores the pages given.
  virtual bool WantsPagesAhead() const { return false; }
  virtual void DrawPageAhead(const TMetafile& /*Page*/) {}
  virtual void SetImageVisible(bool Visible) = 0;
  virtual bool ImageVisible() const = 0;
  virtual void SetImageBounds(const TWinRect& Bounds) = 0;
  virtual TWinRect ImageBounds() const = 0;
  virtual void SetFrameVisible(bool Visible) = 0;
  virtual bool FrameVisible() const = 0;
  virtual void SetFrameBounds(const TWinRect& Bounds) = 0;
  virtual TWinRect FrameBounds() const = 0;
  virtual void SetFrameColor(TColor Color) = 0;
  virtual void SetShadowVisible(bool Visible) = 0;
  virtual bool ShadowVisible() const = 0;
  virtual void SetShadowBounds(const TWinRect& Bounds) = 0;
  virtual TWinRect ShadowBounds() const = 0;
  // A drag of the page image: moves report ImageDragOver, the release ImageDragDrop.
  virtual void BeginImageDrag() = 0;
  virtual void EndImageDrag() = 0;

  // --- status bar ---
  virtual void SetStatusBarVisible(bool Visible) = 0;
  virtual bool StatusBarVisible() const = 0;
  virtual void SetPanelText(int Panel, const String& Text) = 0;
  virtual String PanelText(int Panel) const = 0;
  virtual void SetSizeGrip(bool On) = 0;
  virtual bool SizeGrip() const = 0;

  // --- popup menu ---
  virtual int AddPopupItem(const TPopupItemDesc& Desc) = 0;
  virtual void SetPopupItemEnabled(int Item, bool Enabled) = 0;
  virtual bool PopupItemEnabled(int Item) const = 0;
  // A hidden item takes no room in the menu and cannot be chosen.
  virtual void SetPopupItemVisible(int Item, bool Visible) = 0;
  virtual bool PopupItemVisible(int Item) const = 0;
  // Opens the menu at a position relative to the page image.
  virtual void Popup(int X, int Y) = 0;

  // --- the viewer's extras: find bar, thumbnails, export, progress; the window above works
  // without them (the engine sets them up after its buttons and popup items) ---
  virtual void SetExtrasTexts(const TPreviewExtrasTexts& Texts) = 0;
  // The find bar (above the status bar): shown focused on its text, hidden.
  virtual void SetFindBarVisible(bool Visible) = 0;
  virtual bool FindBarVisible() const = 0;
  virtual String FindBarText() const = 0;
  virtual void SetFindBarText(const String& Text) = 0;
  virtual bool FindBarMatchKana() const = 0;
  // "n / m" and the like, in a status panel of its own (empty hides it).
  virtual void SetFindStatus(const String& Text) = 0;
  virtual String FindStatus() const = 0;
  virtual void SetHighlights(const std::vector<TWinHighlight>& Marks) = 0;
  virtual std::vector<TWinHighlight> Highlights() const = 0;
  // Scrolls the page area so that Area (its content's coordinates) is in view.
  virtual void EnsureVisible(const TWinRect& Area) = 0;
  // The thumbnail panel at the left: Count pages of height/width Ratio, drawn only when in
  // view (ThumbnailPicture); Current is marked and kept in view.
  virtual void SetThumbnailsVisible(bool Visible) = 0;
  virtual bool ThumbnailsVisible() const = 0;
  virtual void SetThumbnailPages(int Count, double Ratio) = 0;
  virtual void SetThumbnailCurrent(int Page) = 0;
  // The pages changed (a new run): thumbnails drawn so far are drawn again when in view.
  virtual void ForgetThumbnails() = 0;
  // Progress of long work in the status bar with a cancel button; Total 0: not known. While
  // the window is hidden (the run before a preview shows it), work that lasts gets a small
  // window of its own with the same texts and button. Between reports the window keeps the
  // screen current and takes the cancel, and no other input.
  virtual void SetProgress(bool Visible, int Done, int Total, const String& Text) = 0;
  virtual bool ProgressVisible() const = 0;
  // The page box on the tool bar, placed at Left after the last button: the page on show,
  // which the user may overwrite with a page to go to, and the page count beside it.
  virtual void SetPageBox(int Page, int Count) = 0;
  virtual void SetPageBoxLeft(int Left) = 0;
  // The zoom of the page image in a status panel of its own ("表示倍率 75%").
  virtual void SetZoomText(const String& Text) = 0;
  virtual String ZoomText() const = 0;
  // A notice in the status bar, such as where an exported or printed file went (empty
  // hides it).
  virtual void SetNotice(const String& Text) = 0;
  virtual String Notice() const = 0;
  // Logical pixels per inch of the window's screen: a page at its paper size is 100 %.
  virtual double PixelsPerInch() const = 0;
};

using TPreviewWindowFactory = std::function<std::unique_ptr<TPreviewWindow>()>;
// A new window from the factory in force (the Qt window unless a test installed another).
std::unique_ptr<TPreviewWindow> CreatePreviewWindow();
// Installs a factory and returns the previous one (an empty factory restores the Qt window).
TPreviewWindowFactory SetPreviewWindowFactory(TPreviewWindowFactory Factory);

}  // namespace vx

// The clipboard of the desktop.
namespace Clipboard {
void Clear();
// A page as a vector picture (SVG and PDF) plus a PNG for programs that only take images.
void SetPicture(const TMetafile& Page);
void SetBitmap(const TBitmap& Bitmap);
// The clipboard's image; empty when it holds none.
std::unique_ptr<TBitmap> GetBitmap();
bool HasFormat(const std::string& MimeType);
}  // namespace Clipboard
