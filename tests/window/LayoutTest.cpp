// The window's tool bar, status bar and the form settings it takes from the engine.
#include "WindowFixture.h"

using namespace vx;

namespace {

using LayoutTest = WindowTest;

TEST_F(LayoutTest, OnePageReportOffersNoNavigationButZoomAndPrint) {
  // With one page every navigation button is disabled; print, zoom and close stay enabled.
  TScriptedPreviewWindow& w = ShowModeless(1);
  for (int b : {FirstPageBtn, PriorPageBtn, NextPageBtn, LastPageBtn})
    EXPECT_FALSE(w.ButtonEnabled(b)) << "button " << b << " enabled on a one-page report";
  for (int b : {PrintBtn, ZoomDownBtn, ZoomUpBtn, PageWholeBtn, PageWidthBtn, CloseBtn})
    EXPECT_TRUE(w.ButtonEnabled(b)) << "button " << b << " disabled after the first display";
}

TEST_F(LayoutTest, DefaultOptionsPackTenButtonsFromXFive) {
  TScriptedPreviewWindow& w = ShowModeless();
  const std::vector<int> shown = {PrintBtn,    FirstPageBtn, PriorPageBtn, NextPageBtn,
                                  LastPageBtn, ZoomDownBtn,  ZoomUpBtn,    PageWholeBtn,
                                  PageWidthBtn, CloseBtn};
  // Buttons are packed from x = 5, each one its design width plus one pixel right of the last,
  // with the three optional buttons hidden and taking no place; the sum puts CloseBtn at 510.
  int x = 5;
  for (int b : shown) {
    EXPECT_TRUE(w.ButtonVisible(b)) << "button " << b;
    EXPECT_EQ(w.ButtonLeft(b), x) << "left edge of button " << b;
    x += kButtonDesign[b].Width + 1;
  }
  for (int b : {PrinterSetBtn, HelpBtn, InfoBtn}) EXPECT_FALSE(w.ButtonVisible(b)) << b;
  EXPECT_EQ(w.ButtonLeft(CloseBtn), 510);
}

TEST_F(LayoutTest, PrinterSetupStaysHiddenForAContinuousRunEvenOnTheFirstPreview) {
  // The printer setup option is set, yet the button stays hidden for this engine's continuous run,
  // so FirstPageBtn follows PrintBtn's width of 80 directly.
  prev_->SetBtnOptions(prev_->BtnOptions() | BtnBit(boPrinterSetBtn));
  TScriptedPreviewWindow& w = ShowModeless();
  EXPECT_FALSE(w.ButtonVisible(PrinterSetBtn));
  EXPECT_EQ(w.ButtonLeft(FirstPageBtn), 5 + 80 + 1) << "the hidden button takes no place";
}

TEST_F(LayoutTest, ThemedButtonsAreLaidOutOnceWithFinalWidthsAndKeepThemOnReuse) {
  // Themed buttons are 3 pixels wider than their design. Two shows of the same reused named window
  // must give the same packed lefts.
  windows_.Setup = [](TScriptedPreviewWindow& w) { w.Themes = true; };
  auto* named = NewComponent<TvxPrevForm>(&Application::Components());
  named->SetName(u"ReusedPreview");
  prev_->SetFormName(u"ReusedPreview");
  TScriptedPreviewWindow& w = *windows_.Last();
  std::vector<int> firstLefts;
  for (int pass = 0; pass < 2; ++pass) {
    prev_->ShowPreviewModeless();
    std::vector<int> lefts;
    int previousRight = -1;
    for (int b = 0; b < kButtonCount; ++b) {
      if (!w.ButtonVisible(b)) continue;
      EXPECT_EQ(w.ButtonWidth(b), kButtonDesign[b].Width + 3) << "pass " << pass << " button " << b;
      // previousRight starts at -1, so the first visible button must sit at -1 + 1 + 5 = 5 and
      // each later one a pixel past the last right edge.
      EXPECT_EQ(w.ButtonLeft(b), previousRight + 1 + (previousRight < 0 ? 5 : 0))
          << "pass " << pass << " button " << b << " overlaps or leaves a gap";
      previousRight = w.ButtonLeft(b) + w.ButtonWidth(b);
      lefts.push_back(w.ButtonLeft(b));
    }
    if (pass == 0) firstLefts = lefts;
    else EXPECT_EQ(lefts, firstLefts) << "the reused window's bar changed";
    prev_->Close();
  }
  delete named;
}

TEST_F(LayoutTest, StatusPanelShowsPageCountAndPaperName) {
  TScriptedPreviewWindow& w = ShowModeless(3);
  // The panel appends the printer's paper name after the page count.
  ASSERT_EQ(prev_->vxSetPrinter()->PaperName(), u"A4");
  EXPECT_EQ(w.PanelText(0), u" Page  1/3  A4");
  w.Click(NextPageBtn);
  EXPECT_EQ(w.PanelText(0), u" Page  2/3  A4");
}

TEST_F(LayoutTest, StatusBarTextGoesToTheSecondPanel) {
  prev_->SetStatusBarText(u"社外秘");
  TScriptedPreviewWindow& w = ShowModeless();
  EXPECT_EQ(w.PanelText(1), u"社外秘");
}

TEST_F(LayoutTest, EmptyTitleBecomesPrintPreviewAndIsStoredInTheEngine) {
  // An empty title is replaced by the default caption, and the replacement is written back into
  // the engine.
  prev_->SetTitle(u"");
  TScriptedPreviewWindow& w = ShowModeless();
  EXPECT_EQ(prev_->Title(), u"印刷プレビュー");
  EXPECT_EQ(w.Caption(), u"印刷プレビュー");
}

TEST_F(LayoutTest, WithoutStatusAndIconBarsOnlyThePageAreaRemains) {
  prev_->SetFormStatusBar(false);
  prev_->SetFormIconBar(false);
  TScriptedPreviewWindow& w = ShowModeless();
  EXPECT_FALSE(w.StatusBarVisible());
  EXPECT_FALSE(w.ToolBarVisible());
}

struct WindowStateCase {
  const char* name;
  TvxPrevFormWindowState state;
  // What the form shows: bounds from the monitor (work area or whole) or the engine's own.
  enum { Own, Work, Whole } bounds;
  TWinShowState show;
  TWinBorder border;
};

class WindowStateTest : public WindowTest, public ::testing::WithParamInterface<WindowStateCase> {};

TEST_P(WindowStateTest, StateShapesTheWindow) {
  const WindowStateCase& c = GetParam();
  prev_->SetFormWindowState(c.state);
  // The engine's own bounds are 40, 30, 700 by 500; only normal, maximized and minimized keep
  // them.
  prev_->SetFormLeft(40);
  prev_->SetFormTop(30);
  prev_->SetFormWidth(700);
  prev_->SetFormHeight(500);
  TScriptedPreviewWindow& w = ShowModeless();
  // By default the monitor is the active window's.
  const TWinRect expected = c.bounds == WindowStateCase::Work    ? w.SecondWork
                            : c.bounds == WindowStateCase::Whole ? w.Second
                                                                 : TWinRect{40, 30, 700, 500};
  EXPECT_EQ(w.Rect, expected);
  EXPECT_EQ(w.State, c.show);
  EXPECT_EQ(w.Border, c.border);
}

INSTANTIATE_TEST_SUITE_P(
    FormSettings, WindowStateTest,
    ::testing::Values(
        WindowStateCase{"normal_keeps_own_bounds", fwNormal, WindowStateCase::Own,
                        TWinShowState::Normal, TWinBorder::Sizeable},
        WindowStateCase{"maximized", fwMaximized, WindowStateCase::Own, TWinShowState::Maximized,
                        TWinBorder::Sizeable},
        WindowStateCase{"minimized", fwMinimized, WindowStateCase::Own, TWinShowState::Minimized,
                        TWinBorder::Sizeable},
        WindowStateCase{"work_area_fills_the_monitor_work_area", fwWorkArea,
                        WindowStateCase::Work, TWinShowState::Normal, TWinBorder::Sizeable},
        WindowStateCase{"full_screen_covers_the_monitor_with_a_single_border", fwFullScreen,
                        WindowStateCase::Whole, TWinShowState::Normal, TWinBorder::Single}),
    [](const ::testing::TestParamInfo<WindowStateCase>& i) { return std::string(i.param.name); });

struct MonitorCase {
  const char* name;
  TWinMonitor monitor;
  TvxPrevFormWindowState state;
  // Names the window member that holds the rectangle expected for this monitor and state.
  TWinRect TScriptedPreviewWindow::*expected;
};

class MonitorTest : public WindowTest, public ::testing::WithParamInterface<MonitorCase> {};

TEST_P(MonitorTest, DefaultMonitorChoosesTheRectangle) {
  const MonitorCase& c = GetParam();
  // DefaultMonitor is set on a named form so that the engine reuses it and its monitor choice
  // holds.
  auto* named = NewComponent<TvxPrevForm>(&Application::Components());
  named->SetName(u"MonitorPreview");
  named->DefaultMonitor = c.monitor;
  prev_->SetFormName(u"MonitorPreview");
  prev_->SetFormWindowState(c.state);
  prev_->ShowPreviewModeless();
  EXPECT_EQ(windows_.Last()->Rect, windows_.Last()->*c.expected);
  delete named;
}

INSTANTIATE_TEST_SUITE_P(
    FormSettings, MonitorTest,
    ::testing::Values(
        MonitorCase{"primary_full_screen", TWinMonitor::Primary, fwFullScreen,
                    &TScriptedPreviewWindow::Primary},
        MonitorCase{"primary_work_area", TWinMonitor::Primary, fwWorkArea,
                    &TScriptedPreviewWindow::PrimaryWork},
        MonitorCase{"desktop_full_screen_spans_all_monitors", TWinMonitor::Desktop, fwFullScreen,
                    &TScriptedPreviewWindow::Desktop},
        MonitorCase{"desktop_work_area_is_the_active_monitors", TWinMonitor::Desktop, fwWorkArea,
                    &TScriptedPreviewWindow::SecondWork},
        MonitorCase{"main_form_full_screen", TWinMonitor::MainForm, fwFullScreen,
                    &TScriptedPreviewWindow::Second}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(WindowTest, ResizeBelowTheMinimumIsRaisedAndALockedSizeLosesItsGrip) {
  TScriptedPreviewWindow& w = ShowModeless();
  // CanResize raises a width below 350 to 350 and leaves an acceptable height as it is. Once
  // FormCanResize is off, every resize is refused and the size grip goes.
  int nw = 200, nh = 900;
  ASSERT_TRUE(w.Events.CanResize(nw, nh));
  EXPECT_EQ(nw, 350);
  EXPECT_EQ(nh, 900);
  EXPECT_TRUE(w.SizeGrip());
  prev_->SetFormCanResize(false);
  nw = 600, nh = 600;
  EXPECT_FALSE(w.Events.CanResize(nw, nh));
  EXPECT_FALSE(w.SizeGrip());
}

TEST_F(WindowTest, MoveLockSwallowsOnlyTheMoveCommand) {
  TScriptedPreviewWindow& w = ShowModeless();
  // SysCommand returns true when it swallows the command. With moving locked, kScMove is swallowed
  // even with low bits set, while any other command passes.
  EXPECT_FALSE(w.Events.SysCommand(kScMove)) << "moving is allowed by default";
  prev_->SetFormCanMove(false);
  EXPECT_TRUE(w.Events.SysCommand(kScMove));
  EXPECT_TRUE(w.Events.SysCommand(kScMove | 0x2)) << "the move by the title bar (low bits set)";
  EXPECT_FALSE(w.Events.SysCommand(0xF020)) << "minimise is not a move";
}

}  // namespace
