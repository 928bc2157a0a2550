// The device-mode properties: what the driver declares, the collation rules, paper and source
// by name, the verifying setters and the page metrics.
#include "SetPrinterFixture.h"

using namespace vx;

namespace {

class DevModeTest : public SetPrinterTest {
 protected:
  TvxSetPrinter& Select(const String& name) {
    sp_ = std::make_unique<TvxSetPrinter>(nullptr);
    sp_->SetPrinterName(name);
    return *sp_;
  }
  std::unique_ptr<TvxSetPrinter> sp_;
};

TEST_F(DevModeTest, OneCopyClearsCollationAndCollatingOneCopyHasNoEffect) {
  Add(u"P");
  TvxSetPrinter& sp = Select(u"P");
  sp.SetCopies(3);
  sp.SetCollate(1);
  ASSERT_EQ(sp.Copies(), 3);
  ASSERT_EQ(sp.Collate(), 1);
  sp.SetCopies(1);
  EXPECT_EQ(sp.Copies(), 1);
  EXPECT_EQ(sp.Collate(), 0);
  sp.SetCollate(1);
  EXPECT_EQ(sp.Collate(), 0);
  // The captured image follows every write.
  EXPECT_EQ(TDevModeView(sp.Settings()).Collate(), 0);
  EXPECT_EQ(TDevModeView(sp.Settings()).Copies(), 1);
}

struct FieldCase {
  const char* Title;
  uint32_t Missing;  // the dmFields bit the driver does not declare
  std::function<void(TvxSetPrinter&)> Write;
  std::function<Integer(TvxSetPrinter&)> Read;
};

class UndeclaredField : public DevModeTest, public ::testing::WithParamInterface<FieldCase> {};

// A write is taken on a full driver and silently ignored by a driver that leaves the field out.
TEST_P(UndeclaredField, WriteIsIgnored) {
  const FieldCase& c = GetParam();
  Add(u"Full");
  Add(u"Partial").Caps.Fields &= ~c.Missing;
  TvxSetPrinter& full = Select(u"Full");
  const Integer before = c.Read(full);
  c.Write(full);
  EXPECT_NE(c.Read(full), before) << "the full driver takes the value";

  TvxSetPrinter& partial = Select(u"Partial");
  const Integer untouched = c.Read(partial);
  c.Write(partial);
  EXPECT_EQ(c.Read(partial), untouched);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, UndeclaredField,
    ::testing::Values(
        FieldCase{"Orientation", DM_ORIENTATION,
                  [](TvxSetPrinter& s) { s.SetOrientationProp(poLandscape); },
                  [](TvxSetPrinter& s) { return Integer(s.Orientation()); }},
        FieldCase{"Paper", DM_PAPERSIZE, [](TvxSetPrinter& s) { s.SetPaperNumberProp(DMPAPER_A3); },
                  [](TvxSetPrinter& s) { return s.PaperNumber(); }},
        FieldCase{"Source", DM_DEFAULTSOURCE, [](TvxSetPrinter& s) { s.SetBinNumber(DMBIN_LOWER); },
                  [](TvxSetPrinter& s) { return s.BinNumber(); }},
        FieldCase{"Color", DM_COLOR, [](TvxSetPrinter& s) { s.SetColor(DMCOLOR_MONOCHROME); },
                  [](TvxSetPrinter& s) { return s.Color(); }},
        FieldCase{"Copies", DM_COPIES, [](TvxSetPrinter& s) { s.SetCopies(4); },
                  [](TvxSetPrinter& s) { return s.Copies(); }},
        FieldCase{"Duplex", DM_DUPLEX, [](TvxSetPrinter& s) { s.SetDuplex(DMDUP_VERTICAL); },
                  [](TvxSetPrinter& s) { return s.Duplex(); }}),
    [](const auto& info) { return std::string(info.param.Title); });

// A user paper number needs a length and width; the A4 size the image still carries must not
// be sent along, or the driver would invent a custom paper from it.
TEST_F(DevModeTest, PaperNumberDropsTheOldLengthAndWidth) {
  Add(u"P");
  TvxSetPrinter& sp = Select(u"P");
  ASSERT_EQ(sp.PaperNumber(), DMPAPER_A4);
  ASSERT_NE(TDevModeView(sp.Settings()).PaperLength(), 0);
  EXPECT_FALSE(sp.SetPaperNumber(DMPAPER_USER));
  EXPECT_EQ(sp.PaperNumber(), DMPAPER_A4);
  EXPECT_TRUE(sp.SetPaperNumber(DMPAPER_B5));
}

TEST_F(DevModeTest, PaperAndSourceNamesMatchExactly) {
  TMemoryPrinter& p = Add(u"P");
  // A driver listing two names for one paper.
  p.Caps.Papers.push_back({DMPAPER_A3, u"A3 (second name)", 2970, 4200, 42, 42, 42, 42, "A3b"});
  TvxSetPrinter& sp = Select(u"P");
  const String a3 = p.Caps.PaperByNumber(DMPAPER_A3)->Name;
  const String lower = p.Caps.BinByNumber(DMBIN_LOWER)->Name;

  EXPECT_FALSE(sp.SetPaperName(u"a3 297 x 420 mm")) << "letter case counts";
  EXPECT_EQ(sp.PaperNumber(), DMPAPER_A4);
  EXPECT_TRUE(sp.SetPaperName(a3));
  EXPECT_EQ(sp.PaperNumber(), DMPAPER_A3);

  ASSERT_TRUE(sp.SetPaperNumber(DMPAPER_A5));
  EXPECT_FALSE(sp.SetPaperName(u"A3 (second name)")) << "reads back the first name";
  EXPECT_EQ(sp.PaperNumber(), DMPAPER_A3);
  EXPECT_EQ(sp.PaperName(), a3);

  EXPECT_FALSE(sp.SetBinName(u"No such tray"));
  EXPECT_EQ(sp.BinNumber(), DMBIN_AUTO);
  EXPECT_TRUE(sp.SetBinName(lower));
  EXPECT_EQ(sp.BinNumber(), DMBIN_LOWER);
  EXPECT_EQ(sp.BinName(), lower);
}

TEST_F(DevModeTest, MetricsFollowTheDevice) {
  TMemoryPrinter& p = Add(u"Tall");
  p.Caps.Resolutions = {{600, 1200, "600x1200dpi"}};
  TvxSetPrinter& sp = Select(u"Tall");
  EXPECT_EQ(sp.XResolution(), 600);
  EXPECT_EQ(sp.YResolution(), 1200);
  // A4 at those resolutions, within a dot's rounding.
  EXPECT_NEAR(sp.PaperWidth() * 254.0 / 600, 2100, 1);
  EXPECT_NEAR(sp.PaperHeight() * 254.0 / 1200, 2970, 1);
  EXPECT_NEAR(sp.TopOffset() * 254.0 / 1200, 42, 1);
  EXPECT_EQ(sp.BottomOffset(), sp.TopOffset() + sp.PageHeight());
  EXPECT_EQ(sp.RightOffset(), sp.LeftOffset() + sp.PageWidth());
  EXPECT_LT(sp.PageWidth(), sp.PaperWidth());

  ASSERT_TRUE(sp.SetOrientation(poLandscape));
  EXPECT_NEAR(sp.PaperWidth() * 254.0 / 600, 2970, 1);
}

TEST_F(DevModeTest, ColorBitAndDriverVersion) {
  TMemoryPrinter& p = Add(u"P");
  p.Caps.BitsPerPixelColor = 8;
  p.Caps.Planes = 3;
  p.Caps.DriverVersion = 0xFFFE;
  TvxSetPrinter& sp = Select(u"P");
  EXPECT_EQ(sp.ColorBit(), 24);
  EXPECT_EQ(sp.DriverVersion(), 0xFFFE) << "read unsigned";
  sp.SetColor(DMCOLOR_MONOCHROME);
  EXPECT_EQ(sp.ColorBit(), 0);
}

// The same printer gets the whole image back, another printer only orientation, paper and
// source on top of its driver's defaults.
TEST_F(DevModeTest, ChangingThePrinterCarriesOnlyOrientationPaperAndSource) {
  Add(u"P1");
  Add(u"P2");
  TvxSetPrinter& sp = Select(u"P1");
  sp.SetOrientationProp(poLandscape);
  sp.SetPaperNumberProp(DMPAPER_A3);
  sp.SetBinNumber(DMBIN_MANUAL);
  sp.SetCopies(7);

  sp.SetPrinterName(u"P2");
  EXPECT_EQ(sp.dsPrinterName(), u"P2");
  const std::vector<uint8_t> image = LiveDevMode();
  TDevModeView live(image);
  EXPECT_EQ(live.DeviceName(), u"P2");
  EXPECT_EQ(live.Orientation(), DMORIENT_LANDSCAPE);
  EXPECT_EQ(live.PaperSize(), DMPAPER_A3);
  EXPECT_EQ(live.DefaultSource(), DMBIN_MANUAL);
  EXPECT_EQ(live.Copies(), 1);

  sp.SetCopies(5);
  sp.SetPrinterName(u"P2");  // same printer: the whole image stays
  EXPECT_EQ(TDevModeView(LiveDevMode()).Copies(), 5);
  EXPECT_EQ(sp.Copies(), 5);
}

// A driver without paper sizes gets nothing carried over.
TEST_F(DevModeTest, ADriverWithoutPaperSizesKeepsItsDefaults) {
  Add(u"P1");
  Add(u"NoPaper").Caps.Fields &= ~DM_PAPERSIZE;
  TvxSetPrinter& sp = Select(u"P1");
  sp.SetOrientationProp(poLandscape);
  sp.SetPrinterName(u"NoPaper");
  EXPECT_EQ(sp.Orientation(), poPortrait);
}

}  // namespace
