// The driver merge (DocumentProperties with DM_IN_BUFFER | DM_OUT_BUFFER) on in-memory
// printers: what is taken, what is refused, what is clamped.
#include "PrintFixture.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/PropertiesDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QSpinBox>

using namespace vx;

namespace {

using DriverRules = MemoryPrintTest;

// Defaults gives the memory printer's standard settings, flagged with exactly the fields its caps
// declare. A call with no buffers and mode 0 returns the size a caller must allocate, which equals
// the defaults image.
TEST_F(DriverRules, DefaultsDescribeTheDriver) {
  Mem().AddPrinter(u"LASER");
  std::vector<uint8_t> dm = Defaults(u"LASER");
  TDevModeView v(dm);
  EXPECT_EQ(v.DeviceName(), u"LASER");
  EXPECT_EQ(v.PaperSize(), DMPAPER_A4);
  EXPECT_EQ(v.DefaultSource(), DMBIN_AUTO);
  EXPECT_EQ(v.Orientation(), DMORIENT_PORTRAIT);
  EXPECT_EQ(v.Copies(), 1);
  EXPECT_EQ(v.PrintQuality(), 600);
  EXPECT_EQ(v.Fields(), TMemoryPrinter::StandardCaps().Fields);
  EXPECT_EQ(System().DocumentProperties(u"LASER", nullptr, nullptr, 0), static_cast<int>(dm.size()));
}

// These fields are already flagged in the defaults, so the merge takes each value. It also fills
// the form name from the paper number, so A3 gives "A3".
TEST_F(DriverRules, FlaggedValidFieldsAreTaken) {
  Mem().AddPrinter(u"LASER");
  std::vector<uint8_t> dm = Defaults(u"LASER");
  TDevModeEdit e(dm);
  e.SetPaperSize(DMPAPER_A3);
  e.SetOrientation(DMORIENT_LANDSCAPE);
  e.SetDefaultSource(DMBIN_LOWER);
  e.SetDuplex(DMDUP_VERTICAL);
  e.SetCopies(3);
  e.SetCollate(DMCOLLATE_TRUE);
  ASSERT_EQ(Merge(u"LASER", dm), 1);
  TDevModeView v(dm);
  EXPECT_EQ(v.PaperSize(), DMPAPER_A3);
  EXPECT_EQ(v.FormName(), u"A3");
  EXPECT_EQ(v.Orientation(), DMORIENT_LANDSCAPE);
  EXPECT_EQ(v.DefaultSource(), DMBIN_LOWER);
  EXPECT_EQ(v.Duplex(), DMDUP_VERTICAL);
  EXPECT_EQ(v.Copies(), 3);
  EXPECT_EQ(v.Collate(), DMCOLLATE_TRUE);
}

// The first merge stores A5 and the upper bin. Unknown numbers are then refused field by field:
// the call still returns 1, and each field keeps its earlier value.
TEST_F(DriverRules, UnknownPaperOrSourceKeepsThePreviousValue) {
  Mem().AddPrinter(u"LASER");
  std::vector<uint8_t> dm = Defaults(u"LASER");
  TDevModeEdit e(dm);
  e.SetPaperSize(DMPAPER_A5);
  e.SetDefaultSource(DMBIN_UPPER);
  ASSERT_EQ(Merge(u"LASER", dm), 1);

  e.SetPaperSize(12);  // B4 is not on this driver
  e.SetDefaultSource(3);  // nor a middle tray
  ASSERT_EQ(Merge(u"LASER", dm), 1);
  EXPECT_EQ(TDevModeView(dm).PaperSize(), DMPAPER_A5);
  EXPECT_EQ(TDevModeView(dm).DefaultSource(), DMBIN_UPPER);
}

// Copies below 1 become 1 and copies above MaxCopies become MaxCopies: 0 and -5 give 1, 150 gives
// 99, 42 is kept.
TEST_F(DriverRules, CopiesAreClampedToTheDriversRange) {
  TMemoryPrinter p;
  p.Name = u"LASER";
  p.Caps.MaxCopies = 99;
  Mem().AddPrinter(p);
  for (auto [in, out] : {std::pair{0, 1}, {-5, 1}, {150, 99}, {42, 42}}) {
    std::vector<uint8_t> dm = Defaults(u"LASER");
    TDevModeEdit(dm).SetCopies(static_cast<int16_t>(in));
    ASSERT_EQ(Merge(u"LASER", dm), 1);
    EXPECT_EQ(TDevModeView(dm).Copies(), out) << "requested " << in;
  }
}

// A field is taken only when the caller flags it and the driver declares it. Collate and the
// default source are flagged but not declared, so they stay 0. Letter is declared but unflagged,
// so A4 stays. Copies is both, so 2 is taken.
TEST_F(DriverRules, FieldsNotFlaggedOrNotDeclaredAreLeftAlone) {
  TMemoryPrinter p;
  p.Name = u"NOCOLLATE";
  p.Caps.Fields &= ~(DM_COLLATE | DM_DEFAULTSOURCE);
  Mem().AddPrinter(p);
  std::vector<uint8_t> dm = Defaults(u"NOCOLLATE");
  EXPECT_EQ(TDevModeView(dm).Fields() & (DM_COLLATE | DM_DEFAULTSOURCE), 0u);
  TDevModeEdit e(dm);
  e.SetCopies(2);
  e.SetCollate(DMCOLLATE_TRUE);
  e.SetDefaultSource(DMBIN_LOWER);
  e.SetFields(e.Fields() | DM_COLLATE | DM_DEFAULTSOURCE);  // flagged, yet not the driver's
  e.SetPaperSize(DMPAPER_LETTER);
  e.SetFields(e.Fields() & ~DM_PAPERSIZE);  // a declared field the caller did not flag
  ASSERT_EQ(Merge(u"NOCOLLATE", dm), 1);
  TDevModeView v(dm);
  EXPECT_EQ(v.Copies(), 2);
  EXPECT_EQ(v.Collate(), 0);
  EXPECT_EQ(v.DefaultSource(), 0);
  EXPECT_EQ(v.PaperSize(), DMPAPER_A4);
}

// The defaults flag width and length, so the first merge takes 1000.
TEST_F(DriverRules, CustomSizeNeedsWidthAndLengthFlags) {
  Mem().AddPrinter(u"LASER");
  std::vector<uint8_t> dm = Defaults(u"LASER");
  TDevModeEdit e(dm);
  e.SetPaperSize(DMPAPER_USER);
  e.SetPaperWidth(1000);
  e.SetPaperLength(2000);
  ASSERT_EQ(Merge(u"LASER", dm), 1);
  EXPECT_EQ(TDevModeView(dm).PaperSize(), DMPAPER_USER);
  EXPECT_EQ(TDevModeView(dm).PaperWidth(), 1000);

  e.SetPaperSize(DMPAPER_USER);
  e.SetPaperWidth(1500);
  // With the width and length flags cleared, the merge must keep 1000 even though the paper is
  // still DMPAPER_USER.
  e.SetFields(e.Fields() & ~(DM_PAPERWIDTH | DM_PAPERLENGTH));
  ASSERT_EQ(Merge(u"LASER", dm), 1);
  EXPECT_EQ(TDevModeView(dm).PaperWidth(), 1000) << "an unflagged width must not be taken";
}

TEST_F(DriverRules, MalformedInputIsRefusedWithAReason) {
  Mem().AddPrinter(u"LASER");
  std::vector<uint8_t> dm = Defaults(u"LASER");
  const std::vector<uint8_t> before = dm;
  // A dmDriverExtra of 60000 describes more bytes than the buffer holds, so the merge refuses it
  // and LastError names the field.
  TDevModeEdit(dm).SetU16(devmode::kDriverExtra, 60000);
  std::vector<uint8_t> out(before.size());
  EXPECT_EQ(System().DocumentProperties(u"LASER", out.data(), out.size(), dm.data(), dm.size(),
                                        DM_IN_BUFFER | DM_OUT_BUFFER),
            -1);
  EXPECT_NE(System().LastError().find("dmDriverExtra"), std::string::npos);

  // Ten bytes are too few to hold even the header.
  std::vector<uint8_t> tiny(10, 0xFF);
  EXPECT_EQ(System().DocumentProperties(u"LASER", out.data(), out.size(), tiny.data(), tiny.size(),
                                        DM_IN_BUFFER | DM_OUT_BUFFER),
            -1);
  // The input is sound, but an output buffer of 100 bytes is smaller than the device mode it must
  // receive.
  std::vector<uint8_t> small(100);
  EXPECT_EQ(System().DocumentProperties(u"LASER", small.data(), small.size(), before.data(),
                                        before.size(), DM_IN_BUFFER | DM_OUT_BUFFER),
            -1);
  EXPECT_EQ(System().DocumentProperties(u"NOBODY", &out, nullptr, DM_OUT_BUFFER), -1);
}

// DC_PAPERNAMES and DC_PAPERS return the same count in the same order, so names and numbers pair
// by index. Paper names are cut to 64 characters and bin names to 24.
TEST_F(DriverRules, DeviceCapabilitiesPairNamesWithNumbers) {
  TMemoryPrinter p;
  p.Name = u"LONG";
  TPaper longPaper;
  longPaper.Number = 300;
  longPaper.Name = String(70, u'p');
  longPaper.Width = longPaper.Height = 1000;
  p.Caps.Papers.push_back(longPaper);
  p.Caps.Bins.push_back({260, String(30, u'b'), "Long"});
  Mem().AddPrinter(p);
  std::vector<String> names;
  std::vector<uint16_t> numbers;
  int n = System().DeviceCapabilities(u"LONG", u"", DC_PAPERNAMES, &names);
  ASSERT_EQ(System().DeviceCapabilities(u"LONG", u"", DC_PAPERS, nullptr, &numbers), n);
  ASSERT_EQ(names.size(), numbers.size());
  EXPECT_EQ(names.front(), u"A4");
  EXPECT_EQ(numbers.front(), 9);
  EXPECT_EQ(names.back().size(), 64u);
  EXPECT_EQ(numbers.back(), 300);

  EXPECT_EQ(System().DeviceCapabilities(u"LONG", u"", DC_BINNAMES, &names), 5);
  EXPECT_EQ(names.back().size(), 24u);
  EXPECT_EQ(System().DeviceCapabilities(u"LONG", u"", DC_BINS, nullptr, &numbers), 5);
  EXPECT_EQ(numbers.front(), DMBIN_AUTO);
  EXPECT_EQ(System().DeviceCapabilities(u"NOBODY", u"", DC_BINS), -1);
}

TEST_F(DriverRules, DialogConfirmedWritesTheChoicesCancelledWritesNothing) {
  Mem().AddPrinter(u"LASER");
  TScriptedDialogHandler handler;
  TDialogHandlerScope scope(handler);
  // The handler finds the dialog's widgets by object name, so renaming "paper" or "copies" in the
  // dialog breaks this test.
  handler.OnDialog = [](QDialog& d) {
    auto* paper = d.findChild<QComboBox*>("paper");
    auto* copies = d.findChild<QSpinBox*>("copies");
    ASSERT_TRUE(paper && copies);
    paper->setCurrentIndex(paper->findData(int(DMPAPER_LETTER)));
    copies->setValue(4);
  };
  std::vector<uint8_t> dm = Defaults(u"LASER");
  const uint32_t mode = DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER;
  handler.DialogResult = QDialog::Rejected;
  // The same buffer serves as input and output. A cancelled dialog returns 2 and must leave the
  // buffer as it was, still A4.
  EXPECT_EQ(System().DocumentProperties(u"LASER", dm.data(), dm.size(), dm.data(), dm.size(), mode), 2);
  EXPECT_EQ(TDevModeView(dm).PaperSize(), DMPAPER_A4);

  handler.DialogResult = QDialog::Accepted;
  // A confirmed dialog returns 1 and writes the choices made in the widgets: Letter and 4 copies.
  EXPECT_EQ(System().DocumentProperties(u"LASER", dm.data(), dm.size(), dm.data(), dm.size(), mode), 1);
  EXPECT_EQ(TDevModeView(dm).PaperSize(), DMPAPER_LETTER);
  EXPECT_EQ(TDevModeView(dm).Copies(), 4);
}

// The dialog belongs to the ui layer above: the print system reaches it only through the
// prompt that layer installs. Another prompt is used as given; with none, DM_IN_PROMPT is
// refused and the device mode is left alone.
TEST_F(DriverRules, PromptGoesThroughTheInstalledHook) {
  Mem().AddPrinter(u"LASER");
  ASSERT_EQ(DocumentPropertiesPrompt(), &RunDocumentPropertiesDialog)
      << "linking the ui layer should install its properties dialog as the print system's prompt";
  // SetDocumentPropertiesPrompt returns the prompt it replaces. The destructor puts it back even
  // when an assertion leaves the test early, so later tests still reach the ui dialog.
  struct Restore {
    TDocumentPropertiesPrompt previous;
    ~Restore() { SetDocumentPropertiesPrompt(previous); }
  } restore{SetDocumentPropertiesPrompt(
      [](StringView printer, const TDriverCaps&, TResolvedSettings& s) {
        // The prompt edits the resolved settings and confirms only for "LASER".
        s.Copies = 7;
        return printer == u"LASER";
      })};

  std::vector<uint8_t> dm = Defaults(u"LASER");
  const uint32_t mode = DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER;
  EXPECT_EQ(System().DocumentProperties(u"LASER", dm.data(), dm.size(), dm.data(), dm.size(), mode), 1);
  EXPECT_EQ(TDevModeView(dm).Copies(), 7) << "the installed prompt's choice should be written back";

  // With no prompt installed, DM_IN_PROMPT is refused with -1; comparing the whole buffer with its
  // copy shows that no byte was written.
  SetDocumentPropertiesPrompt(nullptr);
  const std::vector<uint8_t> before = dm;
  EXPECT_EQ(System().DocumentProperties(u"LASER", dm.data(), dm.size(), dm.data(), dm.size(), mode), -1);
  EXPECT_NE(System().LastError().find("no document-properties dialog"), std::string::npos)
      << "LastError() was: " << System().LastError();
  EXPECT_EQ(dm, before) << "a refused prompt must not write the device mode";
}

}  // namespace
