// Printer selection by name and number, hidden printers, the printer list, the no-printer
// state, and how one component re-imposes its own settings on the shared printer object.
#include "SetPrinterFixture.h"

using namespace vx;

namespace {

struct NameCase {
  const char* Title;
  std::vector<std::pair<String, bool>> Printers;  // name, hidden
  String Default;
  String Request;
  String Selected;
  int Number;
};

class SelectByName : public SetPrinterTest, public ::testing::WithParamInterface<NameCase> {};

// The component's name, its number and the global printer object's current printer must all agree
// after a single SetPrinterName call.
TEST_P(SelectByName, SelectsTheFirstContainedPrinter) {
  const NameCase& c = GetParam();
  // Hidden is set through the reference Add returns, before the component exists, so the component
  // sees the final flags when it reads the printers.
  for (const auto& [name, hidden] : c.Printers) Add(name).Hidden = hidden;
  Backend().SetDefault(c.Default);

  TvxSetPrinter sp(nullptr);
  sp.SetPrinterName(c.Request);
  EXPECT_EQ(sp.PrinterName(), c.Selected);
  EXPECT_EQ(sp.PrinterNumber(), c.Number);
  EXPECT_EQ(CurrentPrinter(), c.Selected);
}

// The cases trace the matching rule. In EarlierPartWins, "LASER 5" selects LASER at 0: the first
// installed name contained in the request wins even though an exact match exists. In ServerPrefix,
// "\\SRV01\Office" contains "Office", at index 1. In HiddenNeverMatchesButCounts, "Secret 2"
// contains the hidden "Secret", which is skipped, so it lands on "Secret 2" at index 2. The
// expected number counts hidden printers. A request that matches nothing, or only a hidden
// printer, falls back to the backend default.
INSTANTIATE_TEST_SUITE_P(
    Names, SelectByName,
    ::testing::Values(
        NameCase{"EarlierPartWins", {{u"LASER", false}, {u"LASER 5", false}}, u"LASER 5",
                 u"LASER 5", u"LASER", 0},
        NameCase{"ServerPrefix", {{u"Other", false}, {u"Office", false}}, u"Other",
                 u"\\\\SRV01\\Office", u"Office", 1},
        NameCase{"LowerCaseReadsInstalledForm", {{u"Other", false}, {u"Office Color", false}},
                 u"Other", u"office color", u"Office Color", 1},
        NameCase{"HiddenNeverMatchesButCounts",
                 {{u"Secret", true}, {u"Plain", false}, {u"Secret 2", false}}, u"Plain",
                 u"Secret 2", u"Secret 2", 2},
        NameCase{"HiddenNameSelectsDefault", {{u"Secret", true}, {u"Plain", false}}, u"Plain",
                 u"Secret", u"Plain", 1},
        NameCase{"UnknownNameSelectsDefault", {{u"A", false}, {u"B", false}}, u"B", u"Qqq",
                 u"B", 1}),
    [](const auto& info) { return std::string(info.param.Title); });

// "a" resolves to A because matching ignores case, and SetPrinterNumber(0) also lands on A.
// Neither changes the name, so neither raises the event. "Nowhere" matches nothing and falls back
// to the default A. That still counts as a change, because the selection was B.
TEST_F(SetPrinterTest, PrinterChangeIsRaisedOnlyWhenTheNameChanges) {
  Add(u"A");
  Add(u"B");
  Backend().SetDefault(u"A");
  TvxSetPrinter sp(nullptr);
  sp.SetPrinterName(u"A");
  int raised = 0;
  // The handler is installed only after the first selection, so that selection is not counted.
  sp.OnPrinterChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &sp);
    ++raised;
  };
  sp.SetPrinterName(u"a");  // same printer
  sp.SetPrinterNumber(0);
  EXPECT_EQ(raised, 0);
  sp.SetPrinterName(u"Nowhere B2");  // contains "B"
  EXPECT_EQ(raised, 1);
  sp.SetPrinterName(u"Nowhere");  // back to the default A
  EXPECT_EQ(raised, 2);
  EXPECT_EQ(sp.PrinterName(), u"A");
}

struct NumberCase {
  const char* Title;
  // -2 cannot be written as a fixed index. At run time it becomes PrintersCount(), the first index
  // past the end.
  int Number;  // -2: the printer count
  String Selected;
};

class SelectByNumber : public SetPrinterTest, public ::testing::WithParamInterface<NumberCase> {};

