// The main window as a user meets it: the stored size, caption and button, a click that runs
// the report, and an error of the report shown as a message instead of ending the program.
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "DemoFixture.h"
#include "DrabbetUnit.h"
#include "MunzelUnit.h"
#include "QuorvikUnit.h"
#include "TessivarUnit.h"

using namespace vx;

namespace {

QWidget* ShownForm() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == "Form1") return w;
  return nullptr;
}

}  // namespace

TEST_F(DemoTest, MainWindowShowsButton1AndItsClickRunsTheReport) {
  QuorvikUnit::TForm1 form(nullptr);
  bool acted = false;
  QTimer::singleShot(0, [&] {
    QWidget* w = ShownForm();
    ASSERT_NE(w, nullptr) << "Form1 is shown";
    acted = true;
    EXPECT_EQ(w->size(), QSize(334, 112)) << "client size of the stored form";
    auto* b = w->findChild<QPushButton*>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), "Button1");
    EXPECT_EQ(b->geometry(), QRect(8, 6, 75, 25));
    b->click();
    EXPECT_GT(form.vxQueryPrev1->PageCount(), 1) << "the click ran the report";
    EXPECT_FALSE(w->grab().isNull());
    w->close();
  });
  form.Run();
  EXPECT_TRUE(acted);
  EXPECT_TRUE(handler_.Messages.empty());
}

TEST_F(DemoTest, AFailedQueryIsShownAsAMessageAndTheWindowStaysOpen) {
  TessivarUnit::TForm1 form(nullptr);
  form.Query1->SQL()->SetText(u"select CustNo from \"NoSuchTable.db\"");
  bool stillShown = false;
  QTimer::singleShot(0, [&] {
    QWidget* w = ShownForm();
    ASSERT_NE(w, nullptr);
    w->findChild<QPushButton*>()->click();
    stillShown = w->isVisible();
    w->close();
  });
  form.Run();
  EXPECT_TRUE(stillShown) << "the error ends only the click's operation";
  ASSERT_EQ(handler_.Messages.size(), 1u);
  EXPECT_NE(ToUtf8(handler_.Messages[0].Text).find("NoSuchTable"), std::string::npos)
      << ToUtf8(handler_.Messages[0].Text);
  EXPECT_EQ(handler_.Messages[0].Icon, TMsgIcon::Error);
}

// Drabbet and Munzel open their query as their window is created. Without the database the
// error is shown and the window still comes up; its button shows the error again, and the
// window stays until the user closes it.
struct TMissingDatabaseCase {
  const char* Name;
  std::function<std::unique_ptr<TMainForm>()> Make;
};
void PrintTo(const TMissingDatabaseCase& c, std::ostream* os) { *os << c.Name; }

class MissingDatabaseTest : public DemoTest, public ::testing::WithParamInterface<TMissingDatabaseCase> {};

TEST_P(MissingDatabaseTest, ErrorIsShownAndTheWindowStays) {
  TDatabaseAliases::CloseConnections();
  std::filesystem::remove(ToUtf8(TDatabaseAliases::DefaultDatabaseFile(u"DRABBET")));
  std::unique_ptr<TMainForm> form;
  ASSERT_NO_THROW(form = GetParam().Make()) << GetParam().Name << " ended with the error";
  ASSERT_EQ(handler_.Messages.size(), 1u) << "the error of the query is shown at start";
  EXPECT_NE(ToUtf8(handler_.Messages[0].Text).find("DRABBET"), std::string::npos)
      << ToUtf8(handler_.Messages[0].Text);
  EXPECT_EQ(handler_.Messages[0].Icon, TMsgIcon::Error);
  bool shown = false, stillShown = false;
  QTimer::singleShot(0, [&] {
    QWidget* w = ShownForm();
    ASSERT_NE(w, nullptr) << "Form1 is shown after the message";
    shown = true;
    w->findChild<QPushButton*>()->click();
    stillShown = w->isVisible();
    w->close();
  });
  form->Run();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(stillShown) << "the click's error ends only the click's operation";
  ASSERT_EQ(handler_.Messages.size(), 2u) << "the click shows the error again";
  EXPECT_NE(ToUtf8(handler_.Messages[1].Text).find("DRABBET"), std::string::npos)
      << ToUtf8(handler_.Messages[1].Text);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, MissingDatabaseTest,
    ::testing::Values(
        TMissingDatabaseCase{"Drabbet", [] { return std::unique_ptr<TMainForm>(new DrabbetUnit::TForm1(nullptr)); }},
        TMissingDatabaseCase{"Munzel", [] { return std::unique_ptr<TMainForm>(new MunzelUnit::TForm1(nullptr)); }}),
    [](const auto& info) { return std::string(info.param.Name); });
