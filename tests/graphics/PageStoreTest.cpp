// The compact form of recorded pages: what is read back is what was drawn, and the bytes a
// page reports follow its content, with shared content counted once.
#include <gtest/gtest.h>

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QTemporaryDir>
#include <atomic>
#include <malloc.h>
#include <thread>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/PageSpill.h"
#include "platform/graphics/PaintOp.h"
#include "support/TestNames.h"

namespace {

// A canvas that keeps every operation as emitted and also appends it to a display list.
class TCaptureCanvas : public TCanvas {
 public:
  std::vector<TPaintOp> emitted;
  TDisplayList list;

 protected:
  void Emit(TPaintOp&& op) override {
    emitted.push_back(op);
    list.Append(std::move(op));
  }
};

// A report-like page: rules with two pens, clipped and unclipped text in two colours and a
// bold face, a mapping change, a polyline, and shapes that have no compact form.
void DrawMixedPage(TCanvas& c) {
  c.SetMapMode(MM_ANISOTROPIC);
  c.SetWindowExtEx(2100, 2970);
  c.SetViewportExtEx(4961, 7016);
  c.Font().SetHeight(-32);
  for (int row = 0; row < 6; ++row) {
    const int y = 200 + row * 60;
    c.Pen().SetWidth(row % 2);
    c.MoveTo(100, y);
    c.LineTo(1900, y);
    TRect cell = Rect(100, y, 700, y + 60);
    c.DrawText(u"品名 No." + String(1, char16_t(u'0' + row)), cell, DT_SINGLELINE | DT_VCENTER);
    c.Font().SetColor(row % 3 == 0 ? clRed : clBlack);
    c.Font().SetStyle(row == 4 ? TFontStyles(fsBold) : TFontStyles());
    c.Brush().SetStyle(bsClear);
    c.TextOut(800, y + 10, u"12,345円");
    TRect same = cell;  // the same clip again after an unclipped text
    c.DrawText(u"x", same, DT_SINGLELINE | DT_RIGHT);
  }
  c.Font().SetWidth(20);  // narrowed: the runs get a horizontal scale
  c.TextOut(100, 700, u"narrow テキスト");
  const TPoint zigzag[] = {{100, 900}, {200, 950}, {300, 900}, {400, 950}, {500, 900}};
  c.Polyline(zigzag);
  c.Brush().SetColor(clYellow);
  c.Rectangle(100, 1000, 300, 1100);
  c.SetViewportOrgEx(50, 50);
  c.MoveTo(0, 0);
  c.LineTo(10, 10);
}

void ExpectSameShape(const TShapeOp& a, const TShapeOp& b) {
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.points, b.points);
  EXPECT_EQ(a.rect, b.rect);
  EXPECT_EQ(a.pen, b.pen);
  EXPECT_EQ(a.brush, b.brush);
  EXPECT_EQ(a.hatchBackground, b.hatchBackground);
}

void ExpectSameRun(const TGlyphOp& a, const TGlyphOp& b) {
  EXPECT_EQ(a.run.rawFont(), b.run.rawFont());
  EXPECT_EQ(a.run.glyphIndexes(), b.run.glyphIndexes());
  EXPECT_EQ(a.color, b.color);
  EXPECT_EQ(a.boldOffset, b.boldOffset);
  const QList<QPointF> pa = a.run.positions(), pb = b.run.positions();
  ASSERT_EQ(pa.size(), pb.size());
  for (qsizetype i = 0; i < pa.size(); ++i) {
    EXPECT_EQ(pa[i].y(), pb[i].y());
    EXPECT_NEAR(pa[i].x(), pb[i].x(), 1e-9);
  }
}

TMetafile RecordLines(int count) {
  TMetafile mf;
  mf.SetMMWidth(21000);
  mf.SetMMHeight(29700);
  TMetafileCanvas c(mf, 600, 600);
  for (int i = 0; i < count; ++i) {
    c.MoveTo(0, i);
    c.LineTo(1000, i);
    c.TextOut(10, i, u"行" + String(1, char16_t(u'A' + i % 26)));
  }
  return mf;
}

}  // namespace

