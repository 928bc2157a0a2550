// The global printer object over in-memory printers: list, index, names and device-mode
// handle, driver defaults on handle 0, and the device capabilities of the current settings.
#include "PrintFixture.h"
#include "platform/core/Exceptions.h"

using namespace vx;

namespace {

// Three printers are registered in this order, so Printers() lists them at indexes 0, 1 and 2.
// LASER keeps the backend's default capabilities, SECRET is hidden, and FINE has one 600 x 1200
// dpi resolution and no colour.
class PrinterSelection : public MemoryPrintTest {
 protected:
  void SetUp() override {
    MemoryPrintTest::SetUp();
    Mem().AddPrinter(u"LASER");
    TMemoryPrinter hidden;
    hidden.Name = u"SECRET";
    hidden.Hidden = true;
    Mem().AddPrinter(hidden);
    TMemoryPrinter fine;
    fine.Name = u"FINE";
    fine.Caps.Resolutions = {{600, 1200, "600x1200dpi"}};
    fine.Caps.ColorCapable = false;
    Mem().AddPrinter(fine);
    // FINE is made the default, so a fresh printer object starts on index 2.
    Mem().SetDefault(u"FINE");
  }
};

TEST_F(PrinterSelection, ListIndexAndDefault) {
  EXPECT_EQ(Printer().Printers(), (std::vector<String>{u"LASER", u"SECRET", u"FINE"}));
  EXPECT_EQ(Printer().PrinterIndex(), 2) << "the default printer is current at first";
  Printer().SetPrinterIndex(0);
  EXPECT_EQ(Printer().PrinterIndex(), 0);
  // An index of -1 selects the default printer again, and 3 is one past the last entry, so it
  // throws.
  Printer().SetPrinterIndex(-1);
  EXPECT_EQ(Printer().PrinterIndex(), 2);
  EXPECT_THROW(Printer().SetPrinterIndex(3), EPrinterError);

  // The hidden printer is still listed by Printers() and EnumPrinters(); only its attribute bit
  // sets it apart.
  std::vector<TPrinterEntry> entries = System().EnumPrinters();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries[1].Attributes & PRINTER_ATTRIBUTE_HIDDEN);
  EXPECT_FALSE(entries[0].Attributes & PRINTER_ATTRIBUTE_HIDDEN);
}

TEST_F(PrinterSelection, DefaultPrinterFallsBackToFirstVisible) {
  // With no default set and LASER gone, the first remaining printer is the hidden SECRET, so the
  // fallback has to skip it and reach FINE.
  Mem().SetDefault(u"");
  Mem().RemovePrinter(u"LASER");
  EXPECT_EQ(System().GetDefaultPrinter(), u"FINE") << "a hidden printer is never the default";
}

TEST_F(PrinterSelection, SetPrinterAdoptsAHandleAndZeroMeansDriverDefaults) {
  Printer().SetPrinterIndex(0);
  String device, driver, port;
  HGLOBAL h = 0;
  Printer().GetPrinter(device, driver, port, h);
  EXPECT_EQ(device, u"LASER");
  EXPECT_EQ(driver, u"Memory Driver");
  EXPECT_EQ(port, u"MEM:");
  ASSERT_NE(h, 0u);

  // The paper is edited in the locked block and passed through the driver merge before SetPrinter
  // takes the handle; GetPrinter then returns that same handle.
  uint8_t* p = GlobalLock(h);
  TDevModeEdit e(p, GlobalSize(h));
  e.SetPaperSize(DMPAPER_A3);
  System().DocumentProperties(device, p, GlobalSize(h), p, GlobalSize(h), DM_IN_BUFFER | DM_OUT_BUFFER);
  GlobalUnlock(h);
  Printer().SetPrinter(device, driver, port, h);

  HGLOBAL same = 0;
  Printer().GetPrinter(device, driver, port, same);
  EXPECT_EQ(same, h);
  EXPECT_EQ(TDevModeView(GlobalLock(same), GlobalSize(same)).PaperSize(), DMPAPER_A3);
  GlobalUnlock(same);

  // Reselecting the same printer keeps its settings; handle 0 takes the driver's defaults.
  Printer().SetPrinterIndex(0);
  // The A3 paper survives the reselection: 420 mm × 600 / 25.4 = 9921.26, so 9921 dots.
  EXPECT_EQ(Printer().GetDeviceCaps(PHYSICALHEIGHT), 9921);  // A3: 420 mm at 600 dpi
  // The lowercase name still finds LASER. Handle 0 builds a new block with the driver's A4 default
  // and frees the adopted block h.
  Printer().SetPrinter(u"laser", driver, port, 0);
  HGLOBAL fresh = 0;
  Printer().GetPrinter(device, driver, port, fresh);
  EXPECT_EQ(device, u"LASER");
  EXPECT_EQ(TDevModeView(GlobalLock(fresh), GlobalSize(fresh)).PaperSize(), DMPAPER_A4);
  GlobalUnlock(fresh);
  EXPECT_EQ(GlobalSize(h), 0u) << "the replaced block is freed";
  EXPECT_THROW(Printer().SetPrinter(u"NOBODY", driver, port, 0), EPrinterError);
}

