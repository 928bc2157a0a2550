// bench_window: the preview window on a 50-page list (40 rows × 6 columns of texts with their
// rules, drawn through the engine's toolkit) in a 1920 × 1080 window on the offscreen
// platform. Times 50 page changes, each composing the page and painting the window, against
// one frame of a 60 Hz screen, and shows with a count of compositions that zooming and
// resizing repaint from the vector page without composing it again. The figures are reported,
// never enforced: timings depend on the machine, so the exit status is 0 either way. Then
// times the jump to the last page against the same frame, and a search of all pages (the
// first one, which reads the pages' text) against one second: called cold, and as the window
// does it, with the text read in the background from when the find bar opens.
//
// The window draws the pages a user likely shows next (the next, the previous and the last)
// while it waits for input. Changes made back to back leave it no time for that: those
// figures are the cost of drawing a page cold. A user's key presses come apart, so the same
// changes are timed again with the event loop left to run for 50 ms before each (a fast
// typist's pace; the page ahead takes a few milliseconds to draw): those figures are what the
// user waits for. Both are printed, with how many pages were shown from a drawing made ahead.
//
//   bench_window [changes]              (default 50)
//   bench_window --pages N [changes]    a list of N pages (a large one spills to disk)
//   bench_window --screenshot FILE      writes a picture of the window on page 2 and ends
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <chrono>
#include <thread>

#include "BenchUtil.h"
#include "VXPREVFRM/VXPREVFRM.h"
#include "platform/print/MemoryBackend.h"
#include "platform/print/PrintSystem.h"
#include "platform/graphics/Picture.h"
#include "platform/print/Printer.h"
#include "platform/ui/QtPreviewForm.h"

using namespace vx;

namespace {

constexpr int kRows = 40, kCols = 6;
int kPages = 50;  // --pages
constexpr int kLeft = 150, kTop = 250, kRowH = 60;  // tenths of a millimetre
constexpr int kColW[kCols] = {250, 450, 330, 250, 280, 240};
constexpr double kFrameMs = 1000.0 / 60.0;

String Cell(int page, int row, int col) {
  static const String kWords[] = {u"特選ボールペン", u"ＯＡ用紙Ａ４", u"東京営業所", u"Fukuoka 倉庫",
                                  u"付箋紙 75x75mm", u"電卓 12桁"};
  const int serial = page * kRows + row;
  return col % 2 ? kWords[(serial + col) % 6] : IntToStr((serial * 37 + col * 1009) % 100000);
}

// The list, drawn straight through the toolkit; counts the page compositions it is asked for.
class TListPrev : public TCustomvxPrev {
 public:
  using TCustomvxPrev::TCustomvxPrev;
  int Compositions = 0;
  bool DrawReport() override {
    BeginReport();
    int right = kLeft;
    for (int w : kColW) right += w;
    for (int p = 0; p < kPages; ++p) {
      if (p > 0) NewPage();
      FontName(u"ＭＳ Ｐゴシック");
      FontSize(14);
      TextRectLC(kLeft, right, 120, 220, u"売上一覧");
      FontSize(9);
      TextRectLC(kLeft, right, kTop + kRows * kRowH + 40, kTop + kRows * kRowH + 120,
                 IntToStr(p + 1) + u" / " + IntToStr(kPages));
      for (int r = 0; r <= kRows; ++r) Line(kLeft, right, kTop + r * kRowH, kTop + r * kRowH);
      for (int c = 0, x = kLeft; c <= kCols; ++c) {
        Line(x, x, kTop, kTop + kRows * kRowH);
        if (c < kCols) x += kColW[c];
      }
      for (int r = 0; r < kRows; ++r)
        for (int c = 0, x = kLeft; c < kCols; x += kColW[c], ++c)
          TextRectLC(x + 15, x + kColW[c] - 15, kTop + r * kRowH, kTop + (r + 1) * kRowH,
                     Cell(p, r, c));
    }
    EndReport();
    return true;
  }
  TMetafile* GetMetaImage(Integer Page) override {
    ++Compositions;
    return TCustomvxPrev::GetMetaImage(Page);
  }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  if (argc > 2 && std::string(argv[1]) == "--pages") {
    kPages = std::max(1, std::atoi(argv[2]));
    for (int i = 1; i + 2 < argc; ++i) argv[i] = argv[i + 2];
    argc -= 2;
  }
  const bool screenshot = argc > 2 && std::string(argv[1]) == "--screenshot";
  const int changes = argc > 1 && !screenshot ? std::max(1, std::atoi(argv[1])) : 50;

  QTemporaryDir dir;
  auto system = std::make_unique<TPrintSystem>();
  system->Forms().SetPath(dir.filePath("forms.txt").toStdString());
  auto backend = std::make_unique<TMemoryPrintBackend>();
  backend->AddPrinter(u"BENCH");
  backend->SetDefault(u"BENCH");
  system->AddBackend(std::move(backend));
  TPrintSystemScope scope(std::move(system));
  ResetPrinter();

