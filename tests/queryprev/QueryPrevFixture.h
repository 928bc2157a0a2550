// A list report on the exact test printer (one dot is a tenth of a millimetre, so recorded
// geometry reads back in report units) over an in-memory dataset, with readers for what a
// page recorded: its lines, its texts, and the cell texts the report wrote.
#pragma once
#include <QRawFont>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/MemDataSet.h"
#include "prev/PrevFixture.h"
#include "vxQueryPrev/vxQueryPrev.h"

// Records every cell text the report writes (the one overridable step of cell output).
class TRecordingReport : public TvxQueryPrev {
 public:
  using TvxQueryPrev::TvxQueryPrev;
  struct Cell {
    int page;
    TRect rect;
    String text;
    TAlignment alignment;
    Integer horzSpace;
    int fontHeight;
  };
  std::vector<Cell> Cells;
  void DrawCellText(TRect Rect, const String& Text, TAlignment Alignment,
                    Integer HorzSpace) override {
    Cells.push_back({static_cast<int>(Pages().size()) + 1, Rect, Text, Alignment, HorzSpace,
                     Canvas()->Font().Height()});
    TvxQueryPrev::DrawCellText(Rect, Text, Alignment, HorzSpace);
  }
  // The cells of one page whose rectangle starts at Top.
  std::vector<Cell> RowAt(int page, Integer top) const {
    std::vector<Cell> out;
    for (const Cell& c : Cells)
      if (c.page == page && c.rect.Top == top) out.push_back(c);
    return out;
  }
};

struct TSeg {
  double x1, y1, x2, y2;
  double width;
  bool Horizontal() const { return y1 == y2; }
};

struct TTextRun {
  String text;
  double x, y;  // origin of the first glyph (baseline), report units
};

class QueryPrevTest : public PrevTest {
 protected:
  QueryPrevTest() {
    AddExactPrinter(u"TEST LASER");
    ds = std::make_unique<vx::TMemDataSet>(nullptr);
    ds->SetName(u"Query1");
    report = std::make_unique<TRecordingReport>(nullptr);
    report->SetLeftMargin(100);
    report->SetRightMargin(100);
    report->SetTopMargin(200);
    report->SetBottomMargin(200);
    report->SetCellHeight(64);
  }
  ~QueryPrevTest() override {
    report.reset();
    ds.reset();
  }

  TvxQueryColumn& AddColumn(const String& field, Integer width) {
    TvxQueryColumn* c = report->Columns()->Add();
    // Binding looks the field up, which a closed dataset cannot do; it is left as it was.
    TDataSet* bound = report->DataSet();
    const bool closed = bound && !bound->Active();
    if (closed) bound->Open();
    c->SetFieldName(field);
    if (closed) bound->Close();
    c->SetWidth(width);
    return *c;
  }

  // Horizontal and vertical lines of a page, in report units.
  std::vector<TSeg> Lines(const TMetafile& page) {
    std::vector<TSeg> out;
    for (const TPaintOp* op : OpsOf<TShapeOp>(page)) {
      const auto& s = std::get<TShapeOp>(op->body);
      if (s.kind != TShapeOp::Polyline || s.points.size() != 2 || !s.pen) continue;
      const QPointF a = op->xf.map(s.points[0]), b = op->xf.map(s.points[1]);
      out.push_back({a.x(), a.y(), b.x(), b.y(), s.pen->widthF() * op->xf.m11()});
    }
    return out;
  }
  std::vector<TSeg> HorzLines(const TMetafile& page) {
    std::vector<TSeg> out;
    for (const TSeg& s : Lines(page)) if (s.Horizontal()) out.push_back(s);
    return out;
  }
  std::vector<TSeg> VertLinesBetween(const TMetafile& page, double top, double bottom) {
    std::vector<TSeg> out;
    for (const TSeg& s : Lines(page))
      if (!s.Horizontal() && s.y1 == top && s.y2 == bottom) out.push_back(s);
    return out;
  }

  // The texts of a page, read back from the glyphs; Alphabet lists the characters beyond
  // printable ASCII that may occur.
  std::vector<TTextRun> Texts(const TMetafile& page, const String& Alphabet = u"") {
    QString alpha;
    for (char16_t c = 0x20; c < 0x7F; ++c) alpha += QChar(c);
    alpha += QString::fromStdU16String(Alphabet);
    std::vector<TTextRun> out;
    for (const TPaintOp& op : Ops(page)) {
      const auto* g = std::get_if<TGlyphOp>(&op.body);
      if (!g) continue;
      const QRawFont font = g->run.rawFont();
      const QList<quint32> ids = font.glyphIndexesForString(alpha);
      std::map<quint32, char16_t> back;
      for (qsizetype i = 0; i < ids.size(); ++i)
        if (!back.count(ids[i])) back[ids[i]] = alpha[i].unicode();
      TTextRun r;
      for (quint32 id : g->run.glyphIndexes()) r.text += back.count(id) ? back[id] : u'?';
      const QPointF p = op.xf.map(g->run.positions().value(0));
      r.x = p.x();
      r.y = p.y();
      out.push_back(r);
    }
    return out;
  }
  const TTextRun* FindText(const std::vector<TTextRun>& runs, const String& text) {
    for (const TTextRun& r : runs) if (r.text == text) return &r;
    return nullptr;
  }

  std::unique_ptr<vx::TMemDataSet> ds;
  std::unique_ptr<TRecordingReport> report;
};

inline std::string U8(const String& s) { return vx::ToUtf8(s); }
