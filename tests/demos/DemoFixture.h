// The demonstration programs on the sample database: a fresh embedded DRABBET file in a
// temporary folder, an in-memory A4 printer whose dots are tenths of a millimetre (the
// designed printer of the stored forms is not installed, as on most machines), the real
// fonts (so PDF text reads back), a preview window that closes as soon as it opens, and
// readers for what a run recorded.
#pragma once
#include <QProcess>
#include <QRawFont>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/data/Database.h"
#include "platform/graphics/Export.h"
#include "platform/ui/ScriptedPreviewWindow.h"
#include "platform/graphics/PaintOp.h"
#include "platform/print/MemoryBackend.h"
#include "platform/ui/Dialogs.h"
#include "support/TestPrintSystem.h"
#include "tools/sampledb/SampleDb.h"
#include "vxQueryPrev/vxQueryPrev.h"

// A cell as the report announced it before writing it.
struct TCellSeen {
  int Page;
  TRect Rect;
  Integer Col, Row;
  String Text;
  bool DataRow;
  bool operator==(const TCellSeen&) const = default;
};

class DemoTest : public ::testing::Test {
 protected:
  DemoTest() : dialogs_(handler_), backend_(new vx::TMemoryPrintBackend),
               ps_(std::unique_ptr<vx::TPrintBackend>(backend_)) {
    vx::TMemoryPrinter& p = backend_->AddPrinter(u"TEST LASER");
    p.Caps.Resolutions = {{254, 254, "254dpi"}};
    for (vx::TPaper& paper : p.Caps.Papers)
      paper.MarginLeft = paper.MarginTop = paper.MarginRight = paper.MarginBottom = 0;
    backend_->SetDefault(u"TEST LASER");
    ResetPrinter();
    setenv("XDG_DATA_HOME", (dir_.path() + "/data").toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toUtf8().constData(), 1);
    sampledb::WriteEmbedded(u"DRABBET");
    data_ = sampledb::Generate();
    previous_ = vx::SetPreviewWindowFactory([this] {
      auto w = std::make_unique<vx::TScriptedPreviewWindow>();
      ++windows_;
      return w;
    });
  }
  ~DemoTest() override {
    vx::SetPreviewWindowFactory(previous_);
    vx::TDatabaseAliases::CloseConnections();
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }

  // Records every cell the report announces, after the program's own handler has run (so
  // Text is what the report then writes).
  void RecordCells(TvxQueryPrev& r) {
    auto own = r.Tessivar;
    r.Tessivar = [this, &r, own](TObject* s, TRect rect, Integer col, Integer row, Integer pr,
                                 String& text, bool data) {
      if (own) own(s, rect, col, row, pr, text, data);
      cells_.push_back({static_cast<int>(r.Pages().size()) + 1, rect, col, row, text, data});
    };
  }
  std::vector<TCellSeen> CellsWhere(bool data, int row = -1) const {
    std::vector<TCellSeen> out;
    for (const TCellSeen& c : cells_)
      if (c.DataRow == data && (row < 0 || c.Row == row)) out.push_back(c);
    return out;
  }
  // Distinct rows (page and top) of the cells given.
  static std::set<std::pair<int, Integer>> Rows(const std::vector<TCellSeen>& cells) {
    std::set<std::pair<int, Integer>> rows;
    for (const TCellSeen& c : cells) rows.insert({c.Page, c.Rect.Top});
    return rows;
  }

  const std::vector<TPaintOp>& Ops(const TMetafile& page) {
    return decoded_.emplace_back(page.Content() ? page.Content()->Ops() : std::vector<TPaintOp>());
  }
  template <class Op> std::vector<const TPaintOp*> OpsOf(const TMetafile& page) {
    std::vector<const TPaintOp*> out;
    for (const TPaintOp& op : Ops(page))
      if (std::holds_alternative<Op>(op.body)) out.push_back(&op);
    return out;
  }
  static QRectF ShapeRect(const TPaintOp& op) {
    const auto& s = std::get<TShapeOp>(op.body);
    return op.xf.mapRect(s.kind == TShapeOp::Polyline ? s.points.boundingRect() : s.rect);
  }

