// The driver's document-properties dialog and the printer-setup dialog, answered by a
// scripted dialog handler.
#include <QComboBox>
#include <QDialog>
#include <QRadioButton>

#include "SetPrinterFixture.h"
#include "platform/ui/PrinterSetupDialog.h"
#include "platform/ui/Dialogs.h"

using namespace vx;

namespace {

// Selects the entry whose item data equals number, for example a DMPAPER or DMBIN value. A failed
// ASSERT here returns only from Choose.
void Choose(QDialog& d, const char* combo, int number) {
  auto* c = d.findChild<QComboBox*>(QString::fromLatin1(combo));
  ASSERT_NE(c, nullptr) << combo;
  const int i = c->findData(number);
  ASSERT_GE(i, 0) << combo << " " << number;
  c->setCurrentIndex(i);
}

class DialogTest : public SetPrinterTest {
 protected:
  // handler_ is declared before scope_. It is therefore built before the scope installs it and
  // destroyed only after the scope has ended.
  DialogTest() : scope_(handler_) {}
  TScriptedDialogHandler handler_;
  TDialogHandlerScope scope_;
};

// DialogResult is what the scripted handler answers, Confirmed is what ShowDialog should return,
// and Id is the one value OnDialogClose should receive.
struct CloseCase {
  const char* Title;
  int DialogResult;
  bool Confirmed;
  int Id;
};

class ShowDialogClose : public DialogTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ShowDialogClose, RaisesOnDialogCloseOnceAndCapturesOnlyOnConfirmation) {
  Add(u"P");
  TvxSetPrinter sp(nullptr);
  sp.SetPrinterName(u"P");
  std::vector<int> ids;
  // The event must be raised exactly once per ShowDialog, with 1 after confirmation and 2 after
  // cancellation.
  sp.OnDialogClose = [&](TObject* sender, int id) {
    EXPECT_EQ(sender, &sp);
    ids.push_back(id);
  };
  handler_.DialogResult = GetParam().DialogResult;
  handler_.OnDialog = [](QDialog& d) { Choose(d, "paper", DMPAPER_A5); };

  EXPECT_EQ(sp.ShowDialog(), GetParam().Confirmed);
  EXPECT_EQ(ids, std::vector<int>{GetParam().Id});
  // A5 must reach the captured settings only when the dialog is confirmed; otherwise the default
  // A4 stays.
  const int expected = GetParam().Confirmed ? DMPAPER_A5 : DMPAPER_A4;
  EXPECT_EQ(TDevModeView(sp.Settings()).PaperSize(), expected);
  // Applies the captured settings, so that the property reads back the same paper as the image.
  sp.CallSetting();
  EXPECT_EQ(sp.PaperNumber(), expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, ShowDialogClose,
                         ::testing::Values(CloseCase{"Confirmed", QDialog::Accepted, true, 1},
                                           CloseCase{"Cancelled", QDialog::Rejected, false, 2}),
                         [](const auto& info) { return std::string(info.param.Title); });

// With no printer selected, neither dialog opens and neither call raises an event.
TEST_F(DialogTest, WithoutPrinterNoDialogOpensAndNoEventIsRaised) {
  TvxSetPrinter sp(nullptr);
  int dialogs = 0, events = 0;
  handler_.OnDialog = [&](QDialog&) { ++dialogs; };
  sp.OnDialogClose = [&](TObject*, int) { ++events; };
  sp.OnSetupDialogShow = [&](TObject*) { ++events; };
  EXPECT_FALSE(sp.ShowDialog());
  EXPECT_FALSE(sp.ShowSetupDialog());
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(events, 0);
}

TEST_F(DialogTest, SetupDialogChangesPrinterAndSettingsOnConfirmation) {
  Add(u"P1");
  Add(u"P2");
  TvxSetPrinter sp(nullptr);
  sp.SetPrinterName(u"P1");
  ASSERT_TRUE(sp.SetOrientation(poLandscape));

  // Records whether each Sender was the dialog object (checked while it is alive).
  std::vector<bool> shown, closed;
  // Each check runs inside the event, while the dialog object still exists.
  auto isDialog = [&](TObject* s) { return s != &sp && dynamic_cast<TPrinterSetupDialog*>(s); };
  sp.OnSetupDialogShow = [&](TObject* s) { shown.push_back(isDialog(s)); };
  sp.OnSetupDialogClose = [&](TObject* s) { closed.push_back(isDialog(s)); };
  handler_.OnDialog = [](QDialog& d) {
    // The dialog opens on the component's own printer and settings.
    auto* printer = d.findChild<QComboBox*>(QStringLiteral("printer"));
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->currentText(), QStringLiteral("P1"));
    EXPECT_TRUE(d.findChild<QRadioButton*>(QStringLiteral("landscape"))->isChecked());
    printer->setCurrentIndex(printer->findText(QStringLiteral("P2")));
    Choose(d, "paper", DMPAPER_B5);
    Choose(d, "source", DMBIN_MANUAL);
  };

  // A cancelled setup dialog leaves both the printer and the captured orientation as they were.
  handler_.DialogResult = QDialog::Rejected;
  EXPECT_FALSE(sp.ShowSetupDialog());
  EXPECT_EQ(sp.dsPrinterName(), u"P1");
  EXPECT_EQ(TDevModeView(sp.Settings()).Orientation(), DMORIENT_LANDSCAPE);

  handler_.DialogResult = QDialog::Accepted;
  EXPECT_TRUE(sp.ShowSetupDialog());
  EXPECT_EQ(sp.PrinterName(), u"P2");
  EXPECT_EQ(sp.dsPrinterName(), u"P2");
  // P2 is the second printer added, so its index is 1.
  EXPECT_EQ(sp.PrinterNumber(), 1);
  EXPECT_EQ(sp.PaperNumber(), DMPAPER_B5);
  EXPECT_EQ(sp.BinNumber(), DMBIN_MANUAL);
  EXPECT_EQ(sp.Orientation(), poLandscape);

  // Each of the two calls raises both events, the cancelled one included, always with the dialog
  // as Sender.
  EXPECT_EQ(shown, std::vector<bool>(2, true));
  EXPECT_EQ(closed, std::vector<bool>(2, true));
  EXPECT_EQ(sp.ComponentCount(), 0) << "the dialog is freed after use";
}

}  // namespace
