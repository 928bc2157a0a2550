// A report run on the exact test printer (one device dot is one report unit) with a
// fixed-advance font, and readers for what the typesetting operations recorded: the glyphs
// of the page with their origins and baseline directions, and the text they spell.
#pragma once
#include <QLineF>
#include <QRawFont>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "prev/PrevFixture.h"

// The engine with the protected members the tests drive.
class TTestvxPrev : public TCustomvxPrev {
 public:
  using TCustomvxPrev::TCustomvxPrev;
  using TCustomvxPrev::PullLineStartChars;
  using TCustomvxPrev::PushLineEndChars;
  using TCustomvxPrev::SetPrinting;
};

// One drawn glyph: its baseline origin on the page, the direction of its baseline (unit
// length times the horizontal scale of its font) and its glyph index in its face.
struct TDrawnGlyph {
  QPointF origin;
  QPointF baseline;
  quint32 index = 0;
  QRawFont face;
};

class TypesetTest : public PrevTest {
 protected:
  TypesetTest() : fixed_(new vx::TFixedFontEngine(1.0, 0.8, 0.2)), scoped_(std::shared_ptr<vx::TFontEngine>(fixed_)) {
    AddExactPrinter(u"TEST LASER");
    engine_ = std::make_unique<TTestvxPrev>(nullptr);
  }
  void Begin() {
    engine_->BeginReport();
    engine_->FontHeight(-37);
  }
  const TMetafile& Finish() {
    engine_->EndReport();
    return *engine_->Pages()[0];
  }
  TCanvas& C() { return *engine_->Canvas(); }

  // Every glyph of the page in recording order.
  std::vector<TDrawnGlyph> Glyphs(const TMetafile& page) {
    std::vector<TDrawnGlyph> out;
    for (const TPaintOp* op : OpsOf<TGlyphOp>(page)) {
      const auto& g = std::get<TGlyphOp>(op->body);
      const QList<quint32> idx = g.run.glyphIndexes();
      const QList<QPointF> pos = g.run.positions();
      const QLineF axis = op->xf.map(QLineF(0, 0, 1, 0));
      const QPointF dir(axis.dx(), axis.dy());
      for (qsizetype i = 0; i < idx.size(); ++i)
        out.push_back({op->xf.map(pos[i]), dir, idx[i], g.run.rawFont()});
    }
    return out;
  }
  // The glyph indexes of text in face (characters the face lacks are skipped, as drawing
  // skips them).
  static std::vector<quint32> IndexesOf(const QRawFont& face, const String& text) {
    std::vector<quint32> out;
    for (char16_t c : text) {
      QList<quint32> g = face.glyphIndexesForString(QString(QChar(c)));
      if (!g.isEmpty() && g[0] != 0) out.push_back(g[0]);
    }
    return out;
  }
  // Glyphs grouped into rows by their baseline y (for horizontal text).
  static std::map<double, std::vector<TDrawnGlyph>> Rows(const std::vector<TDrawnGlyph>& glyphs) {
    std::map<double, std::vector<TDrawnGlyph>> rows;
    for (const TDrawnGlyph& g : glyphs) rows[std::round(g.origin.y() * 100) / 100].push_back(g);
    return rows;
  }
  // True when the row's glyphs spell text.
  static bool Spells(const std::vector<TDrawnGlyph>& row, const String& text) {
    if (row.empty()) return text.empty();
    std::vector<quint32> want = IndexesOf(row.front().face, text);
    std::vector<quint32> got;
    for (const TDrawnGlyph& g : row) got.push_back(g.index);
    return want == got;
  }

  vx::TFixedFontEngine* fixed_;
  vx::TScopedFontEngine scoped_;
  std::unique_ptr<TTestvxPrev> engine_;
};

// Reads as the text in a failure message.
inline std::string Utf8(const String& s) { return vx::ToUtf8(s); }
