// The parts of the Qt preview window, shared by the files that make it up: the form with its
// tool bar, page area, thumbnail panel, find bar and status bar, the widgets drawn inside it and
// the input filter of busy times. Made of Qt types and private to the library (cmake/Install.cmake
// keeps it out of the installed headers); programs reach the window through PreviewWindow.h.
#pragma once
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLatin1String>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "platform/graphics/Metafile.h"
#include "platform/ui/PreviewWindow.h"

namespace vx::qtpreview {

inline constexpr int kToolBarHeight = 54;
// The buttons that cancel long work, and the small window that shows work done before the
// preview window shows, are known to the input filter of busy times by these names.
inline const QLatin1String kCancelWorkName("cancelWork"), kWorkBoxName("workBox");

// The scroll box's content: shadow, page image and frame, drawn back to front. It covers the
// whole view and paints every pixel of it, so nothing under it is painted first.
//
// The page is played once into an image of the part of it in view (Compose) and every paint
// copies from that image: the repaints that follow a page change, a dragged image, the marks
// of a search, and a window uncovered again cost a copy, not a new playing of the page. The
// image is made again when the page, its size, the screen's pixel ratio or the part in view
// change.
class PageCanvas : public QWidget {
 public:
  explicit PageCanvas(TPreviewWindowEvents& events) : events_(events) {
    setMouseTracking(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  TColor color = clBtnFace;
  TMetafile picture;
  bool image = true, frame = false, shadow = false, dragging = false, autoScroll = false;
  QRect imageRect, frameRect, shadowRect;
  TColor frameColor = clBlack;
  int margin = 0;
  std::vector<TWinHighlight> marks;

  // A new page is painted where the page is; nothing around it changes.
  void PictureChanged() { update(imageRect); }
  // The content grows with what it holds when automatic scrolling is on.
  void UpdateExtent(const QSize& viewport);

  // The page played at Size (device-independent pixels) and pixel ratio Dpr, Part of it
  // (page coordinates: 0,0 is the page's top left corner) on white paper. The window's paint
  // and its tests draw the page through this one function.
  static QImage Compose(const TMetafile& page, const QSize& size, const QRect& part, qreal dpr);
  // The same into Out, whose pixels are reused when it has the size and nobody shares it.
  static void ComposeInto(QImage& out, const TMetafile& page, const QSize& size,
                          const QRect& part, qreal dpr);
  // How many times the page was played into the window's image (tests check that repaints
  // copy it rather than play the page again).
  int Compositions() const { return compositions_; }
  // Plays Page now, at the image's size and pixel ratio and for the part of the image in
  // view, as a paint would after the page is set; kept for a page set later that plays as
  // Page (the next, the previous or the last page, made while the window waits for input).
  // The few kept are dropped when the size or the pixel ratio changes.
  void ComposeAhead(const TMetafile& page);
  // Pages shown from an image made ahead, and images made ahead (for tests).
  int AheadShown() const { return aheadShown_; }
  int AheadComposed() const { return aheadComposed_; }
  static constexpr size_t kPagesAhead = 3;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  // The composed part of the page, in the canvas's coordinates, that covers Want; composed
  // when the one kept does not.
  const QImage& PageImage(const QRect& want);

  TPreviewWindowEvents& events_;
  struct TComposed {
    TMetafile page;  // kept so that the address of its content is not reused
    QSize size;
    qreal dpr = 0;
    QRect part;  // in page coordinates
    QImage image;
  };
  TComposed composed_;
  std::vector<TComposed> ahead_;  // oldest first
  int compositions_ = 0, aheadShown_ = 0, aheadComposed_ = 0;
  struct {
    QRect image, frame, shadow;
  } laidOut_;  // the bounds the canvas was last painted for
};

// The thumbnail panel's content: one small page picture a row, drawn from the recorded page
// when its row is first painted (only rows in view are painted) and kept.
class ThumbnailStrip : public QWidget {
 public:
  static constexpr int kThumbWidth = 110, kGap = 8, kLabel = 14;
  explicit ThumbnailStrip(TPreviewWindowEvents& events) : events_(events) {}
  int count = 0, current = 0;
  double ratio = 1.414;
  int asked = 0;  // pages rendered so far (tests check that only visible ones are)

  int RowHeight() const;
  QRect ThumbRect(int page) const;
  void SetPages(int n, double r);
  void Forget();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  TPreviewWindowEvents& events_;
  std::map<int, QPixmap> cache_;
};

// The window's widget. Each part of it is made by its own builder, called in the order the
// parts sit in the window (top to bottom), which is also the order of its children.
class QtPreviewForm : public QWidget {
 public:
  explicit QtPreviewForm(TPreviewWindowEvents& events);

  QWidget* toolBar;
  QWidget* pageBox;
  QLineEdit* pageEdit;
  QLabel* pageCount;
  int shownPage = 0;
  QLabel *zoom, *notice;
  QScrollArea* thumbs;
  ThumbnailStrip* strip;
  QWidget* findBar;
  QLabel* findLabel;
  QLineEdit* findEdit;
  QPushButton *findPrev, *findNext, *findClose;
  QCheckBox* findKana;
  QLabel* findStatus;
  QProgressBar* progress;
  QLabel* progressText;
  QPushButton* cancel;
  // The small window of work done while this one is hidden, made when first needed.
  QWidget* workBox = nullptr;
  QLabel* workText = nullptr;
  QProgressBar* workBar = nullptr;
  QScrollArea* scroll;
  PageCanvas* canvas;
  QStatusBar* status;
  QLabel *panel0, *panel1;
  QMenu* menu;
  std::vector<QToolButton*> buttons;
  std::vector<QAction*> items;
  QEventLoop* modalLoop = nullptr;
  TWinPosition position = TWinPosition::Default;
  TWinBorder border = TWinBorder::Sizeable;
  bool placed = false;
  QPoint lockedPos;

  void RefreshExtent() { canvas->UpdateExtent(scroll->viewport()->size()); }

  // The resize rule of the logic: its minimum size and whether resizing is allowed at all.
  void ApplySizeRule();
  void PlaceOnFirstShow();

  // The progress of long work in the status bar (QtStatusBar.cpp).
  void ShowProgressWidgets(bool v);
  void ShowWorkBox();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void moveEvent(QMoveEvent* e) override;

 private:
  // The builders of the form's parts; each returns the part for the form's layout.
  QWidget* BuildToolBar();
  void BuildPageBox();
  QWidget* BuildPageArea();    // QtPageArea.cpp
  QWidget* BuildThumbnails();  // QtThumbnails.cpp
  QWidget* BuildFindBar();     // QtFindBar.cpp
  void BuildShortcuts();
  QWidget* BuildStatusBar();   // QtStatusBar.cpp
  void BuildProgress();        // QtStatusBar.cpp

  bool HandleKey(QKeyEvent* e);
  TPreviewWindowEvents& events_;
};

// Long work (a run or a print) runs on the user-interface thread and reports its progress
// page by page. While the status bar shows it, the window lets the screen follow and the
// cancel button answer: the pending events are processed between pages, at most every
// kEveryMs so that painting does not slow the work. Every other input to the application
// (clicks, keys, shortcuts, the wheel, context menus, a close asked by the window manager)
// is dropped meanwhile, so nothing starts another command in the middle of the work (the
// engine itself lets events in after every printed page); Escape and closing the preview
// window ask for the cancel, as the button does.
//
// An event loop that waits for events means the work is not running: it has ended without
// saying so (a report that left its run on an error) or it waits for a modal dialog. Then
// the busy state ends at once (OnIdle), so the application never stays deaf; the next
// progress report starts it again.
class TBusyInput : public QObject {
 public:
  static constexpr qint64 kEveryMs = 50;

  TBusyInput(QWidget& form, TPreviewWindowEvents& events, std::function<void()> OnIdle);
  ~TBusyInput() override { Stop(); }

  bool Active() const { return active_; }
  // Milliseconds since the work began.
  qint64 Running() const { return started_.elapsed(); }
  void Start();
  void Stop();
  bool Due() const { return !painted_.isValid() || painted_.elapsed() >= kEveryMs; }
  void Pump();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Cancel() {
    if (events_.CancelClick) events_.CancelClick();
  }
  QPointer<QWidget> form_;
  TPreviewWindowEvents& events_;
  std::function<void()> onIdle_;
  bool active_ = false;
  QElapsedTimer painted_, started_;
};

}  // namespace vx::qtpreview
