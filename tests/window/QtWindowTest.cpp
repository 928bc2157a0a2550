// The Qt window itself, on the offscreen platform: the same logic drives real widgets.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QWindow>
#include <QPushButton>
#include <QToolButton>
#include <QTimer>
#include <chrono>
#include <set>
#include <thread>

#include "WindowFixture.h"
#include "platform/graphics/Export.h"
#include "platform/ui/QtPreviewForm.h"

using namespace vx;

namespace {

// The real window for the lifetime of the scope (the fixture installs scripted ones).
struct QtWindows {
  TPreviewWindowFactory saved = SetPreviewWindowFactory({});
  ~QtWindows() { SetPreviewWindowFactory(saved); }
};

using QtWindowTest = WindowTest;

// The status bar's cancel button, found as the user finds it: by its caption.
QPushButton* CancelButton() {
  for (QWidget* top : QApplication::topLevelWidgets())
    for (QPushButton* b : top->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("キャンセル")) return b;
  return nullptr;
}

// Input as the window system delivers it: through the event queue, taken only when
// somebody processes events.
void PostClick(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  const QPointF global = w->mapToGlobal(at);
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                 Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                 Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}
void PostKey(QWidget* w, int key, const QString& text = {}) {
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

TEST_F(QtWindowTest, ShowsPagesInWidgetsAndNavigates) {
  QtWindows qt;
  prev_->SetFormWidth(900);
  prev_->SetFormHeight(700);
  prev_->ShowPreviewModeless();
  TvxPrevForm& form = Form();
  TPreviewWindow& w = form.Window();
  ASSERT_TRUE(w.Visible());
  EXPECT_EQ(w.Caption(), prev_->Title());
  EXPECT_EQ(w.ButtonLeft(PrintBtn), 5);
  EXPECT_EQ(w.ButtonLeft(FirstPageBtn), 86);
  EXPECT_FALSE(w.ButtonVisible(HelpBtn));
  EXPECT_TRUE(w.HasPicture());
  const TWinRect img = w.ImageBounds();
  EXPECT_EQ(img.Top, 15) << "whole page of a portrait page in a landscape box";
  EXPECT_EQ(img.Height, w.BoxHeight() - 30);
  EXPECT_EQ(w.PanelText(0), u" Page  1/3  A4");
  w.Events.ButtonClick(NextPageBtn);
  EXPECT_EQ(prev_->PageNumber(), 2);
  EXPECT_TRUE(w.ButtonEnabled(PriorPageBtn));
  w.Events.Key(TWinKey::End);
  EXPECT_EQ(prev_->PageNumber(), 3);
  EXPECT_FALSE(w.ButtonEnabled(NextPageBtn));
  prev_->Close();
  EXPECT_FALSE(w.Visible());
}

TEST_F(QtWindowTest, PageImageIsDrawnIntoTheWindow) {
  QtWindows qt;
  prev_->SetFormWidth(900);
  prev_->SetFormHeight(700);
  prev_->ShowPreviewModeless();
  TPreviewWindow& w = Form().Window();
  std::unique_ptr<TBitmap> shot = w.Grab();
  ASSERT_FALSE(shot->Empty());
  const QImage& image = shot->Image();
  const TWinRect img = w.ImageBounds();
  // The paper is white inside the image; the page area around it is not.
  const int toolBar = image.height() - w.BoxHeight() - 26;
  const QPoint inside(img.Left + img.Width / 2, toolBar + img.Top + img.Height - 5);
  const qreal dpr = image.devicePixelRatio();
  EXPECT_EQ(image.pixelColor(inside * dpr), QColor(Qt::white));
  const QPoint beside(img.Left / 2, toolBar + img.Top + img.Height / 2);
  EXPECT_NE(image.pixelColor(beside * dpr), QColor(Qt::white));
  prev_->Close();
}

TEST_F(QtWindowTest, ModalPreviewRunsItsLoopUntilClosedAndFreesTheWindow) {
  QtWindows qt;
  int destroyed = 0, page = 0;
  prev_->OnFormDestroy = [&](TObject*) { ++destroyed; };
  prev_->OnFormShow = [&](TObject*) {
    // The user's session: page on from the window's own event, then close.
    QTimer::singleShot(0, [&] {
      page = prev_->Display(2) ? prev_->PageNumber() : 0;
      prev_->Close();
    });
  };
  prev_->ShowPreview();
  EXPECT_EQ(page, 2);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(prev_->Form(), nullptr);
  EXPECT_TRUE(prev_->DisplayGuard());
}

TEST(GlyphTest, CompiledInPicturesEqualTheSvgFiles) {
  ASSERT_EQ(AllGlyphs().size(), 2u * kButtonCount + 3u);
  for (const TvxPrevGlyph& g : AllGlyphs()) {
    QFile f(QStringLiteral(VX_SOURCE_DIR "/components/VXPREVFRM/glyphs/") + QString::fromLatin1(g.File));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << g.File;
    EXPECT_EQ(f.readAll().toStdString(), std::string(g.Svg))
        << g.File << " changed: run components/VXPREVFRM/glyphs/embed.py";
  }
}

TEST(GlyphTest, EveryButtonHasADistinctNormalAndDisabledPicture) {
  for (int b = 0; b < kButtonCount; ++b) {
    const auto button = static_cast<TvxPrevButton>(b);
    EXPECT_NE(ButtonGlyph(button, false).Svg, ButtonGlyph(button, true).Svg) << "button " << b;
    EXPECT_NE(ButtonGlyph(button, false).Svg.find("<svg"), std::string_view::npos);
  }
}

}  // namespace

// The thumbnail panel draws only the pages that come into view, and the find bar's marks are
// painted on the page image.
TEST_F(QtWindowTest, ThumbnailsAreDrawnOnlyWhenInViewAndFindMarksThePage) {
  QtWindows qt;
  prev_->SetFormWidth(900);
  prev_->SetFormHeight(700);
  prev_->Pages = 60;
  prev_->ShowPreviewModeless();
  TvxPrevForm& form = Form();
  TPreviewWindow& w = form.Window();
  std::set<int> asked;
  auto picture = w.Events.ThumbnailPicture;
  w.Events.ThumbnailPicture = [&](int page) {
    asked.insert(page);
    return picture(page);
  };
  w.Events.Key(TWinKey::Thumbnails);
  ASSERT_TRUE(w.ThumbnailsVisible());
  form.Window().Grab();  // paints the window as the screen would
  EXPECT_FALSE(asked.empty()) << "the visible thumbnails were drawn";
  EXPECT_LT(asked.size(), 10u) << "only the few in view of 60";
  EXPECT_TRUE(asked.count(1));
  w.Events.ThumbnailClick(40);
  EXPECT_EQ(prev_->PageNumber(), 40);
  form.Window().Grab();
  EXPECT_TRUE(asked.count(40)) << "the current page's thumbnail is scrolled into view";
  EXPECT_LT(asked.size(), 20u);
  asked.clear();
  form.Window().Grab();
  EXPECT_TRUE(asked.empty()) << "drawn thumbnails are kept while the pages stay";
  prev_->DrawReport();  // a new run of as many pages
  w.Events.ThumbnailClick(40);
  form.Window().Grab();
  EXPECT_TRUE(asked.count(40)) << "a new run's pages are drawn again, though as many";

  const QImage before = w.Grab()->Image();
  w.Events.Key(TWinKey::Find);
  ASSERT_TRUE(w.FindBarVisible());
  w.SetFindBarText(u"page 40");
  w.Events.FindRequest(u"page 40", false, false);
  EXPECT_EQ(w.FindStatus(), u"1 / 1");
  ASSERT_EQ(w.Highlights().size(), 1u);
  EXPECT_NE(w.Grab()->Image(), before) << "the mark is painted";
  w.Events.Key(TWinKey::Escape);
  EXPECT_FALSE(w.FindBarVisible());
  form.Close();
}

// A print and a run redone from a visible window, each slow enough page by page for the user
// to act: the status bar's progress is shown, the cancel button (or Escape) stops the work,
// and a key typed meanwhile starts nothing.
TEST_F(QtWindowTest, DuringLongWorkTheCancelAnswersAndOtherInputIsDropped) {
  QtWindows qt;
  prev_->Pages = 10;
  prev_->ShowPreviewModeless();
  ASSERT_TRUE(Form().Window().Visible());
  QPushButton* cancel = CancelButton();
  ASSERT_NE(cancel, nullptr);
  QWidget* window = cancel->window();
  struct TCase {
    const char* Work;
    bool Print;
    bool ByEscape;
  };
  for (const TCase& c : {TCase{"print, cancel button", true, false},
                         TCase{"run, cancel button", false, false},
                         TCase{"print, Escape", true, true}}) {
    SCOPED_TRACE(c.Work);
    int pages = 0;
    bool shown = false;
    prev_->OnProgress = [&](TObject*, const TvxPrevProgress& p, bool&) {
      if (p.Finished || p.Done == 0) return;
      shown |= cancel->isVisible();
      std::this_thread::sleep_for(std::chrono::milliseconds(120));  // a slow page
      if (++pages != 2) return;
      PostKey(window, Qt::Key_End);  // would page to the end
      if (c.ByEscape) PostKey(window, Qt::Key_Escape);
      else PostClick(cancel);
    };
    if (c.Print) prev_->Print();
    else EXPECT_THROW(prev_->DrawReport(), EAbort);
    prev_->OnProgress = nullptr;
    EXPECT_TRUE(prev_->Cancelled()) << "the cancel was taken while the work ran";
    EXPECT_LE(pages, 4) << "the work stopped at the next page";
    EXPECT_TRUE(shown) << "the status bar showed the progress and its button";
    EXPECT_FALSE(cancel->isVisible()) << "hidden once the work has ended";
    if (c.Print) EXPECT_EQ(prev_->PageNumber(), 1) << "the End key typed meanwhile was dropped";
    if (!c.Print) prev_->DrawReport();  // pages again for the next case
  }
  EXPECT_TRUE(backend_->Jobs.empty()) << "no cancelled print sent anything";
  prev_->Close();
}

// A report that fails in the middle of a run without closing it never says that its work
// ended: once the application waits for events again, the status bar's progress goes and
// input reaches the application's widgets as before.
TEST_F(QtWindowTest, WorkThatEndsWithoutSayingSoLeavesTheApplicationListening) {
  QtWindows qt;
  prev_->Pages = 10;
  prev_->ShowPreviewModeless();
  QPushButton* cancel = CancelButton();
  ASSERT_NE(cancel, nullptr);
  prev_->FailAtPage = 4;
  prev_->EndsRunOnError = false;
  bool shown = false;
  prev_->OnProgress = [&](TObject*, const TvxPrevProgress& p, bool&) {
    if (p.Done == 2) {
      std::this_thread::sleep_for(std::chrono::milliseconds(80));  // the status bar is due
      shown = cancel->isVisible();
    }
  };
  EXPECT_THROW(prev_->DrawReport(), std::runtime_error);
  EXPECT_TRUE(shown);

  QLineEdit other;  // a widget of the application's own
  other.show();
  PostKey(&other, Qt::Key_A, QStringLiteral("a"));
  QEventLoop loop;  // the application's event loop, waiting for the user
  QTimer::singleShot(100, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_FALSE(cancel->isVisible());
  EXPECT_EQ(other.text(), QStringLiteral("a")) << "the key reached the application";
  prev_->Close();
}

// The run of a modal preview comes before its window shows. When it lasts, a small window
// shows its progress, and the cancel button there ends the preview with nothing shown.
TEST_F(QtWindowTest, TheRunBeforeAPreviewShowsItsProgressInAWindowOfItsOwn) {
  QtWindows qt;
  prev_->Pages = 20;
  auto workBox = []() -> QWidget* {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QStringLiteral("workBox") && top->isVisible()) return top;
    return nullptr;
  };
  int pages = 0, shows = 0;
  bool boxAtOnce = false, boxLater = false;
  prev_->OnFormShow = [&](TObject*) {
    ++shows;
    QTimer::singleShot(0, [&] { prev_->Close(); });
  };
  prev_->OnProgress = [&](TObject*, const TvxPrevProgress& p, bool&) {
    if (p.Finished || p.Done == 0) return;
    ++pages;
    if (pages == 1) boxAtOnce = workBox();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));  // a slow page
    if (pages == 6 && (boxLater = workBox()))
      PostClick(workBox()->findChild<QPushButton*>());
  };
  prev_->ShowPreview();
  EXPECT_FALSE(boxAtOnce) << "a short run shows no window of its own";
  EXPECT_TRUE(boxLater) << "a long one does";
  EXPECT_TRUE(prev_->Cancelled()) << "its cancel button was taken";
  EXPECT_LE(pages, 8);
  EXPECT_EQ(shows, 0) << "a cancelled run shows no preview";
  EXPECT_EQ(workBox(), nullptr);

  prev_->Pages = 3;  // and a run that completes shows its preview, the small window gone
  prev_->OnProgress = nullptr;
  prev_->ShowPreview();
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(workBox(), nullptr);
}