// Index 1 is the hidden printer and index 2 is the default. The component starts on First, so a
// fallback to the default shows up as a change.
TEST_P(SelectByNumber, OutOfRangeOrHiddenSelectsTheDefault) {
  Add(u"First");
  Add(u"Hidden").Hidden = true;
  Add(u"Default");
  Backend().SetDefault(u"Default");
  TvxSetPrinter sp(nullptr);
  sp.SetPrinterName(u"First");
  const int n = GetParam().Number == -2 ? TvxSetPrinter::PrintersCount() : GetParam().Number;
  sp.SetPrinterNumber(n);
  EXPECT_EQ(sp.PrinterName(), GetParam().Selected);
  EXPECT_EQ(CurrentPrinter(), GetParam().Selected);
  // PrinterNumber indexes Printer().Printers(), the list that includes hidden printers.
  EXPECT_EQ(Printer().Printers()[static_cast<size_t>(sp.PrinterNumber())], GetParam().Selected);
}

INSTANTIATE_TEST_SUITE_P(Numbers, SelectByNumber,
                         ::testing::Values(NumberCase{"Negative", -1, u"Default"},
                                           NumberCase{"Count", -2, u"Default"},
                                           NumberCase{"HiddenIndex", 1, u"Default"},
                                           NumberCase{"InRange", 0, u"First"}),
                         [](const auto& info) { return std::string(info.param.Title); });

// PrintersCount counts the hidden printer (4), while PrinterList leaves it out (3). The list is
// sorted without regard to case, which is why "beta" sits between "Alpha" and "Gamma".
TEST_F(SetPrinterTest, PrinterListIsSortedWithoutHiddenPrinters) {
  Add(u"beta");
  Add(u"aaa hidden").Hidden = true;
  Add(u"Gamma");
  Add(u"Alpha");
  TvxSetPrinter sp(nullptr);
  EXPECT_EQ(TvxSetPrinter::PrintersCount(), 4);
  EXPECT_EQ(sp.PrinterList()->Items(), (std::vector<String>{u"Alpha", u"beta", u"Gamma"}));
}

// No printer is installed, so every setter is ignored. Color, Copies and Duplex read 1, and the
// table subtracts 1 from them so that every entry can be compared with zero.
TEST_F(SetPrinterTest, WithoutPrinterEverythingIsANoOpWithFixedValues) {
  TvxSetPrinter sp(nullptr);
  sp.SetPrinterName(u"Any");
  sp.SetPrinterNumber(0);
  sp.SetCopies(5);
  sp.SetOrientationProp(poLandscape);
  sp.CallSetting();
  sp.GetPrinterInfo(false);

  EXPECT_EQ(sp.PrinterName(), u"");
  EXPECT_EQ(sp.Orientation(), poPortrait);
  const std::pair<const char*, Integer> values[] = {
      {"PaperNumber", sp.PaperNumber()}, {"BinNumber", sp.BinNumber()},
      {"Color", sp.Color() - 1},         {"Collate", sp.Collate()},
      {"Copies", sp.Copies() - 1},       {"Duplex", sp.Duplex() - 1},
      {"DriverVersion", sp.DriverVersion()}, {"ColorBit", sp.ColorBit()},
      {"XResolution", sp.XResolution()}, {"YResolution", sp.YResolution()},
      {"PaperWidth", sp.PaperWidth()},   {"PaperHeight", sp.PaperHeight()},
      {"PageWidth", sp.PageWidth()},     {"PageHeight", sp.PageHeight()},
      {"TopOffset", sp.TopOffset()},     {"BottomOffset", sp.BottomOffset()},
      {"LeftOffset", sp.LeftOffset()},   {"RightOffset", sp.RightOffset()},
      {"DevSize", sp.DevSize()}};
  for (const auto& [name, v] : values) EXPECT_EQ(v, 0) << name;
  EXPECT_EQ(sp.PaperName(), u"");
  EXPECT_EQ(sp.BinName(), u"");

  // The no-printer reads are exactly these values, so the verifying setters agree.
  EXPECT_TRUE(sp.SetPaperName(u""));
  EXPECT_TRUE(sp.SetPaperNumber(0));
  EXPECT_TRUE(sp.SetOrientation(poPortrait));
  // Landscape differs from the fixed portrait read, so the verifying setter reports failure.
  EXPECT_FALSE(sp.SetOrientation(poLandscape));

  EXPECT_FALSE(sp.SetUserPaper(u"Card", 1000, 1500));
  EXPECT_FALSE(sp.DeleteUserPaper(u"Card"));
  EXPECT_EQ(sp.PaperList()->Count(), 0);
  EXPECT_EQ(sp.BinList()->Count(), 0);
  // Besides returning false, SaveToFile must not create the file.
  EXPECT_FALSE(sp.SaveToFile(TempFile("none.prn")));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(ToUtf8(TempFile("none.prn")))));
}