  QElapsedTimer recording;
  recording.start();
  auto* engine = NewComponent<TListPrev>(nullptr);
  engine->SetName(u"Bench");
  engine->SetFormLeft(0);
  engine->SetFormTop(0);
  engine->SetFormWidth(screenshot ? 1100 : 1920);
  engine->SetFormHeight(screenshot ? 780 : 1080);
  engine->SetTitle(u"売上一覧 - 印刷プレビュー");
  engine->ShowPreviewModeless();
  auto* form = dynamic_cast<TvxPrevForm*>(engine->Form());
  if (!form) {
    std::fprintf(stderr, "bench_window: no preview window\n");
    return 1;
  }
  const double recordMs = recording.nsecsElapsed() / 1e6;
  TPreviewWindow& w = form->Window();
  // The window settles (layout, first paint) before anything is timed.
  for (int i = 0; i < 5; ++i) app.processEvents();
  w.Repaint();
  if (screenshot) {
    w.Events.ButtonClick(NextPageBtn);
    for (int i = 0; i < 10; ++i) app.processEvents();
    const bool saved = w.Grab()->Image().save(QString::fromLocal8Bit(argv[2]));
    engine->Close();
    delete engine;
    app.processEvents();
    ResetPrinter();
    return saved ? 0 : 1;
  }