TEST(PageStore, ReadsBackEveryOperationAsDrawn) {
  TCaptureCanvas c;
  DrawMixedPage(c);
  c.list.Finish();
  const std::vector<TPaintOp> back = c.list.Ops();
  ASSERT_EQ(back.size(), c.emitted.size());
  ASSERT_EQ(c.list.size(), c.emitted.size());
  int glyphRuns = 0, kept = 0;
  for (size_t i = 0; i < back.size(); ++i) {
    SCOPED_TRACE(i);
    const TPaintOp &a = c.emitted[i], &b = back[i];
    EXPECT_EQ(a.xf, b.xf);
    EXPECT_EQ(a.clip, b.clip);
    ASSERT_EQ(a.body.index(), b.body.index());
    if (auto* s = std::get_if<TShapeOp>(&a.body)) ExpectSameShape(*s, std::get<TShapeOp>(b.body));
    if (auto* g = std::get_if<TGlyphOp>(&a.body)) {
      ExpectSameRun(*g, std::get<TGlyphOp>(b.body));
      ++glyphRuns;
    }
  }
  kept = int(c.list.KeptOps().size());
  EXPECT_GE(glyphRuns, 19);
  EXPECT_GE(kept, 1);               // the filled rectangle is kept as drawn
  EXPECT_LT(kept, int(back.size()) / 4);  // rules and runs are encoded
}

TEST(PageStore, ContentBytesFollowTheContentAndCopiesShareIt) {
  EXPECT_EQ(TMetafile().ContentBytes(), 0u);
  const TMetafile small = RecordLines(10), large = RecordLines(40);
  EXPECT_GT(small.ContentBytes(), 0u);
  EXPECT_GT(large.ContentBytes(), small.ContentBytes() * 3);
  // A stored copy is the same content: it reports the same bytes, held once.
  const TMetafile copy = large;
  EXPECT_EQ(copy.Content().get(), large.Content().get());
  EXPECT_EQ(copy.ContentBytes(), large.ContentBytes());
}

TEST(PageStore, ContentBytesCountANestedPageOnce) {
  const TMetafile inner = RecordLines(40);
  auto framed = [&](int copies) {
    TMetafile outer;
    outer.SetMMWidth(21000);
    outer.SetMMHeight(29700);
    TMetafileCanvas c(outer, 600, 600);
    for (int i = 0; i < copies; ++i) c.StretchDraw(Rect(0, i * 100, 500, i * 100 + 100), inner);
    return outer;
  };
  const TMetafile once = framed(1), twice = framed(2);
  EXPECT_GT(once.ContentBytes(), inner.ContentBytes());
  EXPECT_LT(twice.ContentBytes() - once.ContentBytes(), inner.ContentBytes() / 4);
}

// A page budget bounds memory only if what a page reports is what the heap gives it: its
// buffers, and also its shared counts, the holders of its packed bytes and the allocator's
// header of every block, which for a packed page of a long report are a third as much again.
TEST(PageStore, ContentBytesCoverWhatTheHeapHoldsForPackedPages) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's heap is not the one the allocator's figures describe";
#endif
  const TMetafile page = RecordLines(60);
  constexpr int kPages = 2000;
  std::vector<TMetafile> kept;
  kept.reserve(kPages);
  for (int i = 0; i < 20; ++i) kept.push_back(page);  // first uses of the packer's buffers
  kept.clear();
  const size_t before = mallinfo2().uordblks;
  for (int i = 0; i < kPages; ++i) {
    kept.push_back(page);
    kept.back().ReplaceContent(page.Content()->Pack());
  }
  const size_t heap = mallinfo2().uordblks - before;
  size_t reported = 0;
  for (const TMetafile& m : kept) reported += m.ContentBytes();
  EXPECT_GE(double(reported), 0.9 * double(heap))
      << "the pages report " << reported << " bytes, the heap gave them " << heap;
  EXPECT_LE(double(reported), 1.5 * double(heap))
      << "the pages report " << reported << " bytes, the heap gave them " << heap;
}

