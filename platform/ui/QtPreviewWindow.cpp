// The preview window over Qt widgets: the interface the components drive (PreviewWindow.h),
// passed on to the form and its parts (QtPreviewForm.h), which make up the window itself.
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSvgRenderer>
#include <cmath>
#include <memory>

#include "platform/core/QtText.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/PreviewWindow.h"
#include "platform/ui/QtPreviewForm.h"

using namespace vx;
using namespace vx::qtpreview;

namespace {

constexpr int kButtonHeight = 50;
constexpr int kGlyphSize = 24;
// ToQRect and FromQRect map Left, Top, Width and Height field for field, with no change of units,
// so a rect makes the round trip unchanged.
QRect ToQRect(const TWinRect& r) { return QRect(r.Left, r.Top, r.Width, r.Height); }
TWinRect FromQRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// Renders the SVG into a square pixmap of size times dpr device pixels, rounded up: 24 at a ratio
// of 1.25 gives 30 by 30. Setting the ratio back on the pixmap makes it draw at 24 logical pixels.
// SVG that does not parse leaves a transparent pixmap instead of failing.
QPixmap SvgPixmap(std::string_view svg, int size, qreal dpr) {
  QSvgRenderer renderer(QByteArray(svg.data(), qsizetype(svg.size())));
  QPixmap pm(int(std::ceil(size * dpr)), int(std::ceil(size * dpr)));
  pm.fill(Qt::transparent);
  if (renderer.isValid()) {
    QPainter p(&pm);
    renderer.render(&p);
  }
  pm.setDevicePixelRatio(dpr);
  return pm;
}

// An empty string skips its mode. With no disabled pixmap, the icon uses what QIcon derives from
// the normal one.
QIcon GlyphIcon(std::string_view normal, std::string_view disabled, qreal dpr) {
  QIcon icon;
  if (!normal.empty()) icon.addPixmap(SvgPixmap(normal, kGlyphSize, dpr), QIcon::Normal);
  if (!disabled.empty()) icon.addPixmap(SvgPixmap(disabled, kGlyphSize, dpr), QIcon::Disabled);
  return icon;
}

// Every call is passed on to the QtPreviewForm made in the constructor. form_ is a QPointer, so it
// reads as null once the form has been destroyed by any owner.
class QtPreviewWindow : public TPreviewWindow {
 public:
  // The form gets the same Events, so clicks on its own widgets raise the callbacks the logic set
  // on this window.
  QtPreviewWindow() : form_(new QtPreviewForm(Events)) {}
  ~QtPreviewWindow() override {
    // busy_ was built on *form_ and calls back into form_, so it goes before the form is freed.
    busy_.reset();
    // A docked window belongs to its parent widget; take it back before freeing it.
    if (form_) {
      form_->setParent(nullptr);
      delete form_.data();
    }
  }

