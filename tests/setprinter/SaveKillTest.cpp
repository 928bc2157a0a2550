// No data lost on a crash: a process that saves the settings file and the forms database in a
// loop is killed (SIGKILL) at random moments, 50 times. After each kill both files hold either
// their old or their new content in full. A killed save may leave its own temporary beside the
// file; the next save of the file removes it, so once the files have been saved again no
// temporary is left (see AtomicFile.h). The test counts how many kills caught a save midway, to
// show that the kills did land inside saves.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "SetPrinterFixture.h"
#include "platform/print/FormsDatabase.h"
#include "support/AtomicTemporaries.h"

using namespace vx;

namespace {

constexpr char kLoopEnv[] = "VX_SAVE_LOOP_FOLDER";
constexpr int kKills = 50;

// The two states the saver goes back and forth between: the settings of a component on the
// test laser (portrait A4, then landscape A3) and the forms database (one form, then two).
void Configure(TvxSetPrinter& sp, bool second) {
  sp.SetOrientation(second ? poLandscape : poPortrait);
  sp.SetPaperNumber(second ? DMPAPER_A3 : DMPAPER_A4);
}

TFormInfo Form(const char16_t* name, int width) {
  TFormInfo f;
  f.Name = name;
  f.Width = width;
  f.Height = 150000;
  f.ImageableArea = Rect(0, 0, width, 150000);
  return f;
}

void ConfigureForms(TFormsDatabase& db, bool second) {
  if (db.Forms().empty()) db.Add(Form(u"Label A", 100000));
  if (second) db.Add(Form(u"Label B", 120000));
  else db.Delete(u"Label B");
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class SaveKillTest : public SetPrinterTest {
 protected:
  void SetUp() override { Add(u"Laser Jet 9"); }

  // The settings file and forms database of each state, as this process writes them.
  struct TStates {
    std::string Settings[2], Forms[2];
  };
  TStates Reference(const std::string& folder) {
    TStates s;
    TvxSetPrinter sp(nullptr);
    sp.SetName(u"Default");
    sp.SetPrinterName(u"Laser Jet 9");
    TFormsDatabase db(folder + "/forms.txt");
    for (int i = 0; i < 2; ++i) {
      Configure(sp, i == 1);
      EXPECT_TRUE(sp.SaveToFile(FromUtf8(folder + "/settings.prn")));
      ConfigureForms(db, i == 1);
      s.Settings[i] = Read(folder + "/settings.prn");
      s.Forms[i] = Read(folder + "/forms.txt");
    }
    EXPECT_NE(s.Settings[0], s.Settings[1]);
    EXPECT_NE(s.Forms[0], s.Forms[1]);
    return s;
  }

  // Starts this test program again as the saver (the disabled test below), saving into folder.
  static pid_t StartSaver(const std::string& folder) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = '\0';
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::setenv(kLoopEnv, folder.c_str(), 1);
      // What the killed saver's own fixture leaves in its temporary folder goes with ours.
      ::setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
      ::execl(self, self, "--gtest_filter=SaveKillTest.DISABLED_SaverLoop",
              "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }
};

// The saver: both files, back and forth between the two states, until it is killed. It says
// it has started by creating "running" after its first round.
TEST_F(SaveKillTest, DISABLED_SaverLoop) {
  const char* folder = std::getenv(kLoopEnv);
  if (!folder) GTEST_SKIP() << "runs only as the saver of SavesSurviveKillsAtRandomMoments";
  TvxSetPrinter sp(nullptr);
  sp.SetName(u"Default");
  sp.SetPrinterName(u"Laser Jet 9");
  TFormsDatabase db(std::string(folder) + "/forms.txt");
  const String settings = FromUtf8(std::string(folder) + "/settings.prn");
  for (long round = 0;; ++round) {
    for (int i = 0; i < 2; ++i) {
      Configure(sp, i == 1);
      sp.SaveToFile(settings);
      ConfigureForms(db, i == 1);
    }
    if (round == 0) std::ofstream(std::string(folder) + "/running") << "1";
  }
}

TEST_F(SaveKillTest, SavesSurviveKillsAtRandomMoments) {
  QTemporaryDir refDir, workDir;
  const TStates states = Reference(refDir.path().toStdString());
  const std::string work = workDir.path().toStdString();
  const std::string settings = work + "/settings.prn", forms = work + "/forms.txt";
  ASSERT_EQ(Reference(work).Settings[1], states.Settings[1]) << "saves are not reproducible";
  ASSERT_EQ(::mkdir((work + "/tmp").c_str(), 0700), 0);

  TvxSetPrinter sp(nullptr);
  sp.SetName(u"Default");
  sp.SetPrinterName(u"Laser Jet 9");
  TFormsDatabase db(forms);
  std::mt19937 random(20240613);
  int caughtMidway = 0;
  for (int kill = 1; kill <= kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill) + " of " + std::to_string(kKills));
    ::unlink((work + "/running").c_str());
    const pid_t saver = StartSaver(work);
    ASSERT_GT(saver, 0);
    for (int i = 0; i < 1000 && ::access((work + "/running").c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(::access((work + "/running").c_str(), F_OK), 0) << "the saver did not start";
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    ::kill(saver, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the saver ended by itself (status " << status << ")";

    const std::string s = Read(settings), f = Read(forms);
    EXPECT_TRUE(s == states.Settings[0] || s == states.Settings[1])
        << "the settings file holds neither state in full (" << s.size() << " bytes)";
    EXPECT_TRUE(f == states.Forms[0] || f == states.Forms[1])
        << "the forms database holds neither state in full:\n" << f;
    if (!AtomicTemporaries(work).empty()) ++caughtMidway;

    // The next save of each file, to the state it is not in, leaves no temporary behind.
    const bool settingsTo = s != states.Settings[1], formsTo = f != states.Forms[1];
    Configure(sp, settingsTo);
    ASSERT_TRUE(sp.SaveToFile(FromUtf8(settings)));
    ConfigureForms(db, formsTo);
    EXPECT_EQ(Read(settings), states.Settings[settingsTo]) << "the settings saved after the kill";
    EXPECT_EQ(Read(forms), states.Forms[formsTo]) << "the forms saved after the kill";
    const std::vector<std::string> left = AtomicTemporaries(work);
    EXPECT_TRUE(left.empty()) << "after the next saves, " << left.size()
                              << " temporary file(s) are left, the first " << left.front();
  }
  RecordProperty("KillsThatCaughtASaveMidway", caughtMidway);
  EXPECT_GT(caughtMidway, 0) << "none of the " << kKills
                             << " kills landed inside a save: the test proved nothing";
}

}  // namespace
