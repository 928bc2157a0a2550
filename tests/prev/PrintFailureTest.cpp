// A print that fails at any point (the job cannot start, a page fails, the queue refuses the
// finished job) reaches the caller as EPrinterError with the engine, the printer, the cursor
// and the keyboard state back as they were, and the next print works.
#include "PrevFixture.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/System.h"

namespace {

class TTwoPagePrev : public TCustomvxPrev {
 public:
  using TCustomvxPrev::TCustomvxPrev;
  bool Shown = false;  // drawn already, as a preview window would have
  bool WindowVisible() const override { return Shown; }
  bool DrawReport() override {
    BeginReport();
    TextOut(200, 200, u"1");
    NewPage();
    TextOut(200, 200, u"2");
    EndReport();
    return true;
  }
};

enum class TFailure { JobCannotStart, PageFails, QueueRefuses };

struct TFailureCase {
  const char* Name;
  const char16_t* Printer;  // a name with "Acrobat" makes the engine press Ctrl for the job
  TFailure Failure;
};

void PrintTo(const TFailureCase& c, std::ostream* os) { *os << c.Name; }

class PrintFailureTest : public PrevTest, public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(PrintFailureTest, ErrorReachesTheCallerWithEverythingRestored) {
  const TFailureCase& c = GetParam();
  AddExactPrinter(c.Printer);
  // The cursor shown before the engine exists is the one it must give back.
  const TCursor before = crArrow;
  Screen::SetCursor(before);
  TTwoPagePrev engine(nullptr);
  engine.DrawReport();
  engine.Shown = true;
  engine.SetCursor(crHourGlass);
  // Ctrl toggled but not pressed: exactly this must come back.
  TKeyboardState keys{};
  keys[VK_CONTROL] = 0x01;
  SetKeyboardState(keys);

  switch (c.Failure) {
    case TFailure::JobCannotStart: Printer().BeginDoc(); break;  // someone else's job runs
    case TFailure::PageFails:
      engine.OnPrint = [](TObject*, Integer page) {
        if (page == 2) throw EPrinterError("paper jam");
      };
      break;
    case TFailure::QueueRefuses: backend_->RefuseJobs = true; break;
  }

  EXPECT_THROW(engine.Print(), EPrinterError);
  if (c.Failure == TFailure::JobCannotStart) {
    EXPECT_TRUE(Printer().Printing()) << "the running job is not the engine's to end";
    Printer().Abort();
  }

  EXPECT_FALSE(engine.Printing());
  EXPECT_FALSE(Printer().Printing()) << "the failed job must have ended";
  EXPECT_EQ(Printer().Canvas().MapMode(), MM_TEXT);
  EXPECT_EQ(Screen::Cursor(), before) << "the cursor of the print must be taken back";
  TKeyboardState after{};
  GetKeyboardState(after);
  EXPECT_EQ(after[VK_CONTROL], 0x01) << "the Ctrl key state from before the print";
  EXPECT_TRUE(backend_->Jobs.empty()) << "nothing may reach the printer";

  // The next print on a willing queue goes through whole.
  engine.OnPrint = nullptr;
  backend_->RefuseJobs = false;
  std::vector<bool> ctrlPressed;
  engine.OnPrint = [&](TObject*, Integer) {
    ctrlPressed.push_back((GetKeyState(VK_CONTROL) & 0x8000) != 0);
  };
  engine.Print();
  ASSERT_EQ(backend_->Jobs.size(), 1u);
  const bool acrobat = String(c.Printer).find(u"Acrobat") != String::npos;
  EXPECT_EQ(ctrlPressed, std::vector<bool>(2, acrobat));
  EXPECT_FALSE(Printer().Printing());
  EXPECT_EQ(Screen::Cursor(), before);
  GetKeyboardState(after);
  EXPECT_EQ(after[VK_CONTROL], 0x01);
  SetKeyboardState(TKeyboardState{});
  Screen::SetCursor(crDefault);
}

INSTANTIATE_TEST_SUITE_P(
    , PrintFailureTest,
    ::testing::Values(
        TFailureCase{"JobCannotStart_OnLaser", u"TEST LASER", TFailure::JobCannotStart},
        TFailureCase{"JobCannotStart_OnAcrobat", u"Acrobat Writer", TFailure::JobCannotStart},
        TFailureCase{"PageFails_OnLaser", u"TEST LASER", TFailure::PageFails},
        TFailureCase{"PageFails_OnAcrobat", u"Acrobat Writer", TFailure::PageFails},
        TFailureCase{"QueueRefuses_OnLaser", u"TEST LASER", TFailure::QueueRefuses},
        TFailureCase{"QueueRefuses_OnAcrobat", u"Acrobat Writer", TFailure::QueueRefuses}),
    [](const ::testing::TestParamInfo<TFailureCase>& info) { return std::string(info.param.Name); });

}  // namespace