  void SetCaption(const String& c) override { form_->setWindowTitle(ToQString(c)); }
  String Caption() const override { return FromQString(form_->windowTitle()); }
  void SetBorderIcons(uint8_t icons) override {
    icons_ = icons;
    ApplyFlags();
  }
  // The border is kept on the form because ApplySizeRule reads it. The flags are set first, and
  // the size rule is then applied to the new frame.
  void SetBorderStyle(TWinBorder s) override {
    form_->border = s;
    ApplyFlags();
    form_->ApplySizeRule();
  }
  // A null or empty bitmap clears the icon instead of leaving the old one.
  void SetIcon(const TBitmap* icon) override {
    if (icon && !icon->Empty()) form_->setWindowIcon(QIcon(QPixmap::fromImage(icon->Image())));
    else form_->setWindowIcon(QIcon());
  }
  // A zero or negative width or height keeps the current size and only moves the window. The
  // limits are opened before resizing so a fixed size from an earlier rule cannot clamp the new
  // one. ApplySizeRule then puts the rule back, and lockedPos records where the window now is.
  void SetBounds(const TWinRect& r) override {
    if (r.Width > 0 && r.Height > 0) {
      form_->setMinimumSize(1, 1);
      form_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      form_->resize(r.Width, r.Height);
    }
    form_->move(r.Left, r.Top);
    form_->lockedPos = form_->pos();
    form_->ApplySizeRule();
  }
  TWinRect Bounds() const override { return FromQRect(form_->geometry()); }
  void SetPosition(TWinPosition p) override { form_->position = p; }
  void SetShowState(TWinShowState s) override {
    // Only the minimized and maximized bits are cleared, so other state bits survive. Normal
    // leaves both cleared.
    Qt::WindowStates st = form_->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (s == TWinShowState::Minimized) st |= Qt::WindowMinimized;
    if (s == TWinShowState::Maximized) st |= Qt::WindowMaximized;
    form_->setWindowState(st);
  }
  // Minimized is tested first, so a state carrying both bits reports Minimized.
  TWinShowState ShowState() const override {
    if (form_->windowState() & Qt::WindowMinimized) return TWinShowState::Minimized;
    if (form_->windowState() & Qt::WindowMaximized) return TWinShowState::Maximized;
    return TWinShowState::Normal;
  }
  // Desktop gives the virtual geometry of all screens, whatever workArea says. Primary uses the
  // primary screen. Active uses the screen of the application's active window, falling back on the
  // form, and other values use the form's own screen. With no screen at all, 1920 by 1080 at the
  // origin is returned.
  TWinRect MonitorRect(TWinMonitor m, bool workArea) const override {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (m == TWinMonitor::Desktop && screen) return FromQRect(screen->virtualGeometry());
    if (m != TWinMonitor::Primary) {
      QWidget* ref = m == TWinMonitor::Active ? QApplication::activeWindow() : nullptr;
      if (!ref) ref = form_;
      if (ref->screen()) screen = ref->screen();
    }
    if (!screen) return {0, 0, 1920, 1080};
    return FromQRect(workArea ? screen->availableGeometry() : screen->geometry());
  }
  // A null parent makes the form a top-level window again. A real parent gets a vertical layout
  // with no margins if it has none, so the form fills it.
  void DockInto(void* parent) override {
    auto* p = static_cast<QWidget*>(parent);
    form_->setParent(p, p ? Qt::Widget : Qt::Window);
    if (p) {
      if (!p->layout()) {
        auto* l = new QVBoxLayout(p);
        l->setContentsMargins(0, 0, 0, 0);
      }
      p->layout()->addWidget(form_);
    }
  }
  bool Visible() const override { return form_->isVisible(); }
  // PlaceOnFirstShow runs before show() so the first appearance is already at its place. raise and
  // activateWindow then bring it to the front.
  void Show() override {
    form_->PlaceOnFirstShow();
    form_->show();
    form_->raise();
    form_->activateWindow();
  }
  // The local loop runs until something quits it through form_->modalLoop. If Show left the form
  // hidden, no loop is entered. form_ is tested afterwards because the form may have been
  // destroyed while the loop ran.
  void ShowModal() override {
    QEventLoop loop;
    form_->modalLoop = &loop;
    form_->setWindowModality(Qt::ApplicationModal);
    Show();
    if (form_->isVisible()) loop.exec();
    if (form_) {
      form_->modalLoop = nullptr;
      form_->setWindowModality(Qt::NonModal);
    }
  }
  void Hide() override { form_->hide(); }
  void BringToFront() override {
    form_->show();
    form_->raise();
    form_->activateWindow();
  }
  // Every change to the window has asked for the paint of what it changed; those paints are
  // done now. A window with nothing waiting is not painted again.
  void Repaint() override {
    // window() is the top-level widget, which is the host's window when the form is docked.
    QCoreApplication::sendPostedEvents(form_->window(), QEvent::UpdateRequest);
  }
  bool ThemesActive() const override { return false; }
  // The bitmap holds the form's widgets as rendered now, frame excluded.
  std::unique_ptr<TBitmap> Grab() override {
    auto b = std::make_unique<TBitmap>();
    b->SetImage(form_->grab().toImage());
    return b;
  }