// The printer is added after the component was created. The first SetPrinterName therefore finds
// nothing. Reading PrinterList picks up the new printer, and only after that does the second
// SetPrinterName select it.
TEST_F(SetPrinterTest, ReadingThePrinterListLeavesTheNoPrinterState) {
  TvxSetPrinter sp(nullptr);
  Add(u"Late");
  sp.SetPrinterName(u"Late");
  EXPECT_EQ(sp.PrinterName(), u"");  // still in the state fixed at creation
  EXPECT_EQ(sp.PrinterList()->Count(), 1);
  sp.SetPrinterName(u"Late");
  EXPECT_EQ(sp.PrinterName(), u"Late");
}

// Two components share the one printer object; each write re-imposes the writer's printer
// and stored image first, so nothing of the other component leaks in.
TEST_F(SetPrinterTest, EachComponentReimposesItsOwnSettings) {
  Add(u"P1");
  Add(u"P2");
  TvxSetPrinter a(nullptr), b(nullptr);
  a.SetPrinterName(u"P1");
  ASSERT_TRUE(a.SetOrientation(poLandscape));
  ASSERT_TRUE(a.SetPaperNumber(DMPAPER_A3));
  b.SetPrinterName(u"P2");
  ASSERT_TRUE(b.SetPaperNumber(DMPAPER_A5));
  // B's selection moved the global printer object to P2.
  ASSERT_EQ(CurrentPrinter(), u"P2");
  // B's selection replaced the block A last saw; A still reads its own settings.
  EXPECT_EQ(a.Orientation(), poLandscape);
  EXPECT_EQ(a.PaperNumber(), DMPAPER_A3);

  // A's write switches the printer object back to P1 and applies A's stored image. The live device
  // mode then shows A's landscape and A3 together with the new copy count.
  a.SetCopies(3);
  EXPECT_EQ(CurrentPrinter(), u"P1");
  const std::vector<uint8_t> image = LiveDevMode();
  TDevModeView live(image);
  EXPECT_EQ(live.Orientation(), DMORIENT_LANDSCAPE);
  EXPECT_EQ(live.PaperSize(), DMPAPER_A3);
  EXPECT_EQ(live.Copies(), 3);

  // CallSetting from B re-imposes P2 with B's image: A5 and portrait, with nothing of A's
  // landscape.
  b.CallSetting();
  EXPECT_EQ(CurrentPrinter(), u"P2");
  EXPECT_EQ(TDevModeView(LiveDevMode()).PaperSize(), DMPAPER_A5);
  EXPECT_EQ(TDevModeView(LiveDevMode()).Orientation(), DMORIENT_PORTRAIT);
}

}  // namespace

namespace {

// What a platform print dialog left in the printer object is adopted: whole on the same
// printer, only orientation, paper and source when the dialog switched printers.
TEST_F(SetPrinterTest, GetPrinterInfoAdoptsThePrinterObjectsState) {
  Add(u"P1");
  Add(u"P2");
  TvxSetPrinter sp(nullptr);
  sp.SetPrinterName(u"P1");
  // The lambda edits the global printer object's device mode in place, as a platform dialog would.
  // It then passes the block through DocumentProperties, using the same buffer as input and
  // output.
  auto changeLive = [](int16_t copies) {
    String device, driver, port;
    HGLOBAL h = 0;
    Printer().GetPrinter(device, driver, port, h);
    uint8_t* p = GlobalLock(h);
    TDevModeEdit dm(p, GlobalSize(h));
    dm.SetOrientation(DMORIENT_LANDSCAPE);
    dm.SetCopies(copies);
    PrintSystem().DocumentProperties(device, p, GlobalSize(h), p, GlobalSize(h),
                                     DM_IN_BUFFER | DM_OUT_BUFFER);
    GlobalUnlock(h);
  };

  changeLive(4);
  // On the same printer the whole image is adopted, including the copy count.
  sp.GetPrinterInfo(false);
  EXPECT_EQ(sp.Orientation(), poLandscape);
  EXPECT_EQ(sp.Copies(), 4);
  sp.GetPrinterInfo(true);  // driver defaults only; the stored image stays
  EXPECT_EQ(TDevModeView(LiveDevMode()).Copies(), 1);
  EXPECT_EQ(TDevModeView(sp.Settings()).Copies(), 4);

  // The printer object is switched to P2 without going through the component.
  Printer().SetPrinterIndex(1);
  changeLive(6);
  // After the switch only orientation, paper and source are adopted. Copies come back as 1, not
  // the 6 written to the live block, while both name reads follow P2.
  sp.GetPrinterInfo(false);
  EXPECT_EQ(sp.PrinterName(), u"P2");
  EXPECT_EQ(sp.dsPrinterName(), u"P2");
  EXPECT_EQ(sp.Orientation(), poLandscape);
  EXPECT_EQ(sp.Copies(), 1);
}

}  // namespace