  // Filled rectangles of a page with their brush colour (report units on the exact printer).
  struct TFill {
    QRectF Rect;
    TColor Color;
  };
  std::vector<TFill> Fills(const TMetafile& page) {
    std::vector<TFill> out;
    for (const TPaintOp* op : OpsOf<TShapeOp>(page)) {
      const auto& s = std::get<TShapeOp>(op->body);
      if (s.kind != TShapeOp::Rect || !s.brush || s.brush->style() == Qt::NoBrush) continue;
      const QColor c = s.brush->color();
      out.push_back({ShapeRect(*op), RGB(c.red(), c.green(), c.blue())});
    }
    return out;
  }
  // Horizontal and vertical lines of a page.
  struct TSeg {
    double x1, y1, x2, y2;
  };
  std::vector<TSeg> Lines(const TMetafile& page) {
    std::vector<TSeg> out;
    for (const TPaintOp* op : OpsOf<TShapeOp>(page)) {
      const auto& s = std::get<TShapeOp>(op->body);
      if (s.kind != TShapeOp::Polyline || s.points.size() != 2 || !s.pen) continue;
      const QPointF a = op->xf.map(s.points[0]), b = op->xf.map(s.points[1]);
      out.push_back({a.x(), a.y(), b.x(), b.y()});
    }
    return out;
  }
  bool HasLine(const TMetafile& page, double x1, double x2, double y1, double y2) {
    for (const TSeg& s : Lines(page))
      if (s.x1 == x1 && s.x2 == x2 && s.y1 == y1 && s.y2 == y2) return true;
    return false;
  }

  // The text of a PDF, one string per page (pdftotext).
  static std::vector<std::string> PdfPages(const QByteArray& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", "-", "-"});
    if (!p.waitForStarted(10000)) return {};
    p.write(pdf);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    std::vector<std::string> pages;
    for (const QByteArray& page : p.readAllStandardOutput().split('\f'))
      pages.push_back(page.toStdString());
    if (!pages.empty() && pages.back().find_first_not_of(" \n") == std::string::npos) pages.pop_back();
    return pages;
  }
  QByteArray ComposedPdf(TvxQueryPrev& r) {
    // Composed at paper size: the preview window leaves its own view size behind.
    r.SetViewWidth(r.PaperWidth());
    r.SetViewHeight(r.PaperHeight());
    std::vector<TMetafile> pages;
    for (int p = 1; p <= r.PageCount(); ++p) pages.push_back(*r.GetMetaImage(p));
    const QString file = dir_.filePath("pages.pdf");
    vx::ExportPdf(pages, file.toStdU16String(), r.Title());
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }

  // Whole yen as the reports write money (the Japanese locale's currency form), made here
  // independently of the formatting under test: "¥1,234,567", "-¥1,234".
  static std::string Yen(int64_t v) {
    const std::string digits = std::to_string(v < 0 ? -v : v);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
      if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
      out += digits[i];
    }
    return (v < 0 ? "-¥" : "¥") + out;
  }

  // Customers of the sample data at or below a number, in number order.
  std::vector<sampledb::TCustomer> CustomersUpTo(int custNo) const {
    std::vector<sampledb::TCustomer> out;
    for (const auto& c : data_.Customers)
      if (c.CustNo <= custNo) out.push_back(c);
    return out;
  }
  // The parts a customer bought, each once however often it was ordered.
  std::set<int> PartsOf(int custNo) const {
    std::set<int> orders, parts;
    for (const auto& o : data_.Orders)
      if (o.CustNo == custNo) orders.insert(o.OrderNo);
    for (const auto& i : data_.Items)
      if (orders.count(i.OrderNo)) parts.insert(i.PartNo);
    return parts;
  }
  int ItemsOf(int custNo) const {
    std::set<int> orders;
    for (const auto& o : data_.Orders)
      if (o.CustNo == custNo) orders.insert(o.OrderNo);
    int n = 0;
    for (const auto& i : data_.Items) n += orders.count(i.OrderNo);
    return n;
  }

  vx::TScriptedDialogHandler handler_;
  vx::TDialogHandlerScope dialogs_;
  vx::TMemoryPrintBackend* backend_;
  TTestPrintSystem ps_;
  std::deque<std::vector<TPaintOp>> decoded_;
  QTemporaryDir dir_;
  sampledb::TSampleData data_;
  vx::TPreviewWindowFactory previous_;
  int windows_ = 0;
  std::vector<TCellSeen> cells_;
};