  void SetToolBarVisible(bool v) override { form_->toolBar->setVisible(v); }
  // isHidden reports the bar's own setting. isVisible would also be false whenever the window
  // itself is hidden.
  bool ToolBarVisible() const override { return !form_->toolBar->isHidden(); }
  // Each button is a child of the tool bar at x 0 with the given width and the fixed height. Its
  // index is its place in form_->buttons, so buttons added in turn get 0, 1, 2 and so on.
  int AddButton(const TToolButtonDesc& s) override {
    auto* b = new QToolButton(form_->toolBar);
    b->setText(ToQString(s.Caption));
    b->setToolTip(ToQString(s.Hint));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setIconSize(QSize(kGlyphSize, kGlyphSize));
    b->setIcon(GlyphIcon(s.Glyph, s.DisabledGlyph, form_->devicePixelRatioF()));
    b->setGeometry(0, 0, s.Width, kButtonHeight);
    const int index = int(form_->buttons.size());
    // Events.ButtonClick is looked up at click time, so a handler set after the button was added
    // still gets its clicks.
    QObject::connect(b, &QToolButton::clicked, b, [this, index] {
      if (Events.ButtonClick) Events.ButtonClick(index);
    });
    form_->buttons.push_back(b);
    return index;
  }
  // Button() uses at(), so an index that was never returned by AddButton throws std::out_of_range.
  void SetButtonVisible(int i, bool v) override { Button(i)->setVisible(v); }
  bool ButtonVisible(int i) const override { return !Button(i)->isHidden(); }
  void SetButtonEnabled(int i, bool v) override { Button(i)->setEnabled(v); }
  bool ButtonEnabled(int i) const override { return Button(i)->isEnabled(); }
  void SetButtonLeft(int i, int x) override { Button(i)->move(x, 0); }
  int ButtonLeft(int i) const override { return Button(i)->x(); }
  void SetButtonWidth(int i, int w) override { Button(i)->resize(w, kButtonHeight); }
  int ButtonWidth(int i) const override { return Button(i)->width(); }
  // Buttons are placed freely and may overlap; raise and lower decide which one is drawn on top.
  void SetButtonOnTop(int i, bool top) override {
    if (top) Button(i)->raise();
    else Button(i)->lower();
  }

  // The setters below ask for a paint only when they change something: the window sets
  // them all again on every page change.
  void SetBoxColor(TColor c) override {
    if (form_->canvas->color == c) return;
    form_->canvas->color = c;
    form_->canvas->update();
  }
  TColor BoxColor() const override { return form_->canvas->color; }
  // BoxWidth and BoxHeight cover the whole scroll area, bars included. BoxClientWidth is the
  // viewport alone.
  int BoxWidth() const override { return form_->scroll->width(); }
  int BoxHeight() const override { return form_->scroll->height(); }
  int BoxClientWidth() const override { return form_->scroll->viewport()->width(); }
  // scrollBars_ keeps the request, since with AsNeeded the bars may still be absent.
  void SetScrollBarsVisible(bool v) override {
    const auto policy = v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    form_->scroll->setHorizontalScrollBarPolicy(policy);
    form_->scroll->setVerticalScrollBarPolicy(policy);
    scrollBars_ = v;
    Settle();
  }
  bool ScrollBarsVisible() const override { return scrollBars_; }
  // The scroll bars clamp each value to their range, so a position past the extent lands at the
  // end.
  void SetScrollPositions(int h, int v) override {
    form_->scroll->horizontalScrollBar()->setValue(h);
    form_->scroll->verticalScrollBar()->setValue(v);
  }
  int VertScrollPosition() const override { return form_->scroll->verticalScrollBar()->value(); }
  void SetVertScrollPosition(int v) override { form_->scroll->verticalScrollBar()->setValue(v); }
  void SetAutoScroll(bool on) override {
    form_->canvas->autoScroll = on;
    Settle();
  }
  void SetScrollMargin(int m) override {
    form_->canvas->margin = m;
    Settle();
  }
  void SetDoubleBuffered(bool) override {}  // Qt widgets always paint double-buffered
  // A null pointer empties the picture. Either way the canvas is told through PictureChanged.
  void SetPicture(const TMetafile* p) override {
    if (p) form_->canvas->picture = *p;
    else form_->canvas->picture.Clear();
    form_->canvas->PictureChanged();
  }
  bool HasPicture() const override { return !form_->canvas->picture.Empty(); }
  // Pages are composed ahead only while the window is shown with its image on.
  bool WantsPagesAhead() const override {
    return form_->isVisible() && form_->canvas->image;
  }
  void DrawPageAhead(const TMetafile& page) override { form_->canvas->ComposeAhead(page); }
  void SetImageVisible(bool v) override {
    if (form_->canvas->image == v) return;
    form_->canvas->image = v;
    form_->canvas->update();
  }
  bool ImageVisible() const override { return form_->canvas->image; }
  void SetImageBounds(const TWinRect& r) override {
    form_->canvas->imageRect = ToQRect(r);
    Settle();
  }
  TWinRect ImageBounds() const override { return FromQRect(form_->canvas->imageRect); }
  void SetFrameVisible(bool v) override {
    if (form_->canvas->frame == v) return;
    form_->canvas->frame = v;
    form_->canvas->update();
  }
  bool FrameVisible() const override { return form_->canvas->frame; }
  void SetFrameBounds(const TWinRect& r) override {
    form_->canvas->frameRect = ToQRect(r);
    Settle();
  }
  TWinRect FrameBounds() const override { return FromQRect(form_->canvas->frameRect); }
  void SetFrameColor(TColor c) override {
    if (form_->canvas->frameColor == c) return;
    form_->canvas->frameColor = c;
    // Only the frame's own rectangle is repainted for a new color.
    form_->canvas->update(form_->canvas->frameRect);
  }
  void SetShadowVisible(bool v) override {
    if (form_->canvas->shadow == v) return;
    form_->canvas->shadow = v;
    form_->canvas->update();
  }
  bool ShadowVisible() const override { return form_->canvas->shadow; }
  void SetShadowBounds(const TWinRect& r) override {
    form_->canvas->shadowRect = ToQRect(r);
    Settle();
  }
  TWinRect ShadowBounds() const override { return FromQRect(form_->canvas->shadowRect); }
  void BeginImageDrag() override {
    form_->canvas->dragging = true;
    form_->canvas->setCursor(Qt::ClosedHandCursor);
  }
  // unsetCursor lets the canvas take its parent's cursor again.
  void EndImageDrag() override {
    form_->canvas->dragging = false;
    form_->canvas->unsetCursor();
  }