// Reading a page back reuses one operation of each kind from record to record. Sequences in
// which something of the operation before could remain: every operation read must equal the
// one appended, both as seen during the callback (the buffers written in place) and as kept
// by a callback that copies every operation (the copies must not change afterwards).
namespace {

struct TOpSequence {
  const char* What;
  std::function<std::vector<TPaintOp>()> Make;
};

QRawFont Face(int pixels) {
  QFont font(QStringLiteral("IPAGothic"));
  font.setPixelSize(pixels);
  return QRawFont::fromFont(font);
}

TPaintOp Run(int glyphs, double x, QColor color, double bold = 0, int pixels = 32,
             std::optional<QRectF> clip = std::nullopt) {
  TGlyphOp g;
  g.run.setRawFont(Face(pixels));
  QList<quint32> indexes;
  QList<QPointF> positions;
  for (int i = 0; i < glyphs; ++i) {
    indexes << quint32(100 + 7 * i);
    positions << QPointF(x + 32.0 * i + (i % 3) * 0.5, 243);
  }
  g.run.setGlyphIndexes(indexes);
  g.run.setPositions(positions);
  g.color = color;
  g.boldOffset = bold;
  TPaintOp op;
  op.xf = QTransform::fromScale(2.5, 2.5);
  op.clip = clip;
  op.body = std::move(g);
  return op;
}

TPaintOp Line(QPolygonF points, QPen pen, QTransform xf = QTransform::fromScale(2.5, 2.5)) {
  TShapeOp s;
  s.kind = TShapeOp::Polyline;
  s.points = std::move(points);
  s.pen = std::move(pen);
  TPaintOp op;
  op.xf = xf;
  op.body = std::move(s);
  return op;
}

TPaintOp Box() {
  TShapeOp s;
  s.kind = TShapeOp::Rect;
  s.rect = QRectF(10, 10, 50, 20);
  s.brush = QBrush(Qt::yellow);
  TPaintOp op;
  op.body = std::move(s);
  return op;
}

const QPen kThin(Qt::black, 2), kThick(QColor(200, 0, 0), 4);

class PageStoreDecoding : public ::testing::TestWithParam<TOpSequence> {};

void ExpectSameOp(const TPaintOp& want, const TPaintOp& got) {
  EXPECT_EQ(want.xf, got.xf);
  EXPECT_EQ(want.clip, got.clip);
  ASSERT_EQ(want.body.index(), got.body.index());
  if (auto* s = std::get_if<TShapeOp>(&want.body)) ExpectSameShape(*s, std::get<TShapeOp>(got.body));
  if (auto* g = std::get_if<TGlyphOp>(&want.body)) ExpectSameRun(*g, std::get<TGlyphOp>(got.body));
}

}  // namespace