TEST_F(PrinterSelection, DeviceCapsFollowResolutionPaperAndOrientation) {
  // Sizes are rounded to the nearest dot: 210 mm gives 4960.6, so 4961, and 297 mm at 1200 dpi
  // gives 14031.5, so 14031. The 4.2 mm strip gives 99.2 and 198.4, which become 99 and 198.
  Printer().SetPrinterIndex(2);  // FINE: 600 x 1200 dpi, A4, 4.2 mm strips, monochrome
  EXPECT_EQ(Printer().GetDeviceCaps(LOGPIXELSX), 600);
  EXPECT_EQ(Printer().GetDeviceCaps(LOGPIXELSY), 1200);
  EXPECT_EQ(Printer().GetDeviceCaps(PHYSICALWIDTH), 4961);   // 210 mm at 600 dpi
  EXPECT_EQ(Printer().GetDeviceCaps(PHYSICALHEIGHT), 14031); // 297 mm at 1200 dpi
  EXPECT_EQ(Printer().GetDeviceCaps(PHYSICALOFFSETX), 99);
  EXPECT_EQ(Printer().GetDeviceCaps(PHYSICALOFFSETY), 198);
  // The printable area is the physical size less an offset strip on each side.
  EXPECT_EQ(Printer().GetDeviceCaps(HORZRES), 4961 - 2 * 99);
  EXPECT_EQ(Printer().GetDeviceCaps(VERTRES), 14031 - 2 * 198);
  // A printer without colour reports one bit on one plane.
  EXPECT_EQ(Printer().GetDeviceCaps(BITSPIXEL), 1);
  EXPECT_EQ(Printer().GetDeviceCaps(PLANES), 1);

  // Landscape swaps the paper's sides but not the two resolutions: 297 mm is read at 600 dpi
  // (7016) and 210 mm at 1200 dpi (9921).
  Printer().SetOrientation(TPrinterOrientation::poLandscape);
  EXPECT_EQ(Printer().Orientation(), TPrinterOrientation::poLandscape);
  EXPECT_EQ(Printer().GetDeviceCaps(PHYSICALWIDTH), 7016);   // 297 mm at 600 dpi
  EXPECT_EQ(Printer().GetDeviceCaps(PHYSICALHEIGHT), 9921);  // 210 mm at 1200 dpi
}

// With no printers left, the index is -1 and capabilities read 0, while GetPrinter and BeginDoc
// throw.
TEST_F(PrinterSelection, NoPrinterInstalled) {
  Mem().RemovePrinter(u"LASER");
  Mem().RemovePrinter(u"SECRET");
  Mem().RemovePrinter(u"FINE");
  EXPECT_TRUE(Printer().Printers().empty());
  EXPECT_EQ(Printer().PrinterIndex(), -1);
  EXPECT_EQ(Printer().GetDeviceCaps(LOGPIXELSX), 0);
  String d, dr, p;
  HGLOBAL h = 0;
  EXPECT_THROW(Printer().GetPrinter(d, dr, p, h), EPrinterError);
  EXPECT_THROW(Printer().BeginDoc(), EPrinterError);
}

}  // namespace