  void SetStatusBarVisible(bool v) override { form_->status->setVisible(v); }
  bool StatusBarVisible() const override { return !form_->status->isHidden(); }
  // 0 selects the first panel; any other value selects the second.
  void SetPanelText(int p, const String& t) override {
    (p == 0 ? form_->panel0 : form_->panel1)->setText(ToQString(t));
  }
  String PanelText(int p) const override {
    return FromQString((p == 0 ? form_->panel0 : form_->panel1)->text());
  }
  void SetSizeGrip(bool on) override { form_->status->setSizeGripEnabled(on); }
  bool SizeGrip() const override { return form_->status->isSizeGripEnabled(); }

  // A caption of "-" adds a separator. It still takes an index, so indices keep matching the order
  // of calls.
  int AddPopupItem(const TPopupItemDesc& s) override {
    QAction* a = s.Caption == u"-" ? form_->menu->addSeparator()
                                   : form_->menu->addAction(ToQString(s.Caption));
    if (!s.Image.empty()) a->setIcon(GlyphIcon(s.Image, {}, form_->devicePixelRatioF()));
    const int index = int(form_->items.size());
    QObject::connect(a, &QAction::triggered, a, [this, index] {
      if (Events.PopupClick) Events.PopupClick(index);
    });
    form_->items.push_back(a);
    return index;
  }
  void SetPopupItemEnabled(int i, bool v) override { form_->items.at(size_t(i))->setEnabled(v); }
  bool PopupItemEnabled(int i) const override { return form_->items.at(size_t(i))->isEnabled(); }
  void SetPopupItemVisible(int i, bool v) override { form_->items.at(size_t(i))->setVisible(v); }
  bool PopupItemVisible(int i) const override { return form_->items.at(size_t(i))->isVisible(); }
  // x and y are relative to the page's top-left corner. With imageRect at (20, 10), Popup(5, 5)
  // opens at canvas point (25, 15), mapped to the screen.
  void Popup(int x, int y) override {
    const QPoint at = form_->canvas->imageRect.topLeft() + QPoint(x, y);
    form_->menu->popup(form_->canvas->mapToGlobal(at));
  }

