// The preview flow: modal and modeless shows, the window the engine makes or finds, the
// re-entry guard, Display, Close and ImageVisible.
#include "WindowFixture.h"

using namespace vx;

namespace {

using FlowTest = WindowTest;

// OnModal runs while the window is shown modally. It captures what the engine reports only during
// the show: the form name, the showing flag and the drawn picture.
TEST_F(FlowTest, ModalPreviewDrawsShowsAndFreesTheWindowItMade) {
  int destroyed = 0;
  String nameDuringShow;
  prev_->OnFormDestroy = [&](TObject*) { ++destroyed; };
  windows_.Setup = [&](TScriptedPreviewWindow& w) {
    w.OnModal = [&](TScriptedPreviewWindow& shown) {
      nameDuringShow = prev_->FormName();
      EXPECT_TRUE(prev_->IsPrevFormShow());
      EXPECT_EQ(shown.ModalCount, 1);
      EXPECT_TRUE(shown.HasPicture());
    };
  };
  prev_->ShowPreview();
  EXPECT_EQ(prev_->Runs, 1);
  EXPECT_EQ(nameDuringShow, u"vxPrevForm__vxQueryPrev1");
  EXPECT_EQ(prev_->Form(), nullptr);
  EXPECT_EQ(prev_->FormName(), u"");
  EXPECT_FALSE(prev_->IsPrevFormShow());
  EXPECT_EQ(destroyed, 1) << "the window the engine made is freed when it closes";
  // After the close the engine holds only its printer settings component; the freed window is gone
  // from its components.
  EXPECT_EQ(prev_->ComponentCount(), 1) << "only the default printer settings remain";
  prev_->ShowPreview();
  EXPECT_EQ(windows_.Made(), 2) << "the next preview makes a new window";
  EXPECT_TRUE(prev_->DisplayGuard());
}

// The engine makes its window with the installed factory; with none installed it takes the
// window unit's own again.
TEST_F(FlowTest, EngineMakesItsWindowWithTheInstalledFactory) {
  // The factory is a plain function and cannot capture, so the count is static and reset at the
  // start of each run.
  static int made = 0;  // a factory is a plain function
  made = 0;
  SetPreviewFormFactory([](TCustomvxPrev& engine) -> TForm* {
    ++made;
    return NewComponent<TvxPrevForm>(&engine);
  });
  // Puts the default factory back even when an assertion ends the test early.
  TScopeExit uninstall([]() noexcept { SetPreviewFormFactory(nullptr); });
  TScriptedPreviewWindow& first = ShowModeless();
  EXPECT_EQ(made, 1) << "the installed factory made the window of the first preview";
  EXPECT_TRUE(first.Visible());
  EXPECT_TRUE(first.HasPicture());
  prev_->Close();
  // The closed window is freed only when pending messages run, so the next show makes a new
  // window.
  Application::ProcessMessages();  // the closed window is freed
  SetPreviewFormFactory(nullptr);
  TScriptedPreviewWindow& second = ShowModeless();
  EXPECT_EQ(made, 1) << "without an installed factory the engine did not call the old one";
  EXPECT_NE(dynamic_cast<TvxPrevForm*>(prev_->Form()), nullptr)
      << "the window unit's own factory made a preview window";
  EXPECT_TRUE(second.HasPicture());
  EXPECT_NE(PreviewFormFactory(), nullptr);
}

TEST_F(FlowTest, FailedRunPropagatesAndTheNextPreviewWorks) {
  // DrawReport throws on its first call only. The same engine's next preview then shows that a
  // failed run leaves no window, name or showing flag behind.
  struct TFailingOnce : TPagesReport {
    using TPagesReport::TPagesReport;
    bool failed = false;
    bool DrawReport() override {
      if (!failed) {
        failed = true;
        throw EConvertError("dataset cannot be opened");
      }
      return TPagesReport::DrawReport();
    }
  };
  // Owned by nothing, so the test deletes it itself at the end.
  auto* failing = NewComponent<TFailingOnce>(nullptr);
  failing->SetName(u"Failing");
  EXPECT_THROW(failing->ShowPreview(), EConvertError);
  EXPECT_FALSE(failing->IsPrevFormShow());
  EXPECT_EQ(failing->Form(), nullptr);
  EXPECT_EQ(failing->FormName(), u"");
  int shown = 0;
  windows_.Setup = [&](TScriptedPreviewWindow& w) {
    w.OnModal = [&](TScriptedPreviewWindow& s) { shown += s.HasPicture(); };
  };
  failing->ShowPreview();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(handler_.Messages.empty());
  delete failing;
}

TEST_F(FlowTest, SecondShowPreviewFromTheShowingWindowReportsAndChangesNothing) {
  windows_.Setup = [&](TScriptedPreviewWindow& w) {
    // ShowPreview from inside the modal window is refused with a warning and changes nothing: the
    // page stays at 2, the window stays, and the report does not run again.
    w.OnModal = [&](TScriptedPreviewWindow& shown) {
      shown.Click(NextPageBtn);
      prev_->ShowPreview();
      EXPECT_EQ(prev_->PageNumber(), 2);
      EXPECT_TRUE(shown.Visible());
    };
  };
  prev_->ShowPreview();
  ASSERT_EQ(handler_.Messages.size(), 1u);
  EXPECT_EQ(handler_.Messages[0].Text,
            u"表示中のフォームをモーダル表示で開くことはできません(矛盾)．　　");
  EXPECT_EQ(handler_.Messages[0].Caption, u"印刷プレビュー制御コンポーネント");
  EXPECT_EQ(handler_.Messages[0].Icon, TMsgIcon::Warning);
  EXPECT_EQ(prev_->Runs, 1);
  EXPECT_EQ(windows_.Made(), 1);
}

TEST_F(FlowTest, DisplayAcceptsOnlyPagesOfTheRunInAVisibleWindow) {
  // Display returns false, and composes nothing, when no window is shown or the page is outside
  // 1..3. A successful call composes exactly one more picture.
  EXPECT_FALSE(prev_->Display(1)) << "no window yet";
  TScriptedPreviewWindow& w = ShowModeless(3);
  const int composed = w.PictureCount;
  EXPECT_FALSE(prev_->Display(0));
  EXPECT_FALSE(prev_->Display(4));
  EXPECT_EQ(prev_->PageNumber(), 1);
  EXPECT_EQ(w.PictureCount, composed);
  EXPECT_TRUE(prev_->Display(3));
  EXPECT_EQ(prev_->PageNumber(), 3);
  EXPECT_EQ(w.PictureCount, composed + 1);
  prev_->Close();
  EXPECT_FALSE(prev_->Display(2)) << "the window is closed";
  EXPECT_EQ(prev_->PageNumber(), 3);
}

TEST_F(FlowTest, DisplayWorksFromTheModalWindowsOwnEvents) {
  bool shown = false;
  // Display works from OnFormShow, before the modal loop, so the first view is page 2. Hiding and
  // showing the image from the modal window leaves it visible.
  prev_->OnFormShow = [&](TObject*) { shown = prev_->Display(2); };
  windows_.Setup = [&](TScriptedPreviewWindow& w) {
    w.OnModal = [&](TScriptedPreviewWindow& s) {
      EXPECT_EQ(s.PanelText(0).substr(0, 10), u" Page  2/3");
      prev_->SetImageVisible(false);
      prev_->SetImageVisible(true);
      EXPECT_TRUE(s.ImageVisible());
    };
  };
  prev_->ShowPreview();
  EXPECT_TRUE(shown);
}

// The window's showing handling raises OnFormShow first and then shows the first page, so
// what OnFormShow sets holds for that page.
TEST_F(FlowTest, OnFormShowComesBeforeTheFirstViewAndItsZoomHolds) {
  std::vector<std::string> events;
  bool visibleAtShow = false;
  // OnFormShow runs with the window already visible, and its page-width zoom is what the first
  // view uses.
  prev_->OnFormShow = [&](TObject*) {
    events.push_back("FormShow");
    visibleAtShow = Form().Visible();
    prev_->SetZoomType(ztPageWidth);
  };
  prev_->OnAfterView = [&](TObject*, Integer) { events.push_back("AfterView"); };
  TScriptedPreviewWindow& w = ShowModeless();
  EXPECT_EQ(events, (std::vector<std::string>{"FormShow", "AfterView"}));
  EXPECT_TRUE(visibleAtShow);
  // At page width the image is the box's client width less 30. The page is then taller than the
  // box, so scroll bars appear.
  EXPECT_EQ(w.ImageRect.Width, w.BoxClientWidth() - 30) << "the first view is page width";
  EXPECT_TRUE(w.ScrollBars);
}

TEST_F(FlowTest, WindowClosedByOnFormShowShowsNoPage) {
  // pictures starts at -1, so a 0 shows that OnFormDestroy ran and that no page was composed.
  int views = 0, pictures = -1;
  prev_->OnFormShow = [&](TObject*) { prev_->Close(); };
  prev_->OnAfterView = [&](TObject*, Integer) { ++views; };
  prev_->OnFormDestroy = [&](TObject*) { pictures = windows_.Last()->PictureCount; };
  prev_->ShowPreview();
  EXPECT_EQ(pictures, 0) << "no page composed for a closed window";
  EXPECT_EQ(views, 0);
  EXPECT_FALSE(prev_->IsPrevFormShow());
  EXPECT_EQ(prev_->Form(), nullptr);
}

TEST_F(FlowTest, ModelessWindowClosedByOnFormShowLeavesThePreviewFree) {
  prev_->OnFormShow = [&](TObject*) { prev_->Close(); };
  // The modeless show closed in OnFormShow must release the showing flag, or the next ShowPreview
  // would be refused as re-entry.
  prev_->ShowPreviewModeless();
  EXPECT_FALSE(prev_->IsPrevFormShow()) << "a window closed while showing is not showing";
  prev_->OnFormShow = nullptr;
  prev_->ShowPreview();
  ASSERT_TRUE(handler_.Messages.empty())
      << "the next preview was refused: " << vx::ToUtf8(handler_.Messages.front().Text);
  EXPECT_EQ(prev_->Runs, 2);
}

TEST_F(FlowTest, WindowClosedByTheFirstOnAfterViewRaisedOnFormShowWhileItShowed) {
  std::vector<std::string> events;
  // The window is still visible when OnFormShow runs. Closing in the first OnAfterView stops any
  // further view, so only one AfterView is recorded.
  prev_->OnFormShow = [&](TObject* w) {
    events.push_back(dynamic_cast<TvxPrevForm*>(w)->Visible() ? "FormShow" : "FormShow(closed)");
  };
  prev_->OnAfterView = [&](TObject*, Integer) {
    events.push_back("AfterView");
    prev_->Close();
  };
  prev_->ShowPreview();
  EXPECT_EQ(events, (std::vector<std::string>{"FormShow", "AfterView"}));
}

TEST_F(FlowTest, ModelessPreviewWhileShowingBringsTheWindowUpWithoutDrawing) {
  TScriptedPreviewWindow& w = ShowModeless();
  ASSERT_TRUE(w.Visible());
  // A second modeless show while the window is up only brings it to the front: no new run and no
  // new window.
  prev_->ShowPreviewModeless();
  EXPECT_EQ(prev_->Runs, 1);
  EXPECT_EQ(w.BringToFrontCount, 1);
  EXPECT_EQ(windows_.Made(), 1);
}

TEST_F(FlowTest, PrintWhileThePagesAreOnScreenDoesNotDrawThemAgain) {
  TScriptedPreviewWindow& w = ShowModeless();
  ASSERT_TRUE(w.Visible());
  // The pages on screen are printed as they are; the report is not run again.
  prev_->Print();
  EXPECT_EQ(prev_->Runs, 1);
  EXPECT_EQ(backend_->Jobs.size(), 1u);
}

TEST_F(FlowTest, CloseFreesAModelessWindowOnceItsEventIsHandled) {
  int destroyed = 0;
  prev_->OnFormDestroy = [&](TObject*) { ++destroyed; };
  ShowModeless();
  // Close hides the window and clears the engine's form at once, but the window is destroyed only
  // when pending messages run.
  prev_->Close();
  EXPECT_EQ(prev_->Form(), nullptr);
  EXPECT_FALSE(prev_->IsPrevFormShow());
  Application::ProcessMessages();
  EXPECT_EQ(destroyed, 1);
}

TEST_F(FlowTest, CloseQueryCanKeepTheWindowOpen) {
  // OnFormCloseQuery vetoes the user's close request. With the handler removed, the engine's Close
  // goes through.
  prev_->OnFormCloseQuery = [](TObject*, bool& CanClose) { CanClose = false; };
  TScriptedPreviewWindow& w = ShowModeless();
  w.RequestClose();
  EXPECT_TRUE(w.Visible());
  EXPECT_TRUE(prev_->IsPrevFormShow());
  prev_->OnFormCloseQuery = nullptr;
  prev_->Close();
  EXPECT_FALSE(prev_->IsPrevFormShow());
}

TEST_F(FlowTest, NamedWindowIsFoundIgnoringCaseAndSurvivesItsClose) {
  // A form owned by the application and named like FormName, compared ignoring case, is used
  // instead of a new one. It stays after the close, and freeing it clears the engine's Form.
  auto* named = NewComponent<TvxPrevForm>(&Application::Components());
  named->SetName(u"MyPreview");
  // The scripted window was made with the named form, before any show.
  TScriptedPreviewWindow* w = windows_.Last();
  prev_->SetFormName(u"myPREVIEW");
  prev_->ShowPreview();
  EXPECT_EQ(windows_.Made(), 1);
  EXPECT_EQ(w->ModalCount, 1);
  EXPECT_EQ(prev_->Form(), named);
  EXPECT_EQ(named->vxPrev(), prev_);
  delete named;
  EXPECT_EQ(prev_->Form(), nullptr) << "the engine forgets a window that is freed";
}

TEST_F(FlowTest, ImageVisibleHidesAndShowsImageFrameAndShadow) {
  TScriptedPreviewWindow& w = ShowModeless();
  const int composed = w.PictureCount;
  // Setting the current value composes nothing. Hiding takes frame and shadow with the image, and
  // showing again composes one picture.
  prev_->SetImageVisible(true);
  EXPECT_EQ(w.PictureCount, composed) << "setting the current value changes nothing";
  prev_->SetImageVisible(false);
  EXPECT_FALSE(w.ImageVisible());
  EXPECT_FALSE(w.FrameVisible());
  EXPECT_FALSE(w.ShadowVisible());
  prev_->SetImageVisible(true);
  EXPECT_TRUE(w.ImageVisible());
  EXPECT_TRUE(w.FrameVisible());
  EXPECT_TRUE(w.ShadowVisible());
  EXPECT_EQ(w.PictureCount, composed + 1);
}

TEST_F(FlowTest, AcrobatPrinterShowsNoWindowAndPrintsOnlyAfterARun) {
  // With the Acrobat printer, ShowPreview shows no window. Without pages it does nothing; after a
  // DrawReport it sends the pages as a print job.
  AddPrinter(u"Acrobat Distiller");
  prev_->vxSetPrinter()->SetPrinterName(u"Acrobat Distiller");
  ASSERT_TRUE(prev_->AcrobatOut());
  prev_->ShowPreview();
  EXPECT_EQ(windows_.Made(), 0);
  EXPECT_EQ(prev_->Runs, 0);
  EXPECT_TRUE(backend_->Jobs.empty());
  prev_->DrawReport();
  prev_->ShowPreview();
  EXPECT_EQ(windows_.Made(), 0);
  EXPECT_EQ(backend_->Jobs.size(), 1u);
  prev_->Close();  // nothing to close, nothing happens
}

TEST_F(FlowTest, DockingPutsTheWindowIntoFormParent) {
  int parent = 0;
  // FormParent is any pointer, and the window records it as the place it is docked in.
  prev_->SetFormParent(&parent);
  TScriptedPreviewWindow& w = ShowModeless();
  EXPECT_EQ(w.DockedIn, &parent);
}

}  // namespace