  // One page change: the click composes the next page; the repaint plays it at window size.
  std::vector<double> ms;
  const int composedAtStart = engine->Compositions;
  for (int i = 0; i < changes; ++i) {
    const int button = engine->PageNumber() < engine->PageCount() ? NextPageBtn : FirstPageBtn;
    QElapsedTimer t;
    t.start();
    w.Events.ButtonClick(button);
    w.Repaint();
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  const int composedBackToBack = engine->Compositions - composedAtStart;
  // The same changes at a user's pace: the event loop runs for kIdleMs before each.
  constexpr int kIdleMs = 50;
  auto idle = [&app] {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kIdleMs) {
      app.processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  qtpreview::PageCanvas* canvas = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    for (QWidget* child : top->findChildren<QWidget*>())
      if (auto* c = dynamic_cast<qtpreview::PageCanvas*>(child)) canvas = c;
  const int aheadBefore = canvas ? canvas->AheadShown() : 0;
  std::vector<double> idleMs;
  for (int i = 0; i < changes; ++i) {
    const int button = engine->PageNumber() < engine->PageCount() ? NextPageBtn : FirstPageBtn;
    idle();
    QElapsedTimer t;
    t.start();
    w.Events.ButtonClick(button);
    w.Repaint();
    idleMs.push_back(t.nsecsElapsed() / 1e6);
  }
  const int aheadShown = canvas ? canvas->AheadShown() - aheadBefore : 0;
  idle();  // the pages drawn ahead of the last change are not drawn inside the zoom's times

  const double median = Median(ms), worst = *std::max_element(ms.begin(), ms.end());
  const size_t worstAt = std::max_element(ms.begin(), ms.end()) - ms.begin();
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  const double p90 = sorted[sorted.size() * 9 / 10];
  const double perChange = double(composedBackToBack) / changes;

  // Zoom and resize: only the image's bounds change; each repaint replays the vector page.
  const int composedBefore = engine->Compositions;
  std::vector<double> zoomMs;
  for (int button : {ZoomUpBtn, ZoomUpBtn, ZoomDownBtn, PageWidthBtn, PageWholeBtn}) {
    QElapsedTimer t;
    t.start();
    w.Events.ButtonClick(button);
    w.Repaint();
    zoomMs.push_back(t.nsecsElapsed() / 1e6);
  }
  for (const auto& size : {TWinRect{0, 0, 1280, 800}, TWinRect{0, 0, 1920, 1080}}) {
    QElapsedTimer t;
    t.start();
    w.SetBounds(size);
    app.processEvents();
    w.Repaint();
    zoomMs.push_back(t.nsecsElapsed() / 1e6);
  }
  const int composedByZoom = engine->Compositions - composedBefore;

  // The jump to the last page and back to the first: composes the page (read back from the
  // page store's file when it was spilled) and paints it.
  std::vector<double> jumpMs;
  for (int i = 0; i < 5; ++i) {
    for (int button : {LastPageBtn, FirstPageBtn}) {
      QElapsedTimer t;
      t.start();
      w.Events.ButtonClick(button);
      w.Repaint();
      if (button == LastPageBtn) jumpMs.push_back(t.nsecsElapsed() / 1e6);
    }
  }
  std::vector<double> jumpIdleMs;
  const int aheadBeforeJumps = canvas ? canvas->AheadShown() : 0;
  for (int i = 0; i < 5; ++i) {
    for (int button : {LastPageBtn, FirstPageBtn}) {
      idle();
      QElapsedTimer t;
      t.start();
      w.Events.ButtonClick(button);
      w.Repaint();
      if (button == LastPageBtn) jumpIdleMs.push_back(t.nsecsElapsed() / 1e6);
    }
  }
  const int aheadJumps = canvas ? canvas->AheadShown() - aheadBeforeJumps : 0;
  const int lastShown = engine->PageCount();
  // The first search reads the text of every page; a second one searches what it kept.
  // Processor time of all threads too: the read shares its work among them, and on a busy
  // machine the time it waits for a processor is not its own.
  auto processMs = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
  };
  const double cpuBefore = processMs();
  QElapsedTimer findTimer;
  findTimer.start();
  const size_t found = engine->FindText(u"ボールペン").size();
  const double firstFindMs = findTimer.nsecsElapsed() / 1e6;
  const double firstFindCpuMs = processMs() - cpuBefore;
  findTimer.restart();
  engine->FindText(u"Fukuoka");
  const double nextFindMs = findTimer.nsecsElapsed() / 1e6;

  std::printf("bench_window: %d page changes of a %d-page list (%d rows x %d columns), "
              "1920 x 1080 window, offscreen\n", changes, kPages, kRows, kCols);
  std::printf("next page (compose + paint): median %.2f ms, 90th percentile %.2f ms, worst "
              "%.2f ms (change %zu); one 60 Hz frame %.1f ms\n", median, p90, worst, worstAt + 1,
              kFrameMs);
  std::printf("next page after %d ms idle (drawn ahead): median %.2f ms, worst %.2f ms; "
              "%d of %d shown from a page drawn ahead\n", kIdleMs, Median(idleMs),
              *std::max_element(idleMs.begin(), idleMs.end()), aheadShown, changes);
  std::printf("compositions per page change %.2f (expected 1)\n", perChange);
  std::printf("ratio next-page median/frame %.3f\n", median / kFrameMs);
  std::printf("ratio next-page worst/frame %.3f\n", worst / kFrameMs);
  std::printf("zoom and resize: %zu repaints, median %.2f ms, compositions %d (expected 0)\n",
              zoomMs.size(), Median(zoomMs), composedByZoom);
  std::printf("recorded %d pages in %.0f ms; %d of them in the page store's file\n",
              engine->PageCount(), recordMs, engine->SpilledPageCount());
  std::printf("last page (%d, compose + paint): median %.2f ms, worst %.2f ms\n", lastShown,
              Median(jumpMs), *std::max_element(jumpMs.begin(), jumpMs.end()));
  std::printf("ratio last-page median/frame %.3f\n", Median(jumpMs) / kFrameMs);
  std::printf("last page after %d ms idle (drawn ahead): median %.2f ms, worst %.2f ms; "
              "%d of 5 shown from a page drawn ahead\n", kIdleMs, Median(jumpIdleMs),
              *std::max_element(jumpIdleMs.begin(), jumpIdleMs.end()), aheadJumps);
  std::printf("ratio next-page-idle median/frame %.3f\n", Median(idleMs) / kFrameMs);
  std::printf("ratio last-page-idle median/frame %.3f\n", Median(jumpIdleMs) / kFrameMs);
  std::printf("find over all pages: first search %.1f ms (%zu places), next search %.1f ms\n",
              firstFindMs, found, nextFindMs);
  std::printf("processor time of the first search (all threads) %.1f ms\n", firstFindCpuMs);
  std::printf("ratio find/second %.3f\n", firstFindMs / 1000.0);
  std::printf("text kept for find: %.1f MB, %.0f bytes a page\n", engine->PageTextBytes() / 1e6,
              double(engine->PageTextBytes()) / std::max(1, engine->PageCount()));

  // Find as the window does it, on the pages of a new run: the find bar opens and the pages'
  // text is read in the background while the user types (kTypingMs: five keys at a fast
  // typist's 200 ms each) and keeps turning pages (one every 100 ms, each timed); then the
  // search, with the window repainted on the first match.
  constexpr int kTypingMs = 1000;
  engine->DrawReport();
  for (int i = 0; i < 5; ++i) app.processEvents();
  w.Repaint();
  QElapsedTimer barTimer;
  barTimer.start();
  form->ShowFindBar();
  w.Repaint();
  const double barMs = barTimer.nsecsElapsed() / 1e6;
  std::vector<double> readingMs;
  QElapsedTimer typing;
  typing.start();
  while (typing.elapsed() < kTypingMs) {
    const qint64 next = typing.elapsed() + 100;
    while (typing.elapsed() < next) {
      app.processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QElapsedTimer t;
    t.start();
    w.Events.ButtonClick(NextPageBtn);
    w.Repaint();
    readingMs.push_back(t.nsecsElapsed() / 1e6);
  }
  QElapsedTimer searchTimer;
  searchTimer.start();
  form->FindText(u"ボールペン", false, false);
  w.Repaint();
  const double windowFindMs = searchTimer.nsecsElapsed() / 1e6;
  std::printf("find in the window: opening the find bar %.1f ms; next page while the text is "
              "read: median %.2f ms, worst %.2f ms (%zu changes)\n", barMs, Median(readingMs),
              *std::max_element(readingMs.begin(), readingMs.end()), readingMs.size());
  std::printf("find in the window: search after %d ms of typing %.1f ms (first match shown)\n",
              kTypingMs, windowFindMs);
  std::printf("ratio window-find/second %.3f\n", windowFindMs / 1000.0);
  engine->Close();
  delete engine;
  app.processEvents();
  ResetPrinter();
  return 0;
}