namespace {

// The page box of the window on show, found as the user finds it.
QLineEdit* PageBox() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible())
      if (auto* box = top->findChild<QLineEdit*>(QStringLiteral("pageNumber"))) return box;
  return nullptr;
}

}  // namespace

TEST_F(QtWindowTest, PageBoxOnTheToolBarGoesToThePageTypedIn) {
  QtWindows qt;
  prev_->SetFormWidth(900);
  prev_->SetFormHeight(700);
  prev_->Pages = 12;
  prev_->ShowPreviewModeless();
  TPreviewWindow& w = Form().Window();
  QLineEdit* box = PageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->text(), QStringLiteral("1"));
  QToolButton* close = nullptr;
  for (QToolButton* b : box->window()->findChildren<QToolButton*>())
    if (b->text() == QStringLiteral("閉じる")) close = b;
  ASSERT_NE(close, nullptr);
  const QRect boxOnBar(box->mapTo(close->parentWidget(), QPoint(0, 0)), box->size());
  EXPECT_GT(boxOnBar.left(), close->geometry().right()) << "beside the last button";
  EXPECT_LE(boxOnBar.bottom(), close->parentWidget()->height()) << "within the tool bar";

  box->setFocus();
  box->setText(QStringLiteral("7"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(box, &enter);
  EXPECT_EQ(prev_->PageNumber(), 7);
  EXPECT_EQ(box->text(), QStringLiteral("7"));
  w.Events.Key(TWinKey::Home);
  EXPECT_EQ(box->text(), QStringLiteral("1")) << "the box follows the page";
  EXPECT_EQ(w.ZoomText().substr(0, 5), u"表示倍率 ");
  prev_->Close();
}

// The thumbnail panel takes its room from the page area and gives it back: the page stays
// centred and whole beside it, fitted again at the whole-page zoom and at its own size after
// zooming.
TEST_F(QtWindowTest, ThumbnailPanelKeepsThePageCentredAndWhole) {
  QtWindows qt;
  prev_->SetFormWidth(900);
  prev_->SetFormHeight(700);
  prev_->ShowPreviewModeless();
  TPreviewWindow& w = Form().Window();
  auto centredAndWhole = [&w](const char* when) {
    const TWinRect img = w.ImageBounds();
    EXPECT_LE(img.Left + img.Width, w.BoxClientWidth()) << when << ": cut off on the right";
    EXPECT_NEAR(img.Left, (w.BoxClientWidth() - img.Width) / 2.0, 1.0) << when << ": not centred";
    EXPECT_EQ(w.FrameBounds().Left, img.Left - 1) << when << ": the frame stays with the page";
  };
  const int wide = w.BoxWidth();
  w.Events.Key(TWinKey::Thumbnails);
  ASSERT_TRUE(w.ThumbnailsVisible());
  ASSERT_LT(w.BoxWidth(), wide) << "the panel takes room from the page area";
  centredAndWhole("whole page, panel shown");
  EXPECT_EQ(w.ImageBounds().Height, w.BoxHeight() - 30);
  w.Events.Key(TWinKey::Thumbnails);

  w.Events.ButtonClick(ZoomUpBtn);
  w.Events.ButtonClick(ZoomUpBtn);
  const int zoomed = w.ImageBounds().Width;
  w.Events.Key(TWinKey::Thumbnails);
  EXPECT_EQ(w.ImageBounds().Width, zoomed) << "the zoom stays";
  centredAndWhole("zoomed, panel shown");
  w.Events.Key(TWinKey::Thumbnails);
  centredAndWhole("zoomed, panel hidden again");
  prev_->Close();
}

namespace {

// The page area's canvas of the one preview window on show, once the window is on the
// screen (until then nothing is painted).
qtpreview::PageCanvas* ShownCanvas() {
  for (QWidget* top : QApplication::topLevelWidgets())
    for (QWidget* w : top->findChildren<QWidget*>())
      if (auto* c = dynamic_cast<qtpreview::PageCanvas*>(w); c && c->isVisible()) {
        for (int i = 0; i < 100 && !c->window()->windowHandle()->isExposed(); ++i) {
          QApplication::processEvents();
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        QApplication::processEvents();
        return c;
      }
  return nullptr;
}

// Counts the paints a widget receives and keeps the bounds of the last one.
struct PaintCounter : QObject {
  explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
  int paints = 0;
  QRect last;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++paints;
      last = static_cast<QPaintEvent*>(e)->rect();
    }
    return false;
  }
};

// The part of the page in view as the window shows it, and the same part of the page played
// straight onto white paper, as the window drew it before it kept an image of the page. The
// page's last column and row are left out: the frame is drawn over them.
std::pair<QImage, QImage> ShownAndPlayed(qtpreview::PageCanvas& c) {
  const QRect view = c.visibleRegion().boundingRect() & c.imageRect.adjusted(0, 0, -1, -1);
  const qreal dpr = c.devicePixelRatioF();
  QImage shown = c.grab(view).toImage().convertToFormat(QImage::Format_RGB32);
  QImage played(view.size() * dpr, QImage::Format_RGB32);
  played.setDevicePixelRatio(dpr);
  played.fill(Qt::white);
  QPainter p(&played);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                   QPainter::SmoothPixmapTransform);
  p.translate(-view.topLeft());
  PlayMetafile(p, c.picture, QRectF(c.imageRect));
  p.end();
  return {shown, played};
}

}  // namespace