  void SetExtrasTexts(const TPreviewExtrasTexts& t) override {
    form_->findLabel->setText(ToQString(t.Find));
    form_->findNext->setText(ToQString(t.FindNext));
    form_->findPrev->setText(ToQString(t.FindPrevious));
    form_->findKana->setText(ToQString(t.MatchKana));
    form_->findClose->setText(ToQString(t.Close));
    form_->thumbs->setToolTip(ToQString(t.Thumbnails));
    form_->cancel->setText(ToQString(t.Cancel));
  }
  // Showing the bar focuses the edit with its text selected, so typing replaces it. Hiding returns
  // focus to the page area. Settle follows because the bar takes room from the page area.
  void SetFindBarVisible(bool v) override {
    form_->findBar->setVisible(v);
    if (v) {
      form_->findEdit->setFocus();
      form_->findEdit->selectAll();
    } else {
      form_->scroll->setFocus();
    }
    Settle();
  }
  bool FindBarVisible() const override { return !form_->findBar->isHidden(); }
  String FindBarText() const override { return FromQString(form_->findEdit->text()); }
  void SetFindBarText(const String& t) override { form_->findEdit->setText(ToQString(t)); }
  bool FindBarMatchKana() const override { return form_->findKana->isChecked(); }
  // An empty status hides the label.
  void SetFindStatus(const String& t) override {
    form_->findStatus->setText(ToQString(t));
    form_->findStatus->setVisible(!t.empty());
  }
  String FindStatus() const override { return FromQString(form_->findStatus->text()); }
  void SetHighlights(const std::vector<TWinHighlight>& m) override {
    if (form_->canvas->marks == m) return;
    form_->canvas->marks = m;
    form_->canvas->update(form_->canvas->imageRect);  // the marks lie on the page
  }
  std::vector<TWinHighlight> Highlights() const override { return form_->canvas->marks; }
  // The scroll area centers on the rect's middle with a margin of half its size plus 40 on each
  // axis. A 100 by 60 rect asks for margins of 90 and 70.
  void EnsureVisible(const TWinRect& r) override {
    const QRect q = ToQRect(r);
    form_->scroll->ensureVisible(q.center().x(), q.center().y(), q.width() / 2 + 40,
                                 q.height() / 2 + 40);
  }
  void SetThumbnailsVisible(bool v) override {
    form_->thumbs->setVisible(v);
    Settle();
  }
  bool ThumbnailsVisible() const override { return !form_->thumbs->isHidden(); }
  void SetThumbnailPages(int count, double ratio) override { form_->strip->SetPages(count, ratio); }
  void ForgetThumbnails() override { form_->strip->Forget(); }
  // The current page is stored and drawn even when invalid. The panel scrolls only for page 1 or
  // later, and only while it is shown.
  void SetThumbnailCurrent(int page) override {
    form_->strip->current = page;
    form_->strip->update();
    if (page >= 1 && !form_->thumbs->isHidden()) {
      const QRect r = form_->strip->ThumbRect(page);
      form_->thumbs->ensureVisible(r.center().x(), r.center().y(), 0, r.height() / 2 + 10);
    }
  }
  // Turning progress off stops the timer and hides the widgets, which also hides the work box. The
  // first report of a run starts busy_ and shows the status bar widgets if the window is up. Later
  // reports return at once until busy_ says a repaint is due, so frequent calls cost little.
  void SetProgress(bool v, int done, int total, const String& text) override {
    if (!v) {
      if (busy_) busy_->Stop();
      form_->ShowProgressWidgets(false);
      return;
    }
    if (!busy_)
      busy_ = std::make_unique<TBusyInput>(*form_, Events,
                                           [this] { form_->ShowProgressWidgets(false); });
    const bool hidden = !form_->isVisible();
    if (!busy_->Active()) {
      busy_->Start();
      if (!hidden) form_->ShowProgressWidgets(true);
    } else if (!busy_->Due()) {
      return;  // painted a moment ago: the work goes on undisturbed
    }
    // Work done before the window shows (the run of a preview) gets a small window of its
    // own once it has lasted long enough to be worth one.
    if (hidden && busy_->Running() >= kWorkBoxAfterMs) form_->ShowWorkBox();
    // workBar is null until the work box has been built. A range of 0 to 0 makes QProgressBar show
    // a busy indicator when the total is unknown.
    for (QProgressBar* bar : {form_->progress, form_->workBar}) {
      if (!bar) continue;
      bar->setRange(0, total > 0 ? total : 0);  // 0..0: busy
      if (total > 0) bar->setValue(done);
    }
    form_->progressText->setText(ToQString(text));
    if (form_->workText) form_->workText->setText(ToQString(text));
    busy_->Pump();
  }
  bool ProgressVisible() const override { return !form_->progress->isHidden(); }
  // The edit is left alone when it has focus and already reads this page, so the caret is not
  // disturbed. For a focused "7" with page 7 nothing changes, while page 8 rewrites it.
  void SetPageBox(int page, int count) override {
    QtPreviewForm& f = *form_;
    f.shownPage = page;
    if (!f.pageEdit->hasFocus() || f.pageEdit->text().toInt() != page)
      f.pageEdit->setText(QString::number(page));
    f.pageCount->setText(QStringLiteral("/ ") + QString::number(count));
    f.pageBox->adjustSize();
    // The box is centered vertically in the tool bar whatever its height after adjustSize.
    f.pageBox->move(f.pageBox->x(), (kToolBarHeight - f.pageBox->height()) / 2);
  }
  void SetPageBoxLeft(int left) override {
    QtPreviewForm& f = *form_;
    f.pageBox->adjustSize();
    f.pageBox->move(left, (kToolBarHeight - f.pageBox->height()) / 2);
  }
  void SetZoomText(const String& t) override { form_->zoom->setText(ToQString(t)); }
  String ZoomText() const override { return FromQString(form_->zoom->text()); }
  void SetNotice(const String& t) override {
    form_->notice->setText(ToQString(t));
    form_->notice->setToolTip(ToQString(t));
    form_->notice->setVisible(!t.empty());
  }
  String Notice() const override { return FromQString(form_->notice->text()); }
  double PixelsPerInch() const override { return form_->logicalDpiX(); }

