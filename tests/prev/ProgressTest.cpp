// Progress events of runs and prints, and cancelling them: a cancelled run leaves no pages, a
// cancelled print hands nothing to the printer.
#include "PrevFixture.h"
#include "platform/core/Exceptions.h"

using namespace vx;

namespace {

// Engine whose report draws PageTotal pages, each showing its own page number. If anything throws
// mid-run, such as the EAbort of a cancel, it calls EndReport before rethrowing, so the run is
// always closed and Working() is false afterwards.
class TNumberedPages : public TCustomvxPrev {
 public:
  using TCustomvxPrev::TCustomvxPrev;
  int PageTotal = 3;
  // A visible window keeps Print from running the report again.
  bool WindowShown = false;
  bool WindowVisible() const override { return WindowShown; }
  bool DrawReport() override {
    BeginReport();
    try {
      for (int p = 1; p <= PageTotal; ++p) {
        // BeginReport has already opened page one, so a new page starts only from the second.
        if (p > 1) NewPage();
        TextOut(200, 200, IntToStr(p));
      }
    } catch (...) {
      EndReport();
      throw;
    }
    EndReport();
    return true;
  }
};

// A copy of the progress fields, so a whole sequence of events can be compared with the defaulted
// operator==, which compares every member.
struct TEvent {
  TvxPrevWork Work;
  Integer Page, Done, Total;
  bool Finished;
  bool operator==(const TEvent&) const = default;
};
// Lets gtest print a mismatched event as readable text instead of bytes.
std::ostream& operator<<(std::ostream& os, const TEvent& e) {
  return os << (e.Work == pwRecording ? "recording" : "printing") << " page " << e.Page
            << " done " << e.Done << "/" << e.Total << (e.Finished ? " finished" : "");
}

class ProgressTest : public PrevTest {
 protected:
  // printer_ is declared before engine_, so the test printer exists before the engine is built.
  ProgressTest() : printer_(AddExactPrinter(u"TEST LASER")) {
    // Records every event and checks that it comes from this engine. It cancels only on the event
    // whose Done equals cancelAt_ and that is not the finishing one; a cancelAt_ of zero never
    // cancels.
    engine_.OnProgress = [this](TObject* sender, const TvxPrevProgress& p, bool& cancel) {
      EXPECT_EQ(sender, &engine_);
      events_.push_back({p.Work, p.Page, p.Done, p.Total, p.Finished});
      if (cancelAt_ && p.Done == cancelAt_ && !p.Finished) cancel = true;
    };
  }
  TMemoryPrinter& printer_;
  TNumberedPages engine_{nullptr};
  std::vector<TEvent> events_;
  Integer cancelAt_ = 0;
};

}  // namespace

// Total stays 0 until the final event, because the page count is known only at the end. The first
// event (page 0, done 0) marks the start, and the last carries Finished with the count, 3.
TEST_F(ProgressTest, ARunReportsEveryPageThenItsCount) {
  engine_.DrawReport();
  const std::vector<TEvent> want = {{pwRecording, 0, 0, 0, false},
                                    {pwRecording, 1, 1, 0, false},
                                    {pwRecording, 2, 2, 0, false},
                                    {pwRecording, 3, 3, 3, true}};
  EXPECT_EQ(events_, want);
  EXPECT_FALSE(engine_.Working());
  EXPECT_FALSE(engine_.Cancelled());
}

// For pages 2 to 4 of 5, Total is the size of the range (3) from the start. Page is the report
// page, while Done counts 1 to 3.
TEST_F(ProgressTest, APrintReportsEveryPageOfItsRange) {
  engine_.PageTotal = 5;
  engine_.DrawReport();
  engine_.WindowShown = true;
  events_.clear();
  engine_.SetPrintFromPage(2);
  engine_.SetPrintToPage(4);
  bool workingDuring = false;
  // Records whether Working() reads true while a page is being printed.
  engine_.OnPrint = [&](TObject*, Integer) { workingDuring = engine_.Working(); };
  engine_.Print();
  const std::vector<TEvent> want = {{pwPrinting, 0, 0, 3, false},
                                    {pwPrinting, 2, 1, 3, false},
                                    {pwPrinting, 3, 2, 3, false},
                                    {pwPrinting, 4, 3, 3, true}};
  EXPECT_EQ(events_, want);
  EXPECT_TRUE(workingDuring);
  EXPECT_FALSE(engine_.Working());
  EXPECT_EQ(backend_->Jobs.size(), 1u);

  // Without a window, Print runs the report first: its events come before the print's.
  engine_.WindowShown = false;
  events_.clear();
  engine_.Print();
  // A 5-page run gives a start event plus five page events, 6 in all, and so does the print. Index
  // 5 is therefore the run's finishing event and index 6 the print's start.
  ASSERT_EQ(events_.size(), 6u + 6u);
  EXPECT_EQ(events_[5], (TEvent{pwRecording, 5, 5, 5, true}));
  EXPECT_EQ(events_[6], (TEvent{pwPrinting, 0, 0, 5, false}));
  EXPECT_EQ(events_.back(), (TEvent{pwPrinting, 5, 5, 5, true}));
}