// A page change shows a page played once and paints only the page; repaints and grabs of an
// unchanged window copy the image kept, and a new zoom plays the page again at its new size.
TEST_F(QtWindowTest, APageIsPlayedOnceAndPaintedOncePerChange) {
  QtWindows qt;
  prev_->SetFormWidth(900);
  prev_->SetFormHeight(700);
  prev_->ShowPreviewModeless();
  TPreviewWindow& w = Form().Window();
  qtpreview::PageCanvas* canvas = ShownCanvas();
  ASSERT_NE(canvas, nullptr);
  w.Repaint();
  PaintCounter counter(canvas);
  // Pages shown, each played for its showing or drawn ahead of it.
  auto played = [canvas] { return canvas->Compositions() + canvas->AheadShown(); };
  const int composed = played();
  w.Repaint();
  EXPECT_EQ(counter.paints, 0) << "a repaint of a window where nothing changed paints nothing";
  w.Grab();
  EXPECT_EQ(played(), composed) << "a grab copies the page kept";

  counter.paints = 0;
  w.Events.ButtonClick(NextPageBtn);
  w.Repaint();
  EXPECT_EQ(counter.paints, 1) << "one paint for a page change";
  EXPECT_EQ(counter.last, canvas->imageRect) << "only the page is painted again";
  EXPECT_EQ(played(), composed + 1) << "the new page is played once";
  w.Grab();
  EXPECT_EQ(played(), composed + 1);

  w.Events.ButtonClick(ZoomUpBtn);
  w.Repaint();
  EXPECT_EQ(played(), composed + 2) << "a new size plays the page again";
  prev_->Close();
}

