// TMetafile::PlaysAs tells two recordings apart that draw differently and finds alike the
// ones that draw the same, so the preview window can show a page drawn ahead of its showing.
#include <gtest/gtest.h>

#include <functional>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Fonts.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Picture.h"

using namespace vx;

namespace {

struct TDrawing {
  String text = u"売上 1234";
  TColor pen = clBlack;
  TColor paper = clWhite;
  int lineY = 300;
  const TMetafile* nested = nullptr;  // drawn into the page when set
  bool bitmap = false;                // a picture drawn into the page
};

TMetafile Record(const TDrawing& d, int mmWidth = 21000) {
  TMetafile page;
  page.SetMMWidth(mmWidth);
  page.SetMMHeight(29700);
  TMetafileCanvas c(page, 254, 254);
  c.Brush().SetColor(d.paper);
  c.FillRect(TRect{0, 0, page.Width(), page.Height()});
  c.Pen().SetColor(d.pen);
  c.MoveTo(100, d.lineY);
  c.LineTo(1500, d.lineY);
  c.Brush().SetStyle(bsClear);
  c.TextOut(120, 200, d.text);
  if (d.nested) c.StretchDraw(TRect{100, 400, 1100, 1800}, *d.nested);
  if (d.bitmap) {
    TBitmap b;
    b.SetSize(8, 8);
    c.StretchDraw(TRect{100, 2000, 200, 2100}, b);
  }
  return page;
}

TEST(PlaysAsTest, AlikeOnlyWhenEverythingDrawnIsAlike) {
  TScopedFontEngine engine{std::make_shared<TFixedFontEngine>(0.5, 0.8, 0.2)};
  const TMetafile inner = Record({});
  const TMetafile otherInner = Record({.text = u"別の頁"});
  const TDrawing base{.nested = &inner};
  const struct {
    const char* name;
    TDrawing other;
    int mmWidth;
    bool alike;
  } cases[] = {
      {"the same drawing recorded again", base, 21000, true},
      {"the same nested page", TDrawing{.nested = &inner}, 21000, true},
      {"another text", TDrawing{.text = u"売上 1235", .nested = &inner}, 21000, false},
      {"another pen colour", TDrawing{.pen = clRed, .nested = &inner}, 21000, false},
      {"another paper colour", TDrawing{.paper = clYellow, .nested = &inner}, 21000, false},
      {"a rule elsewhere", TDrawing{.lineY = 301, .nested = &inner}, 21000, false},
      {"another nested page", TDrawing{.nested = &otherInner}, 21000, false},
      {"no nested page", TDrawing{}, 21000, false},
      {"another size", base, 21001, false},
  };
  const TMetafile first = Record(base);
  EXPECT_TRUE(first.PlaysAs(first));
  for (const auto& c : cases) {
    const TMetafile second = Record(c.other, c.mmWidth);
    EXPECT_EQ(first.PlaysAs(second), c.alike)
        << c.name << ": expected " << (c.alike ? "alike" : "told apart");
    EXPECT_EQ(second.PlaysAs(first), c.alike) << c.name << " (the other way round)";
  }
  // A picture kept as drawn is not compared: such recordings are never taken as alike.
  const TMetafile withBitmap = Record({.bitmap = true});
  EXPECT_FALSE(withBitmap.PlaysAs(Record({.bitmap = true})));
  EXPECT_TRUE(withBitmap.PlaysAs(withBitmap)) << "the same content is alike";
  EXPECT_FALSE(TMetafile().PlaysAs(first));
}

}  // namespace