TEST_P(PageStoreDecoding, EveryOperationReadsBackAsAppended) {
  const std::vector<TPaintOp> want = GetParam().Make();
  TDisplayList list;
  for (TPaintOp op : want) list.Append(std::move(op));
  list.Finish();

  size_t seen = 0;
  list.ForEach([&](const TPaintOp& got) {
    SCOPED_TRACE(testing::Message() << "operation " << seen << ", read in place");
    ASSERT_LT(seen, want.size());
    ExpectSameOp(want[seen++], got);
  });
  EXPECT_EQ(seen, want.size());

  std::vector<TPaintOp> kept;
  list.ForEach([&](const TPaintOp& got) { kept.push_back(got); });
  ASSERT_EQ(kept.size(), want.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "operation " << i << ", copy kept by the callback");
    ExpectSameOp(want[i], kept[i]);
  }
  // The reader of a page's text skips the lines and meets every glyph run in order, encoded
  // or kept, with its transform, face, glyphs and positions.
  std::vector<const TPaintOp*> wantRuns;
  for (const TPaintOp& op : want)
    if (std::holds_alternative<TGlyphOp>(op.body)) wantRuns.push_back(&op);
  size_t run = 0;
  const auto checkRun = [&](const QTransform& xf, const QRawFont& face,
                            std::span<const quint32> glyphs, std::span<const QPointF> positions,
                            double bold, const char* how) {
    SCOPED_TRACE(testing::Message() << "glyph run " << run << ", " << how);
    ASSERT_LT(run, wantRuns.size());
    const TPaintOp& w = *wantRuns[run++];
    const TGlyphOp& g = std::get<TGlyphOp>(w.body);
    EXPECT_EQ(w.xf, xf);
    EXPECT_EQ(g.run.rawFont(), face);
    EXPECT_EQ(g.boldOffset, bold);
    EXPECT_EQ(g.run.glyphIndexes(), QList<quint32>(glyphs.begin(), glyphs.end()));
    const QList<QPointF> p = g.run.positions();
    ASSERT_EQ(size_t(p.size()), positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
      EXPECT_EQ(p[qsizetype(i)].y(), positions[i].y());
      EXPECT_NEAR(p[qsizetype(i)].x(), positions[i].x(), 1e-9);
    }
  };
  list.ForEachGlyphRun(
      [&](const TDisplayList::TGlyphRunView& v) {
        checkRun(v.xf, v.face, v.glyphs, v.positions, v.boldOffset, "encoded");
      },
      [&](const TPaintOp& op) {
        if (auto* g = std::get_if<TGlyphOp>(&op.body)) {
          const QList<quint32> glyphs = g->run.glyphIndexes();
          const QList<QPointF> positions = g->run.positions();
          checkRun(op.xf, g->run.rawFont(), glyphs, positions, g->boldOffset, "kept");
        }
      });
  EXPECT_EQ(run, wantRuns.size());
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, PageStoreDecoding,
    ::testing::Values(
        TOpSequence{"bold run then regular run",
                    [] { return std::vector{Run(3, 100, Qt::black, 1.5), Run(3, 100, Qt::black)}; }},
        TOpSequence{"long run then short run then long run",
                    [] { return std::vector{Run(12, 100, Qt::black), Run(2, 400, Qt::black),
                                            Run(12, 100, Qt::black)}; }},
        TOpSequence{"one glyph after many",
                    [] { return std::vector{Run(40, 0, Qt::black), Run(1, 900, Qt::black)}; }},
        TOpSequence{"runs in two colours and sizes alternate",
                    [] { return std::vector{Run(4, 100, Qt::red), Run(4, 100, Qt::black, 0, 40),
                                            Run(4, 100, Qt::red)}; }},
        TOpSequence{"polyline then two-point line then run",
                    [] {
                      return std::vector{
                          Line({{0, 0}, {10, 5}, {20, 0}, {30, 5}, {40, 0}}, kThin),
                          Line({{0, 100}, {400, 100}}, kThin), Run(3, 20, Qt::black)};
                    }},
        TOpSequence{"two pens alternate",
                    [] { return std::vector{Line({{0, 0}, {400, 0}}, kThin), Line({{0, 64}, {400, 64}}, kThick),
                                            Line({{0, 128}, {400, 128}}, kThin)}; }},
        TOpSequence{"runs and lines interleave",
                    [] { return std::vector{Line({{0, 0}, {400, 0}}, kThick), Run(5, 10, Qt::red, 1.0),
                                            Line({{0, 64}, {0, 128}}, kThin), Run(2, 10, Qt::black)}; }},
        TOpSequence{"kept shape between encoded operations",
                    [] { return std::vector{Run(3, 100, Qt::black, 0, 32, QRectF(0, 0, 300, 300)), Box(),
                                            Run(3, 100, Qt::black), Line({{0, 0}, {9, 9}}, kThin)}; }},
        TOpSequence{"clip on, off and on again across kinds",
                    [] {
                      return std::vector{Run(3, 100, Qt::black, 0, 32, QRectF(0, 0, 300, 300)),
                                         Line({{0, 0}, {400, 0}}, kThin),
                                         Run(3, 100, Qt::black, 0, 32, QRectF(5, 0, 300, 310)),
                                         Run(3, 100, Qt::black)};
                    }},
        TOpSequence{"transform changes between lines",
                    [] {
                      return std::vector{Line({{0, 0}, {400, 0}}, kThin),
                                         Line({{0, 0}, {400, 0}}, kThin, QTransform::fromTranslate(50, 50)),
                                         Run(2, 0, Qt::black)};
                    }}),
    ByWhat());

// Find reads spilled pages on several threads at once: each gets the bytes of the block it
// asked for, whether from the file or from the cache of blocks read last, which the threads
// share and keep changing.
TEST(PageStore, SpillFileReadsBackFromThreadsAtOnce) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  vx::TPageSpillFile file(dir.path().toStdString());
  constexpr size_t kBlocks = 40;
  std::vector<uint64_t> offsets;
  for (size_t b = 0; b < kBlocks; ++b) {
    const std::vector<uint8_t> bytes(1000 + b * 37, uint8_t(b + 1));
    offsets.push_back(file.Append(bytes));
  }
  std::atomic<int> wrong{0};
  auto reader = [&](size_t step) {
    for (size_t round = 0; round < 50; ++round)
      for (size_t k = 0; k < kBlocks; ++k) {
        const size_t b = (k * step + round) % kBlocks;  // each thread its own order
        const auto bytes = file.Read(offsets[b], 1000 + b * 37);
        if (bytes->size() != 1000 + b * 37 || bytes->front() != b + 1 || bytes->back() != b + 1)
          ++wrong;
      }
  };
  std::vector<std::thread> threads;
  for (size_t step : {1, 3, 7, 9}) threads.emplace_back(reader, step);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, 0) << "reads that gave another block's bytes";
}
