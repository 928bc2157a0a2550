// Cancelling a list report's run: no pages are left, the dataset is back on its record and
// open or closed as before, and the preview shows no window.
#include "QueryPrevFixture.h"

#include "VXPREVFRM/VXPREVFRM.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/ScriptedPreviewWindow.h"

using namespace vx;

namespace {

class CancelTest : public QueryPrevTest {
 protected:
  CancelTest() {
    ds->AddColumn(u"No", ftInteger);
    ds->AddColumn(u"Name", ftString, 20);
    // 400 rows: eleven pages.
    for (int i = 1; i <= 400; ++i) ds->AppendRow({int64_t(i), u"N" + IntToStr(i)});
    report->SetDataSet(ds.get());
    AddColumn(u"No", 300);
    AddColumn(u"Name", 500);
    report->OnProgress = [this](TObject*, const TvxPrevProgress& p, bool& cancel) {
      if (p.Work == pwRecording) recorded_ = p.Done;
      if (cancelAt_ > 0 && p.Done == cancelAt_ && !p.Finished) cancel = true;
    };
  }
  Integer cancelAt_ = 3;
  Integer recorded_ = 0;
};

}  // namespace

TEST_F(CancelTest, ACancelledRunLeavesNoPagesAndTheDatasetOnItsRecord) {
  ds->Open();
  for (int i = 1; i < 123; ++i) ds->Next();
  ASSERT_EQ(ds->RecNo(), 123);
  EXPECT_THROW(report->DrawReport(), EAbort);
  EXPECT_EQ(recorded_, 3) << "the run stopped after page 3 of 10";
  EXPECT_TRUE(report->Cancelled());
  EXPECT_EQ(report->PageCount(), 0);
  EXPECT_TRUE(report->Pages().empty());
  ASSERT_TRUE(ds->Active());
  EXPECT_EQ(ds->RecNo(), 123) << "back on the record it was on";
  EXPECT_EQ(ds->FieldByName(u"No")->AsInteger(), 123);

  // Closed before the run, closed after it; and the report takes a new run at once.
  ds->Close();
  EXPECT_THROW(report->DrawReport(), EAbort);
  EXPECT_FALSE(ds->Active());
  cancelAt_ = 0;
  EXPECT_TRUE(report->DrawReport());
  EXPECT_EQ(report->PageCount(), 11) << "400 rows, 39 under each page's title row";
  EXPECT_FALSE(report->Cancelled());
}

TEST_F(CancelTest, ACancelledPreviewShowsNoWindowAndRaisesNothing) {
  TScriptedWindowScope windows;
  EXPECT_NO_THROW(report->Preview());
  EXPECT_TRUE(report->Cancelled());
  EXPECT_EQ(windows.Made(), 1) << "the window was made for the run";
  EXPECT_EQ(report->Form(), nullptr) << "and freed with it: there is nothing to show";
  EXPECT_FALSE(report->IsPrevFormShow());
  EXPECT_TRUE(handler_.Messages.empty());

  cancelAt_ = 0;
  int shown = 0;
  windows.Setup = [&](TScriptedPreviewWindow& w) {
    w.OnModal = [&](TScriptedPreviewWindow&) { ++shown; };
  };
  report->Preview();
  EXPECT_EQ(shown, 1) << "the next preview shows";
}
