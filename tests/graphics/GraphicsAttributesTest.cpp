// Colours, fonts, pens and brushes: the platform rules report code relies on.
#include <gtest/gtest.h>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Fonts.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"

using namespace vx;

TEST(Colors, SystemColorsAreNegativeAndResolveToRgb) {
  // Negative colour values name system colours; ColorToRGB resolves them to a concrete RGB value,
  // while ordinary colours pass through unchanged.
  EXPECT_EQ(clBtnFace, -16777201);
  EXPECT_EQ(ColorToRGB(clBtnFace), RGB(212, 208, 200));
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
  // Red sits in the low byte, so GetRValue reads 255 from clRed and GetBValue reads 255 from
  // clBlue.
  EXPECT_EQ(ColorToRGB(clRed), 0x0000FF);
  EXPECT_EQ(GetRValue(clRed), 255);
  EXPECT_EQ(GetBValue(clBlue), 255);
}

TEST(Brush, ColourOnClearBrushMakesItSolidButNotOnHatch) {
  TBrush b;
  b.SetStyle(bsClear);
  // Setting a colour on a clear brush switches it to solid. A hatched brush keeps its hatch and
  // only changes colour.
  b.SetColor(clRed);
  EXPECT_EQ(b.Style(), bsSolid);
  b.SetStyle(bsCross);
  b.SetColor(clBlue);
  EXPECT_EQ(b.Style(), bsCross);
  b.SetStyle(bsClear);
  EXPECT_EQ(b.Color(), clBlue);  // clearing keeps the colour
}

TEST(Font, SizeConvertsThroughPixelsPerInch) {
  TFont f;
  f.SetPixelsPerInch(254);
  // At 254 ppi one pixel is a tenth of a millimetre: 10 * 254 / 72 = 35.28, stored as the negative
  // (em) height -35.
  f.SetSize(10);
  EXPECT_EQ(f.Height(), -35);  // 10 pt = 35.3 tenths of a millimetre
  f.SetHeight(-37);
  // Going back, 37 * 72 / 254 = 10.49, which rounds to 10.
  EXPECT_EQ(f.Size(), 10);  // 10.49 pt
}

TEST(Font, AssignBetweenResolutionsKeepsSizeNotHeight) {
  TFont screen;  // 96 ppi
  screen.SetHeight(-16);  // 12 pt
  screen.SetStyle({fsBold, fsItalic});
  screen.SetName(u"ＭＳ 明朝");
  TFont page;
  page.SetPixelsPerInch(600);
  // The resolutions differ, so Assign converts through the point size: 16 px at 96 ppi is 12 pt,
  // and 12 * 600 / 72 = 100 px.
  page.Assign(screen);
  EXPECT_EQ(page.PixelsPerInch(), 600);
  EXPECT_EQ(page.Height(), -100);  // 12 pt at 600 ppi
  EXPECT_EQ(page.Name(), u"ＭＳ 明朝");
  EXPECT_TRUE(page.Style().Contains(fsItalic));
  TFont same;
  same.SetHeight(-37);
  same.Assign(screen);
  EXPECT_EQ(same.Height(), -16);  // same resolution: taken unchanged
}

TEST(Font, OnChangeFiresOnRealChangesOnly) {
  TFont f;
  int changes = 0;
  f.OnChange = [&] { ++changes; };
  f.SetHeight(-37);
  // This repeats the same height, so it must not count. The counter ends at 2: one for the first
  // height, one for the colour.
  f.SetHeight(-37);
  f.SetColor(clRed);
  EXPECT_EQ(changes, 2);
}

// Heights with a font engine whose cell is 1.25 em (ascent 1.0, descent 0.25).
TEST(FontMetrics, HeightSignSelectsEmOrCellHeight) {
  TScopedFontEngine engine(std::make_shared<TFixedFontEngine>(0.5, 1.0, 0.25));
  TMetafile mf;
  TMetafileCanvas c(mf);
  c.Font().SetHeight(-40);  // character (em) height 40: cell 50
  TTextMetric tm = c.GetTextMetrics();
  // A negative height of 40 is the em. The cell is 40 * 1.25 = 50, internal leading is 50 - 40 =
  // 10, and each advance is 0.5 * 40 = 20.
  EXPECT_EQ(tm.tmHeight, 50);
  EXPECT_EQ(tm.tmAscent, 40);
  EXPECT_EQ(tm.tmDescent, 10);
  EXPECT_EQ(tm.tmInternalLeading, 10);
  EXPECT_EQ(c.TextWidth(u"abcd"), 80);
  c.Font().SetHeight(40);  // cell height 40: em 32
  tm = c.GetTextMetrics();
  EXPECT_EQ(tm.tmHeight, 40);
  // A positive 40 is the cell, so the em is 40 / 1.25 = 32. Leading is 40 - 32 = 8 and four
  // advances are 4 * 16 = 64.
  EXPECT_EQ(tm.tmInternalLeading, 8);
  EXPECT_EQ(c.TextWidth(u"abcd"), 64);
  EXPECT_EQ(c.TextHeight(u"Hg"), 40);
}

TEST(FontMetrics, WidthNarrowsAgainstTheNaturalAverage) {
  auto fixed = std::make_shared<TFixedFontEngine>(0.5, 0.8, 0.2);
  fixed->SetAdvance(u'W', 1.0);
  fixed->SetKerning(u'A', u'V', -0.1);
  TScopedFontEngine engine(fixed);
  TMetafile mf;
  TMetafileCanvas c(mf);
  c.Font().SetHeight(-40);
  EXPECT_EQ(c.GetTextMetrics().tmAveCharWidth, 20);
  EXPECT_EQ(c.GetCharWidths(u"aWb"), (std::vector<int>{20, 40, 20}));
  TFont narrow = c.Font();
  narrow.SetWidth(10);
  c.SelectFont(narrow);
  // Width 10 against the natural average of 20 scales advances by 0.5: (20 + 40 + 20) * 0.5 = 40.
  // Kerning -0.1 * 40 = -4 scales to -2.
  EXPECT_EQ(c.TextWidth(u"aWb"), 40);
  EXPECT_EQ(c.GetTextMetrics().tmAveCharWidth, 10);
  ASSERT_EQ(c.GetKerningPairs().size(), 1u);
  EXPECT_EQ(c.GetKerningPairs()[0].Amount, -2);
  // Changing the canvas font ends the derived selection.
  c.Font().SetHeight(-20);
  // At em 20 with natural widths, aWb is 10 + 20 + 10 = 40. The same total shows the narrowing no
  // longer applies.
  EXPECT_EQ(c.TextWidth(u"aWb"), 40);
  EXPECT_EQ(c.Font().Width(), 0);
}
