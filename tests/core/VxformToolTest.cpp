// The vxform tool on input it cannot use and output it cannot write: a message and exit status
// 1, never a crash, a runaway memory use or a success it did not have.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/TestNames.h"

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
  long PeakKiB = 0;    // the most memory it ever held
};

// Every run ends within this time: a tool that waits forever is killed by SIGALRM, which the
// test then reports.
constexpr unsigned kToolDeadlineSeconds = 30;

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
    ::alarm(kToolDeadlineSeconds);  // survives exec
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
  rusage usage {};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return r;
  r.PeakKiB = usage.ru_maxrss;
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

// Damaged input at the command line ------------------------------------------------------------
//
// Every input here is made by the test from the sample settings file or from scratch: cut
// short, overwritten, emptied, given lengths far past its end, nested far too deep, or not
// readable at all. Each must end with status 1 and one line "vxform: FILE: reason" on standard
// error that names the cause, in bounded memory and time. Mutations that happen to leave a
// valid stream may convert (status 0); they must still never crash.

using TData = std::vector<uint8_t>;
using TInputs = std::vector<TData>;

TData SampleSettings() {
  std::ifstream in(kSettings, std::ios::binary);
  return TData(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The offset just past the first occurrence of `name` in the sample (its value's type byte).
size_t After(const TData& bytes, const std::string& name) {
  const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
  return at == bytes.end() ? 0 : static_cast<size_t>(at - bytes.begin()) + name.size();
}

void PutU32(TData& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

using namespace std::string_literals;

TData Text(const std::string& s) { return TData(s.begin(), s.end()); }

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct TDamagedCase {
  const char* What;
  const char* Command;               // totext, dump or tobin (which writes to OUT in the work folder)
  std::function<TInputs()> Make;  // the inputs, each run on its own
  const char* Says;                  // part of the error line; empty: any reason
  bool MayConvert = false;           // a mutation may leave a valid stream
};

void PrintTo(const TDamagedCase& c, std::ostream* os) { *os << c.What; }

class VxformDamagedInput : public ::testing::TestWithParam<TDamagedCase> {
 protected:
  // One run: status 1 with one error line naming the file and the cause, or (where allowed) a
  // conversion; never a signal, never more than a bounded amount of memory.
  void ExpectOneClearError(const std::string& input, const std::string& work, const std::string& label) {
    const TDamagedCase& c = GetParam();
    std::vector<std::string> args{c.Command, input};
    if (std::string(c.Command) == "tobin") args.push_back(work + "/out.bin");
    const TRun r = RunTool(args, work + "/stdout.txt", work);
    SCOPED_TRACE(label);
    ASSERT_EQ(r.Signal, 0) << "vxform was killed by signal " << r.Signal << " ("
                           << strsignal(r.Signal) << "); stderr: " << r.Errors;
    EXPECT_LT(r.PeakKiB, 256 * 1024) << "vxform held " << r.PeakKiB / 1024 << " MiB";
    if (c.MayConvert && r.Status == 0) return;
    EXPECT_EQ(r.Status, 1) << "stderr: " << r.Errors;
    const std::string prefix = "vxform: " + input + ": ";
    EXPECT_EQ(r.Errors.rfind(prefix, 0), 0u) << "expected the line to start with \"" << prefix
                                             << "\", got: " << r.Errors;
    EXPECT_EQ(std::count(r.Errors.begin(), r.Errors.end(), '\n'), 1)
        << "expected exactly one line, got: " << r.Errors;
    EXPECT_EQ(r.Errors.find("not enough memory"), std::string::npos)
        << "the input made vxform run out of memory: " << r.Errors;
    EXPECT_NE(r.Errors.find(c.Says), std::string::npos)
        << "expected the error to say \"" << c.Says << "\", got: " << r.Errors;
  }
};

TEST_P(VxformDamagedInput, EndsWithOneClearErrorLine) {
  struct stat st {};
  ASSERT_EQ(::stat(ToolPath().c_str(), &st), 0)
      << "vxform is expected at " << ToolPath() << " (build the vxform target)";
  QTemporaryDir dir;
  const std::string work = dir.path().toStdString();
  const TInputs inputs = GetParam().Make();
  ASSERT_FALSE(inputs.empty());
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string input = work + "/input-" + std::to_string(i);
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(inputs[i].data()), static_cast<std::streamsize>(inputs[i].size()));
    ExpectOneClearError(input, work, "input " + std::to_string(i) + " of " +
                                         std::to_string(inputs.size()) + ", " +
                                         std::to_string(inputs[i].size()) + " bytes");
    if (HasFatalFailure()) return;
  }
}

// Cuts of the sample: a byte at a time through the header, the class and component names and
// the first property, then every fifth byte and the last few.
TInputs Truncations() {
  const TData full = SampleSettings();
  TInputs out;
  for (size_t n = 4; n < full.size(); n += n < 64 || n + 8 > full.size() ? 1 : 5)
    out.emplace_back(full.begin(), full.begin() + n);
  return out;
}

// Each byte of the sample replaced by each of a few telling values, with a fixed seed.
TInputs Overwrites() {
  const TData full = SampleSettings();
  TInputs out;
  std::mt19937 random(13);
  for (int i = 0; i < 100; ++i) {
    TData b = full;
    const size_t at = 4 + random() % (b.size() - 4);
    static const uint8_t kValues[] = {0x00, 0x01, 0x0A, 0x0E, 0x7F, 0xFF};
    b[at] = kValues[random() % std::size(kValues)];
    out.push_back(std::move(b));
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    , VxformDamagedInput,
    ::testing::Values(
        TDamagedCase{"empty file converted to text", "totext", [] { return TInputs{{}}; },
                     "the file is empty"},
        TDamagedCase{"empty file dumped", "dump", [] { return TInputs{{}}; }, "the file is empty"},
        TDamagedCase{"empty file converted to binary", "tobin", [] { return TInputs{{}}; },
                     "the file is empty"},
        TDamagedCase{"binary stream cut short", "totext", Truncations, "end of stream"},
        TDamagedCase{"binary stream cut short and dumped", "dump", Truncations, "end of stream"},
        TDamagedCase{"text form cut short", "tobin",
                     [] {
                       const TData text = Text("object Default: TvxSetPrinter\n"
                                                "  PrinterName = 'PDF'\n  DesignValue = (\n"
                                                "    'PDF'\n    0)\n  ADevData = {\n    0102\n"
                                                "    0304}\nend\n");
                       TInputs out;
                       for (size_t n = 1; n + 1 < text.size(); n += 3)
                         out.emplace_back(text.begin(), text.begin() + n);
                       return out;
                     },
                     "line"},
        TDamagedCase{"unknown value type", "totext",
                     [] {
                       TData b = SampleSettings();
                       b[After(b, "PrinterName")] = 0x7F;
                       return TInputs{b};
                     },
                     "value type"},
        TDamagedCase{"bytes overwritten at random", "dump", Overwrites, "", true},
        TDamagedCase{"byte block declaring 4 GiB", "totext",
                     [] {
                       TData b = SampleSettings();
                       PutU32(b, After(b, "ADevData") + 1, 0xFFFFFFF0u);
                       return TInputs{b};
                     },
                     "end of stream"},
        TDamagedCase{"string declaring 2 GiB", "dump",
                     [] {
                       TData b = SampleSettings();
                       const size_t at = After(b, "PrinterName");
                       b[at] = 0x0C;  // a long string: 32-bit length
                       PutU32(b, at + 1, 0x7FFFFFFFu);
                       return TInputs{b};
                     },
                     "end of stream"},
        TDamagedCase{"lists nested a million deep", "totext",
                     [] {
                       TData b = Text("TPF0\x05TPart\x01" "A\x01P"s);
                       b.insert(b.end(), 1000000, 0x01);
                       return TInputs{b};
                     },
                     "nested too deeply"},
        TDamagedCase{"components nested far too deep", "dump",
                     [] {
                       TData b = Text("TPF0\x05TPart\x01" "A\x00"s);
                       for (int i = 0; i < 200000; ++i) {
                         const TData child = Text("\x05TPart\x01" "B\x00"s);
                         b.insert(b.end(), child.begin(), child.end());
                       }
                       return TInputs{b};
                     },
                     "nested too deeply"},
        TDamagedCase{"text lists nested a million deep", "tobin",
                     [] { return TInputs{Text("object A: TPart\n  P = " + Repeat("(", 1000000))}; },
                     "nested too deeply"},
        TDamagedCase{"text objects nested far too deep", "dump",
                     [] { return TInputs{Text(Repeat("object B: TPart\n", 200000))}; },
                     "nested too deeply"}),
    ByWhat());

// Inputs that are not readable files at all; each must fail at once with the system's reason.
struct TUnreadableCase {
  const char* What;
  std::function<std::string(const std::string& work)> Make;  // returns the path to give
  const char* Says;
};

void PrintTo(const TUnreadableCase& c, std::ostream* os) { *os << c.What; }

class VxformUnreadableInput : public ::testing::TestWithParam<TUnreadableCase> {};

TEST_P(VxformUnreadableInput, EndsWithOneClearErrorLine) {
  const TUnreadableCase& c = GetParam();
  QTemporaryDir dir;
  const std::string work = dir.path().toStdString();
  const std::string input = c.Make(work);
  if (input.empty()) GTEST_SKIP() << c.What << ": root reads every file, so this cannot be made";
  for (const char* command : {"totext", "dump"}) {
    const TRun r = RunTool({command, input}, work + "/stdout.txt", work);
    SCOPED_TRACE(command);
    ASSERT_EQ(r.Signal, 0) << "vxform was killed by signal " << r.Signal << " ("
                           << strsignal(r.Signal) << "); stderr: " << r.Errors;
    EXPECT_EQ(r.Status, 1) << "stderr: " << r.Errors;
    EXPECT_EQ(r.Errors.rfind("vxform: " + input + ": ", 0), 0u) << r.Errors;
    EXPECT_EQ(std::count(r.Errors.begin(), r.Errors.end(), '\n'), 1) << r.Errors;
    EXPECT_NE(r.Errors.find(c.Says), std::string::npos)
        << "expected the error to say \"" << c.Says << "\", got: " << r.Errors;
  }
}

INSTANTIATE_TEST_SUITE_P(
    , VxformUnreadableInput,
    ::testing::Values(
        TUnreadableCase{"missing file", [](const std::string& w) { return w + "/none.prn"; },
                        "No such file or directory"},
        TUnreadableCase{"folder",
                        [](const std::string& w) {
                          ::mkdir((w + "/folder.prn").c_str(), 0755);
                          return w + "/folder.prn";
                        },
                        "Is a directory"},
        // Nobody writes to it: opening must not wait for a writer.
        TUnreadableCase{"FIFO without a writer",
                        [](const std::string& w) {
                          ::mkfifo((w + "/fifo.prn").c_str(), 0644);
                          return w + "/fifo.prn";
                        },
                        "the file is empty"},
        TUnreadableCase{"file without read permission",
                        [](const std::string& w) -> std::string {
                          if (::geteuid() == 0) return {};
                          const std::string p = w + "/locked.prn";
                          std::ofstream(p) << "TPF0";
                          ::chmod(p.c_str(), 0);
                          return p;
                        },
                        "Permission denied"}),
    ByWhat());

}  // namespace