// What the window shows of the page is, pixel for pixel, the page played straight at its
// place: after a page change, zoomed in and scrolled, dragged, with a page redrawn by a new
// run, and at another zoom.
TEST_F(QtWindowTest, TheKeptPageImageShowsThePageAsPlayedAtItsPlace) {
  QtWindows qt;
  prev_->SetFormWidth(900);
  prev_->SetFormHeight(700);
  prev_->ShowPreviewModeless();
  TvxPrevForm& form = Form();
  TPreviewWindow& w = form.Window();
  qtpreview::PageCanvas* canvas = ShownCanvas();
  ASSERT_NE(canvas, nullptr);
  int run = 0;
  prev_->OnBeforeView = [this, &run](TObject*, Integer) {
    prev_->TextRectLC(250, 1750, 500, 700, u"Run " + IntToStr(run));
  };
  const struct {
    const char* name;
    std::function<void()> act;
  } steps[] = {
      {"the first page", [] {}},
      {"the next page", [&] { w.Events.ButtonClick(NextPageBtn); }},
      {"zoomed in and scrolled", [&] {
         for (int i = 0; i < 4; ++i) w.Events.ButtonClick(ZoomUpBtn);
         w.SetScrollPositions(120, 300);
       }},
      {"scrolled a little further", [&] { w.SetScrollPositions(160, 420); }},
      {"dragged", [&] {
         form.Image1MouseDown(TWinMouseButton::Left, 50, 50);
         form.Image1DragOver(20, 10);
         form.Image1DragDrop(20, 10);
       }},
      {"a new run's page", [&] {
         ++run;
         prev_->DrawReport();
         form.DrawMetaImage();
       }},
      {"the whole page again", [&] { w.Events.ButtonClick(PageWholeBtn); }},
  };
  QImage before;
  for (const auto& step : steps) {
    step.act();
    w.Repaint();
    const auto [shown, played] = ShownAndPlayed(*canvas);
    ASSERT_FALSE(shown.isNull()) << step.name << ": nothing of the page in view";
    EXPECT_EQ(shown, played) << step.name << ": the window shows the page not as it plays";
    if (std::string(step.name) == "a new run's page") {
      EXPECT_NE(shown, before) << step.name << ": the page of the earlier run is still shown";
    }
    before = shown;
  }
  prev_->Close();
}