 private:
  // Time in milliseconds that hidden work must run before it gets its own work box.
  static constexpr qint64 kWorkBoxAfterMs = 500;

  QToolButton* Button(int i) const { return form_->buttons.at(size_t(i)); }
  // Bounds and scroll bars change the content's extent; the viewport follows at once so the
  // logic reads the sizes as they are now.
  void Settle() {
    // Activating the layout applies pending geometry now instead of at the next event pass, so
    // RefreshExtent sees the real sizes.
    if (auto* l = form_->layout()) l->activate();
    form_->RefreshExtent();
  }
  void ApplyFlags() {
    // Every window-type and title-bar hint is cleared first, so the result depends only on the
    // current border and icons.
    Qt::WindowFlags f = form_->windowFlags() & ~(Qt::WindowType_Mask | Qt::WindowSystemMenuHint |
                                                 Qt::WindowMinimizeButtonHint |
                                                 Qt::WindowMaximizeButtonHint |
                                                 Qt::WindowContextHelpButtonHint |
                                                 Qt::FramelessWindowHint |
                                                 Qt::CustomizeWindowHint |
                                                 Qt::WindowTitleHint |
                                                 Qt::WindowCloseButtonHint);
    // A docked form returns before setWindowFlags, so its flags are left as they are.
    if (form_->parentWidget()) return;  // a docked window has no frame of its own
    switch (form_->border) {
      case TWinBorder::None: f |= Qt::Window | Qt::FramelessWindowHint; break;
      case TWinBorder::Dialog: f |= Qt::Dialog; break;
      // Both tool-window styles become Qt::Tool.
      case TWinBorder::ToolWindow:
      case TWinBorder::SizeToolWin: f |= Qt::Tool; break;
      default: f |= Qt::Window; break;
    }
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // The close button goes with the system-menu bit.
    if (icons_ & kIconSystemMenu) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (icons_ & kIconMinimize) f |= Qt::WindowMinimizeButtonHint;
    if (icons_ & kIconMaximize) f |= Qt::WindowMaximizeButtonHint;
    if (icons_ & kIconHelp) f |= Qt::WindowContextHelpButtonHint;
    // setWindowFlags hides a visible widget, so a window that was shown is shown again.
    const bool shown = form_->isVisible();
    form_->setWindowFlags(f);
    if (shown) form_->show();
  }

  QPointer<QtPreviewForm> form_;
  std::unique_ptr<TBusyInput> busy_;  // while the status bar shows progress
  // A new window starts with only the system menu, and so with a close button.
  uint8_t icons_ = kIconSystemMenu;
  bool scrollBars_ = false;
};

// A function-local static is made on first use and stays empty until a factory is set.
TPreviewWindowFactory& Factory() {
  static TPreviewWindowFactory f;
  return f;
}

}  // namespace

// A non-empty installed factory makes every window; without one, the Qt window is made.
std::unique_ptr<TPreviewWindow> vx::CreatePreviewWindow() {
  if (Factory()) return Factory()();
  return std::make_unique<QtPreviewWindow>();
}

// The old factory is returned so the caller can put it back, as TScriptedWindowScope does.
TPreviewWindowFactory vx::SetPreviewWindowFactory(TPreviewWindowFactory f) {
  TPreviewWindowFactory previous = std::move(Factory());
  Factory() = std::move(f);
  return previous;
}