// The handler cancels on the page-3 event, yet OnPrint has already received page 3. A finishing
// event still follows, at page 3.
TEST_F(ProgressTest, CancelAtPageThreeOfTenSendsNothingToThePrinter) {
  engine_.PageTotal = 10;
  engine_.DrawReport();
  engine_.WindowShown = true;
  events_.clear();
  cancelAt_ = 3;
  std::vector<Integer> printed;
  engine_.OnPrint = [&](TObject*, Integer page) { printed.push_back(page); };
  // A cancel inside Print ends quietly, unlike a cancel inside a direct DrawReport.
  EXPECT_NO_THROW(engine_.Print());
  EXPECT_TRUE(engine_.Cancelled());
  EXPECT_FALSE(engine_.Working());
  EXPECT_FALSE(engine_.Printing());
  EXPECT_FALSE(Printer().Printing()) << "the job is closed";
  EXPECT_TRUE(backend_->Jobs.empty()) << "no job reached the printer";
  EXPECT_EQ(printed, (std::vector<Integer>{1, 2, 3}));
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.back(), (TEvent{pwPrinting, 3, 3, 10, true}));
  EXPECT_EQ(engine_.PageCount(), 10) << "the pages stay for the next print";

  // The next print is not cancelled by the last one's request.
  cancelAt_ = 0;
  // The next Print clears the Cancelled flag and delivers its job.
  engine_.Print();
  EXPECT_FALSE(engine_.Cancelled());
  EXPECT_EQ(backend_->Jobs.size(), 1u);
}

TEST_F(ProgressTest, CancelWorkBetweenPagesStopsAPrint) {
  engine_.PageTotal = 4;
  engine_.DrawReport();
  engine_.WindowShown = true;
  // Asked from a handler that runs between pages, as a window's cancel button is.
  engine_.OnPrint = [&](TObject*, Integer page) {
    // CancelWork is called from outside the progress handler, while page 2 is being printed.
    if (page == 2) engine_.CancelWork();
  };
  engine_.Print();
  EXPECT_TRUE(engine_.Cancelled());
  EXPECT_TRUE(backend_->Jobs.empty());
}

TEST_F(ProgressTest, ACancelledRunLeavesNoPages) {
  engine_.PageTotal = 10;
  engine_.DrawReport();
  ASSERT_EQ(engine_.PageCount(), 10);
  events_.clear();
  cancelAt_ = 3;
  // Events after clearing: start, pages 1 to 3, then a finishing event at page 3 with Total 0,
  // which gives the 5 checked below.
  EXPECT_THROW(engine_.DrawReport(), EAbort) << "called directly, the run ends with EAbort";
  EXPECT_TRUE(engine_.Cancelled());
  EXPECT_FALSE(engine_.Working());
  // A cancelled run empties the page store, so the ten pages of the earlier run are gone too.
  EXPECT_EQ(engine_.PageCount(), 0);
  EXPECT_TRUE(engine_.Pages().empty());
  EXPECT_EQ(engine_.DrawType(), dtNone);
  EXPECT_EQ(engine_.GetMetaImage(1), nullptr);
  EXPECT_TRUE(engine_.FindText(u"1").empty());
  EXPECT_EQ(events_.size(), 5u);
  EXPECT_EQ(events_.back(), (TEvent{pwRecording, 3, 3, 0, true}));

  // Print runs the report itself: cancelled there, it ends quietly with no job.
  events_.clear();
  // With no window shown, Print runs the report itself, and cancelAt_ is still 3, so that run is
  // cancelled and no job is made.
  EXPECT_NO_THROW(engine_.Print());
  EXPECT_TRUE(engine_.Cancelled());
  EXPECT_TRUE(backend_->Jobs.empty());
  EXPECT_TRUE(handler_.Messages.empty()) << "a cancel is not an error";

  cancelAt_ = 0;
  // With cancelling off, a new run restores the ten pages and clears Cancelled.
  engine_.DrawReport();
  EXPECT_EQ(engine_.PageCount(), 10);
  EXPECT_FALSE(engine_.Cancelled());
}
