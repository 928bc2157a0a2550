// dbreport: the result of a query over a database alias as a list report, one column per
// field, shown in the preview window or written to a PDF.
//
//   dbreport ALIAS "SELECT ..."            previews the report (needs a display)
//   dbreport ALIAS "SELECT ..." OUT.pdf    writes it to OUT.pdf (no display, no printer)
//
// An alias names a database in $XDG_CONFIG_HOME/vxreport/aliases.ini (~/.config when unset):
//
//   [SALES]
//   driver=QSQLITE
//   database=/home/me/sales.sqlite
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "vxreport.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: dbreport ALIAS SQL [OUT.pdf]\n");
    return 2;
  }
  const bool toFile = argc == 4;
  // Writing a file shows nothing, so it needs no display.
  if (toFile && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  try {
    // --- the application code: a query, a report over it, preview or PDF ---
    TQuery query(nullptr);
    query.SetDatabaseName(vx::FromUtf8(argv[1]));
    query.SQL()->SetText(vx::FromUtf8(argv[2]));
    query.Open();

    TvxQueryPrev report(nullptr);
    report.SetDataSet(&query);  // no columns defined: one per field of the query
    report.SetTitle(vx::FromUtf8(argv[1]));
    for (TMarginIndex side : {TMarginIndex::Top, TMarginIndex::Bottom, TMarginIndex::Left,
                              TMarginIndex::Right})
      report.SetMargin(side, 150);  // 15 mm
    report.SetCellHeight(60);       // 6 mm rows

    if (!toFile) {
      report.Preview();
      return 0;
    }
    report.DrawReport();
    report.ExportPdf(vx::FromUtf8(argv[3]));
    std::printf("%d page(s) written to %s\n", report.PageCount(), argv[3]);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dbreport: %s\n", e.what());
    return 1;
  }
}
