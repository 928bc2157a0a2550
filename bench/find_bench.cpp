// bench_find: find over the pages of a long report. A run records N A4 pages (default 1,000),
// each 40 rows of 6 cells of Japanese and ASCII text with the system's fonts, through the
// engine's toolkit. Then FindText runs: the first search of the run (which reads the pages'
// text once) and later searches (a word on every page, a rare one, one that is nowhere, and
// one with kana matching). Prints each time against the budget of 100 ms for a search over
// 1,000 pages, as a ratio, and next to the time the run itself took, measured in this
// process. The pages' text is read once per run (ReadPageText, which the window calls when
// its find bar opens); that read is timed on its own, and the first search includes it when
// nothing read the text before. Processor times are those of all the process's threads (the
// read shares its work among them). The budget is reported, never enforced: the exit status
// is 0 either way.
//
//   bench_find [runs] [pages]        (defaults: 3 runs, 1000 pages)
#include "BenchPrinter.h"
#include "BenchUtil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "vxPrev/vxPrev.h"

namespace {

constexpr double kBudgetMs = 100;
constexpr int kRows = 40;
constexpr int kColX[] = {150, 400, 850, 1180, 1430, 1710, 1950};

String U16(const std::string& ascii) { return String(ascii.begin(), ascii.end()); }

class TListPrev : public TCustomvxPrev {
 public:
  using TCustomvxPrev::TCustomvxPrev;
  int Pages = 1000;
  bool DrawReport() override {
    static const String kNames[] = {u"特選ボールペン（黒）", u"ＯＡ用紙Ａ４　５００枚",
                                    u"ステープラー針 No.10", u"付箋紙 75x75mm 黄",
                                    u"クリアファイル A4 透明", u"油性マーカー 太字 赤"};
    static const String kPlaces[] = {u"東京営業所", u"大阪支店", u"名古屋センター",
                                     u"Fukuoka 倉庫", u"札幌出張所", u"横浜 Store"};
    BeginReport();
    FontName(u"ＭＳ Ｐゴシック");
    FontSize(9);
    for (int p = 1; p <= Pages; ++p) {
      if (p > 1) NewPage();
      TextOutLT(150, 150, u"売上明細書　" + IntToStr(p) + u" 頁");
      for (int r = 0; r < kRows; ++r) {
        const int serial = p * kRows + r;
        const int y = 250 + r * 60;
        TextRectLC(kColX[0], kColX[1], y, y + 60, U16("A-" + std::to_string(10000 + serial)));
        TextRectLC(kColX[1], kColX[2], y, y + 60, kNames[serial % 6]);
        TextRectLC(kColX[2], kColX[3], y, y + 60, kPlaces[serial % 6]);
        TextRectRC(kColX[3], kColX[4], y, y + 60, IntToStr((serial * 37) % 2000 + 1));
        TextRectRC(kColX[4], kColX[5], y, y + 60, IntToStr(80 + (serial * 53) % 900) + u"円");
        TextRectLC(kColX[5], kColX[6], y, y + 60, u"2024/" + IntToStr(serial % 12 + 1));
        Line(kColX[0], kColX[6], y + 60, y + 60);
      }
    }
    EndReport();
    return true;
  }
};

double Ms(QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// Processor time of all the process's threads: the read shares its work among threads.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int pages = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
  TBenchPrinter printer;
  TListPrev engine(nullptr);
  engine.Pages = pages;

  struct TQuery {
    const char* What;
    String Text;
    TvxPrevFindOptions Options;
  };
  const std::vector<TQuery> queries = {
      {"a word on every page (full-width, half-width typed)", u"oa用紙", {}},
      {"one code on one page", u"A-" + IntToStr(10000 + pages * kRows / 2), {}},
      {"nowhere", u"存在しない語", {}},
      {"kana matching (its folded text made at first use)", u"くりあふぁいる", {.MatchKana = true}},
  };
  std::vector<double> runMs, readMs, readCpuMs, coldMs, coldCpuMs;
  std::vector<std::vector<double>> warmMs(queries.size());
  std::vector<size_t> hits(queries.size());
  for (int r = 0; r < runs; ++r) {
    QElapsedTimer t;
    t.start();
    engine.DrawReport();
    runMs.push_back(Ms(t));
    t.restart();
    double cpu = ProcessCpuMs();
    const size_t coldHits = engine.FindText(queries[0].Text, queries[0].Options).size();
    coldMs.push_back(Ms(t));
    coldCpuMs.push_back(ProcessCpuMs() - cpu);
    engine.DrawReport();
    t.restart();
    cpu = ProcessCpuMs();
    engine.ReadPageText();
    readMs.push_back(Ms(t));
    readCpuMs.push_back(ProcessCpuMs() - cpu);
    for (size_t q = 0; q < queries.size(); ++q) {
      t.restart();
      hits[q] = engine.FindText(queries[q].Text, queries[q].Options).size();
      warmMs[q].push_back(Ms(t));
    }
    if (coldHits != hits[0]) std::printf("the first and a later search disagree!\n");
  }
  std::printf("bench_find: %d pages, %d runs (medians)\n", pages, runs);
  std::printf("  recording the run:                    %9.1f ms\n", Median(runMs));
  std::printf("  reading the pages' text, once per run: %7.1f ms  = %.3f x the run"
              "  (processor time %.1f ms)\n",
              Median(readMs), Median(readMs) / Median(runMs), Median(readCpuMs));
  std::printf("  first search of a run, text unread:    %7.1f ms  = %.2f x budget"
              "  (processor time %.1f ms = %.2f x budget)\n",
              Median(coldMs), Median(coldMs) / kBudgetMs, Median(coldCpuMs),
              Median(coldCpuMs) / kBudgetMs);
  for (size_t q = 0; q < queries.size(); ++q)
    std::printf("  search, %-52s %7.2f ms  = %.3f x budget  (%zu matches)\n",
                queries[q].What, Median(warmMs[q]), Median(warmMs[q]) / kBudgetMs, hits[q]);
  std::printf("  budget: %.0f ms for a search over 1,000 pages\n", kBudgetMs);
  std::printf("  text kept for find: %.0f bytes a page\n", double(engine.PageTextBytes()) / pages);
  return 0;
}