namespace {

// Lets the event loop run as it does between a user's key presses.
void Idle(int ms = 100) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

// While the window waits for input it draws the next, the previous and the last page; a page
// shown then comes from that drawing, pixel for pixel the page played at its place. A new
// zoom, a page of a new run and a page a handler draws on are played when shown.
TEST_F(QtWindowTest, PagesDrawnAheadShowAsPlayedAndOnlyWhenTheyStillApply) {
  QtWindows qt;
  prev_->SetFormWidth(900);
  prev_->SetFormHeight(700);
  prev_->Pages = 5;
  prev_->ShowPreviewModeless();
  TvxPrevForm& form = Form();
  TPreviewWindow& w = form.Window();
  qtpreview::PageCanvas* canvas = ShownCanvas();
  ASSERT_NE(canvas, nullptr);
  auto expectShownAsPlayed = [&](const char* when) {
    const auto [shown, played] = ShownAndPlayed(*canvas);
    EXPECT_EQ(shown, played) << when << ": the window shows the page not as it plays";
  };

  Idle();
  EXPECT_EQ(canvas->AheadComposed(), 2) << "the next and the last page of the first";
  int composed = canvas->Compositions(), ahead = canvas->AheadShown();
  w.Events.ButtonClick(NextPageBtn);
  w.Repaint();
  EXPECT_EQ(canvas->AheadShown(), ahead + 1) << "page 2 comes from its drawing ahead";
  EXPECT_EQ(canvas->Compositions(), composed) << "page 2 is not played again";
  expectShownAsPlayed("page 2, drawn ahead");
  Idle();
  w.Events.ButtonClick(LastPageBtn);
  w.Repaint();
  EXPECT_EQ(canvas->AheadShown(), ahead + 2) << "the last page comes from its drawing ahead";
  expectShownAsPlayed("the last page, drawn ahead");

  // Drawn ahead at one zoom, shown at another: played at the new size.
  Idle();
  w.Events.ButtonClick(ZoomUpBtn);
  composed = canvas->Compositions();
  ahead = canvas->AheadShown();
  w.Events.ButtonClick(PriorPageBtn);
  w.Repaint();
  EXPECT_EQ(canvas->AheadShown(), ahead) << "a page drawn at the zoom before is not used";
  EXPECT_GT(canvas->Compositions(), composed);
  expectShownAsPlayed("page 4 after a zoom");

  // A new run with a page more: the page drawn ahead as the last one is not the last now.
  w.Events.ButtonClick(PageWholeBtn);
  w.Events.ButtonClick(FirstPageBtn);
  Idle();
  ahead = canvas->AheadShown();
  prev_->Pages = 6;
  prev_->DrawReport();
  w.Events.ButtonClick(LastPageBtn);
  w.Repaint();
  EXPECT_EQ(prev_->PageNumber(), 6);
  EXPECT_EQ(canvas->AheadShown(), ahead) << "page 5 of the run before is not page 6";
  expectShownAsPlayed("the last page of a new run");

  // A handler that draws on every page shown: nothing is drawn ahead.
  int viewed = 0;
  prev_->OnBeforeView = [&viewed](TObject*, Integer) { ++viewed; };
  w.Events.ButtonClick(FirstPageBtn);
  const int aheadComposed = canvas->AheadComposed();
  viewed = 0;
  Idle();
  EXPECT_EQ(canvas->AheadComposed(), aheadComposed) << "pages drawn ahead with a handler set";
  EXPECT_EQ(viewed, 0) << "the handler ran for pages not shown";
  prev_->OnBeforeView = nullptr;
  form.Close();
}

// The engine's composition made ahead is the one GetMetaImage makes, and making it leaves the
// picture on show and the page number alone.
TEST_F(WindowTest, ComposeAheadMakesWhatGetMetaImageMakesAndLeavesTheEngineAsItWas) {
  prev_->Pages = 3;
  ShowModeless();
  TMetafile* shown = prev_->GetMetaImage(1);
  ASSERT_NE(shown, nullptr);
  const auto content = shown->Content();
  TMetafile ahead;
  ASSERT_TRUE(prev_->ComposeAhead(2, ahead));
  EXPECT_EQ(shown->Content(), content) << "the picture on show was recorded again";
  EXPECT_EQ(prev_->PageNumber(), 1);
  const TMetafile second = *prev_->GetMetaImage(2);
  EXPECT_TRUE(ahead.PlaysAs(second)) << "page 2 made ahead differs from page 2 shown";
  EXPECT_FALSE(ahead.PlaysAs(*prev_->GetMetaImage(3))) << "page 2 made ahead plays as page 3";
  EXPECT_FALSE(prev_->ComposeAhead(4, ahead)) << "a page after the last";
  prev_->OnBeforeView = [](TObject*, Integer) {};
  EXPECT_FALSE(prev_->ComposeAhead(2, ahead)) << "a handler draws on the pages shown";
  prev_->Close();
}
