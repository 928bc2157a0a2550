// Placing the page image: whole page, page width, zoom steps, navigation, keys, wheel, drag.
#include "WindowFixture.h"

using namespace vx;

namespace {

using ViewTest = WindowTest;

// The default box gives the page a height of 411. With R near 1.414 the width is 411 / R
// truncated, 290, so the left edge is (878 - 290) / 2 = 294. The frame starts one pixel up and
// left of the image and is one larger each way; the shadow sits two pixels right and down and is
// two larger.
TEST_F(ViewTest, WholePageOfAnA4PortraitPageIsCentredFifteenFromTheTop) {
  TScriptedPreviewWindow& w = ShowModeless();
  const double R = prev_->GetViewPaperRatio();
  ASSERT_NEAR(R, 297.0 / 210.0, 0.01);
  const int width = static_cast<int>(411 / R);
  EXPECT_EQ(w.ImageRect, (TWinRect{(878 - width) / 2, 15, width, 411}));
  EXPECT_EQ(w.FrameRect, (TWinRect{(878 - width) / 2 - 1, 14, width + 1, 412}));
  EXPECT_EQ(w.ShadowRect, (TWinRect{(878 - width) / 2 + 2, 17, width + 2, 413}));
  EXPECT_TRUE(w.Frame);
  EXPECT_TRUE(w.Shadow);
}

// In a 400 by 900 box the page takes the width less 15 on each side, 370. Its height, R * 370,
// about 523, is centred: (900 - 523) / 2 truncates to 188.
TEST_F(ViewTest, WholePageInATallBoxFillsTheWidth) {
  windows_.Setup = [](TScriptedPreviewWindow& w) {
    w.BoxW = 400;
    w.BoxH = 900;
  };
  TScriptedPreviewWindow& w = ShowModeless();
  const double R = prev_->GetViewPaperRatio();
  const int height = static_cast<int>(R * 370);
  EXPECT_EQ(w.ImageRect, (TWinRect{15, static_cast<int>((900 - height) / 2.0), 370, height}));
}

TEST_F(ViewTest, ZoomDownStepsByNinetyPercentTruncating) {
  // Page width in a box whose client width is 878 once its scroll bar shows: 848 wide.
  windows_.Setup = [](TScriptedPreviewWindow& w) { w.BoxW = 878 + w.ScrollBarWidth; };
  prev_->SetZoomType(ztPageWidth);
  TScriptedPreviewWindow& w = ShowModeless();
  ASSERT_EQ(w.ImageRect.Width, 848);
  const double R = prev_->GetViewPaperRatio();
  // Each step keeps 90 per cent of the width and drops the fraction: 848 * 0.9 = 763.2 gives 763,
  // then 686.7 gives 686 and 617.4 gives 617. The height follows as R times the new width.
  for (int expected : {763, 686, 617}) {
    w.Click(ZoomDownBtn);
    EXPECT_EQ(w.ImageRect.Width, expected);
    EXPECT_EQ(w.ImageRect.Height, static_cast<int>(R * expected));
  }
  // After a zoom step the zoom type is ztOther rather than page width.
  EXPECT_EQ(prev_->ZoomType(), ztOther);
}

TEST_F(ViewTest, ZoomDownAtOneHundredOrLessDisablesItselfAndKeepsTheImage) {
  TScriptedPreviewWindow& w = ShowModeless();
  int guard = 0;
  while (w.ImageRect.Width > 100 && ++guard < 100) w.Click(ZoomDownBtn);
  const TWinRect small = w.ImageRect;
  // Only the click that is refused switches the button off, not the step that reaches 100, so the
  // next click must leave the image as it was.
  ASSERT_TRUE(w.ButtonEnabled(ZoomDownBtn)) << "still enabled when the width first drops to 100";
  w.Click(ZoomDownBtn);
  EXPECT_FALSE(w.ButtonEnabled(ZoomDownBtn));
  EXPECT_EQ(w.ImageRect, small);
  EXPECT_TRUE(w.ButtonEnabled(ZoomUpBtn));
}

TEST_F(ViewTest, ZoomUpStopsAtTwiceTheScreenWidthOrThreeTimesItsHeight) {
  TScriptedPreviewWindow& w = ShowModeless();
  int guard = 0;
  TWinRect before;
  // Records the image before each click, so when the loop ends because the button switched off,
  // before holds the image that the refused click must leave unchanged.
  while (w.ButtonEnabled(ZoomUpBtn) && ++guard < 200) {
    before = w.ImageRect;
    w.Click(ZoomUpBtn);
  }
  ASSERT_LT(guard, 200) << "zoom up never stopped";
  EXPECT_EQ(w.ImageRect, before) << "the refused step must not change the image";
  EXPECT_TRUE(w.ImageRect.Width >= 2 * Screen::Width() || w.ImageRect.Height >= 3 * Screen::Height())
      << "stopped at " << w.ImageRect.Width << " x " << w.ImageRect.Height;
  EXPECT_TRUE(w.ButtonEnabled(ZoomDownBtn));
}

TEST_F(ViewTest, ResizeRepeatsWholePageButLeavesAFreeZoom) {
  TScriptedPreviewWindow& w = ShowModeless();
  // A 600 by 1000 box is taller than the page's shape, so whole page fits the width: 600 less 15
  // on each side is 570.
  w.ResizeBox(600, 1000);
  EXPECT_EQ(w.ImageRect.Left, 15) << "a tall box fits the page's width";
  EXPECT_EQ(w.ImageRect.Width, 570);
  w.Click(ZoomDownBtn);
  const TWinRect zoomed = w.ImageRect;
  // After a zoom step the zoom is free, so a later resize keeps the zoomed rectangle instead of
  // fitting the page again.
  w.ResizeBox(900, 500);
  EXPECT_EQ(w.ImageRect, zoomed);
}

TEST_F(ViewTest, ZoomAndResizeNeverComposeThePageAgain) {
  TScriptedPreviewWindow& w = ShowModeless();
  // PictureCount counts page compositions; the zoom buttons, page width and resizing are expected
  // to rescale the picture already composed.
  const int composed = w.PictureCount;
  w.Click(ZoomUpBtn);
  w.Click(ZoomDownBtn);
  w.Click(PageWidthBtn);
  w.ResizeBox(700, 700);
  EXPECT_EQ(w.PictureCount, composed);
}

// One navigation case: name becomes the test's suffix, startPage is displayed first, button is
// clicked and page is the page expected afterwards.
struct NavCase {
  const char* name;
  int startPage;
  int button;
  int page;
};

class NavigationTest : public WindowTest, public ::testing::WithParamInterface<NavCase> {};

TEST_P(NavigationTest, ButtonShowsItsPageAndResetsTheButtons) {
  const NavCase& c = GetParam();
  TScriptedPreviewWindow& w = ShowModeless(5);
  ASSERT_TRUE(prev_->Display(c.startPage));
  const int composed = w.PictureCount;
  w.Click(c.button);
  EXPECT_EQ(prev_->PageNumber(), c.page);
  EXPECT_EQ(w.PictureCount, composed + 1) << "one composition per page change";
  // With five pages, First and Prior are offered only above page 1, Next and Last only below page
  // 5.
  EXPECT_EQ(w.ButtonEnabled(FirstPageBtn), c.page > 1);
  EXPECT_EQ(w.ButtonEnabled(PriorPageBtn), c.page > 1);
  EXPECT_EQ(w.ButtonEnabled(NextPageBtn), c.page < 5);
  EXPECT_EQ(w.ButtonEnabled(LastPageBtn), c.page < 5);
}

INSTANTIATE_TEST_SUITE_P(Pages, NavigationTest,
                         ::testing::Values(NavCase{"next_from_1", 1, NextPageBtn, 2},
                                           NavCase{"prior_from_3", 3, PriorPageBtn, 2},
                                           NavCase{"last_from_2", 2, LastPageBtn, 5},
                                           NavCase{"first_from_4", 4, FirstPageBtn, 1}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ViewTest, KeysPageAndZoomLikeTheirButtons) {
  TScriptedPreviewWindow& w = ShowModeless(4);
  // On four pages, PageDown and PageUp step one page, End and Home jump to the ends, and PageDown
  // on the last page stays put.
  w.PressKey(TWinKey::PageDown);
  EXPECT_EQ(prev_->PageNumber(), 2);
  w.PressKey(TWinKey::End);
  EXPECT_EQ(prev_->PageNumber(), 4);
  w.PressKey(TWinKey::PageDown);
  EXPECT_EQ(prev_->PageNumber(), 4) << "no page after the last";
  w.PressKey(TWinKey::PageUp);
  EXPECT_EQ(prev_->PageNumber(), 3);
  w.PressKey(TWinKey::Home);
  EXPECT_EQ(prev_->PageNumber(), 1);
  const int width = w.ImageRect.Width;
  w.PressKey(TWinKey::Plus);
  // Plus divides the width by 0.9, so a width of 290 becomes 322; Minus then takes 90 per cent of
  // that, 289, which is below 322.
  EXPECT_EQ(w.ImageRect.Width, static_cast<int>(width * 100 / 90.0));
  w.PressKey(TWinKey::Minus);
  EXPECT_LT(w.ImageRect.Width, static_cast<int>(width * 100 / 90.0));
}

TEST_F(ViewTest, KeysDoNothingWhereTheButtonIsNotOffered) {
  // Clearing the next-page bit from the button options removes the button, and PageDown must then
  // leave the first page shown.
  prev_->SetBtnOptions(prev_->BtnOptions() & ~BtnBit(boNextPageBtn));
  TScriptedPreviewWindow& w = ShowModeless(3);
  w.PressKey(TWinKey::PageDown);
  EXPECT_EQ(prev_->PageNumber(), 1);
}

TEST_F(ViewTest, WheelScrollsAFifthOfItsDeltaAndZoomsWithCtrl) {
  TScriptedPreviewWindow& w = ShowModeless();
  w.VertPos = 100;
  // A notch is a delta of 120 and a fifth of it is 24; a negative delta scrolls down, raising
  // VertPos from 100 to 124.
  w.TurnWheel(-120);
  EXPECT_EQ(w.VertPos, 124) << "one notch down scrolls 24 pixels";
  w.TurnWheel(120);
  EXPECT_EQ(w.VertPos, 100);
  const int width = w.ImageRect.Width;
  // The second argument holds Ctrl, turning the notch into a zoom step that leaves VertPos where
  // it was.
  w.TurnWheel(120, true);
  EXPECT_GT(w.ImageRect.Width, width);
  EXPECT_EQ(w.VertPos, 100) << "a zoom does not scroll";
}

TEST_F(ViewTest, NavigationWhileTheImageIsHiddenKeepsTheButtonsUsable) {
  TScriptedPreviewWindow& w = ShowModeless(3);
  // With the image hidden, page changes still update the buttons and the status panel, whose text
  // starts " Page  3/3" on the last of three pages.
  prev_->SetImageVisible(false);
  w.Click(NextPageBtn);
  EXPECT_EQ(prev_->PageNumber(), 2);
  EXPECT_TRUE(w.ButtonEnabled(NextPageBtn));
  EXPECT_TRUE(w.ButtonEnabled(PriorPageBtn));
  w.Click(NextPageBtn);
  EXPECT_EQ(prev_->PageNumber(), 3);
  EXPECT_EQ(w.PanelText(0).substr(0, 10), u" Page  3/3");
}

TEST_F(ViewTest, DraggingMovesImageFrameAndShadowTogether) {
  TScriptedPreviewWindow& w = ShowModeless();
  const TWinRect img = w.ImageRect, frame = w.FrameRect, shadow = w.ShadowRect;
  w.MouseDown(TWinMouseButton::Left, 10, 10);
  ASSERT_TRUE(Form().Dragging());
  w.DragTo(30, 25);
  w.Drop(31, 26);
  EXPECT_FALSE(Form().Dragging());
  EXPECT_FALSE(w.Dragging);
  auto moved = [](TWinRect r, int dx, int dy) {
    return TWinRect{r.Left + dx, r.Top + dy, r.Width, r.Height};
  };
  // 41 is (30 - 10) + (31 - 10) and 31 is (25 - 10) + (26 - 10): the test expects both the drag
  // and the drop to move the image by their distance from the press at 10,10.
  EXPECT_EQ(w.ImageRect, moved(img, 41, 31));
  EXPECT_EQ(w.FrameRect, moved(frame, 41, 31));
  EXPECT_EQ(w.ShadowRect, moved(shadow, 41, 31));
}

TEST_F(ViewTest, DraggingIsOffWhenImageDragOrImageVisibleIsOff) {
  TScriptedPreviewWindow& w = ShowModeless();
  // Dragging starts only when both ImageDrag and ImageVisible are on; each is switched off in
  // turn.
  prev_->SetImageDrag(false);
  w.MouseDown(TWinMouseButton::Left, 10, 10);
  EXPECT_FALSE(Form().Dragging());
  prev_->SetImageDrag(true);
  prev_->SetImageVisible(false);
  w.MouseDown(TWinMouseButton::Left, 10, 10);
  EXPECT_FALSE(Form().Dragging());
}

TEST_F(ViewTest, RightClickOpensTheMenuWithScreenCopiesOnlyWhenAPrinterExists) {
  TScriptedPreviewWindow& w = ShowModeless();
  // The fixture added the printer Office, so both copy items in the popup are expected enabled.
  w.MouseDown(TWinMouseButton::Right, 5, 5);
  EXPECT_EQ(w.PopupCount, 1);
  EXPECT_TRUE(w.PopupItemEnabled(DispCopyItem));
  EXPECT_TRUE(w.PopupItemEnabled(HardCopyItem));
  EXPECT_EQ(w.PopupItems.at(CancelItem).Desc.Caption, u"キャンセル");
}

}  // namespace
