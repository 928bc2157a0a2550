// The vxform tool on input it cannot use and output it cannot write: a message and exit status
// 1, never a crash, a runaway memory use or a success it did not have.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The tool is built beside the test programs, in tools/ of the same build folder.
std::string ToolPath() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string dir(self, static_cast<size_t>(n));
  return dir.substr(0, dir.rfind('/')) + "/tools/vxform";
}

const std::string kSettings = VX_SOURCE_DIR "/tests/fixtures/settings.prn";

struct TRun {
  int Status = -1;     // exit status, or -1 when a signal ended it
  int Signal = 0;
  std::string Errors;  // what it wrote to standard error
};

// Runs the tool with standard output going to `out`, in at most 1 GiB of address space, so
// that unbounded reading fails fast instead of taking the machine's memory.
TRun RunTool(const std::vector<std::string>& args, const std::string& out, const std::string& work) {
  const std::string tool = ToolPath();
  const std::string errPath = work + "/stderr.txt";
  // Everything the child needs is ready before the fork: it only opens, redirects and execs.
  std::vector<char*> argv{const_cast<char*>(tool.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
    ::setrlimit(RLIMIT_AS, &limit);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0) ::_exit(125);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::execv(tool.c_str(), argv.data());
    ::_exit(126);
  }
  TRun r;
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return r;
  if (WIFEXITED(status)) r.Status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.Signal = WTERMSIG(status);
  std::ifstream in(errPath);
  std::ostringstream s;
  s << in.rdbuf();
  r.Errors = s.str();
  return r;
}

struct TToolCase {
  const char* Name;
  std::vector<std::string> Args;  // "@" stands for the work folder
  const char* StandardOutput;     // likewise
  int Status;
  const char* Message;  // part of what standard error must say
};

void PrintTo(const TToolCase& c, std::ostream* os) { *os << c.Name; }

class VxformTool : public ::testing::TestWithParam<TToolCase> {};

std::string InWork(std::string s, const std::string& work) {
  if (s.rfind("@", 0) == 0) s = work + s.substr(1);
  return s;
}

TEST_P(VxformTool, ExitsWithTheRightStatusAndSaysWhy) {
  const TToolCase& c = GetParam();
  struct stat st {};
  ASSERT_EQ(::stat(ToolPath().c_str(), &st), 0)
      << "vxform is expected at " << ToolPath() << " (build the vxform target)";
  QTemporaryDir dir;
  const std::string work = dir.path().toStdString();
  ASSERT_EQ(::symlink("/dev/full", (work + "/full-device").c_str()), 0);
  std::vector<std::string> args;
  for (const std::string& a : c.Args) args.push_back(InWork(a, work));

  const TRun r = RunTool(args, InWork(c.StandardOutput, work), work);
  EXPECT_EQ(r.Signal, 0) << "vxform was killed by signal " << r.Signal << "; stderr: " << r.Errors;
  EXPECT_EQ(r.Status, c.Status) << "stderr: " << r.Errors;
  EXPECT_NE(r.Errors.find(c.Message), std::string::npos)
      << "expected standard error to contain \"" << c.Message << "\", got: " << r.Errors;
  if (c.Status == 0) {
    std::ifstream written(work + "/settings.txt");
    std::ostringstream text;
    text << written.rdbuf();
    EXPECT_NE(text.str().find("object Default: TvxSetPrinter"), std::string::npos) << text.str();
  }
  struct stat link {};
  ASSERT_EQ(::lstat((work + "/full-device").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link to a device must not be replaced by a file";
}

INSTANTIATE_TEST_SUITE_P(
    , VxformTool,
    ::testing::Values(
        TToolCase{"DumpOfEndlessInputIsRefused", {"dump", "/dev/zero"}, "@/out.txt", 1,
                  "larger than 64 MiB"},
        TToolCase{"TotextToFullStandardOutputFails", {"totext", kSettings}, "/dev/full", 1,
                  "cannot write to standard output"},
        TToolCase{"DumpToFullStandardOutputFails", {"dump", kSettings}, "/dev/full", 1,
                  "cannot write to standard output"},
        TToolCase{"TotextOntoADeviceIsRefused", {"totext", kSettings, "@/full-device"},
                  "@/out.txt", 1, "not a regular file"},
        TToolCase{"TotextToAFileSucceeds", {"totext", kSettings, "@/settings.txt"}, "@/out.txt",
                  0, ""}),
    [](const ::testing::TestParamInfo<TToolCase>& info) { return std::string(info.param.Name); });

}  // namespace
