/*
 * Runs a private PostgreSQL server for a test. BinDir picks the highest-numbered install under
 * /usr/lib/postgresql. Start makes a temporary folder, hands it to the postgres account when
 * running as root, then calls initdb and pg_ctl start through Run. Run forks each tool and
 * captures its output. Freeze and Thaw find the postmaster and its direct children through
 * postmaster.pid and /proc and signal each of them. Stop thaws the server, shuts it down fast and
 * removes the folder. Freeze and Stop act on the server only after a successful Start has set
 * running_.
 */
#include "support/PgServer.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::string TPgServer::BinDir() {
  std::vector<std::pair<int, std::string>> found;
  std::error_code ec;
  // The error_code overload turns a missing /usr/lib/postgresql into an empty loop instead of an
  // exception.
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const fs::path bin = e.path() / "bin";
    if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl")) {
      // A folder named "16" gives 16. A non-numeric name gives 0, which sorts first.
      int version = std::atoi(e.path().filename().c_str());
      found.emplace_back(version, bin.string());
    }
  }
  if (found.empty()) return {};
  // Sorts by version and then by path, so with 14 and 16 present back() is the version 16 folder.
  std::sort(found.begin(), found.end());
  return found.back().second;
}

bool TPgServer::Run(const std::string& tool, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  // When running as root, the tool is run as postgres through runuser, since the server refuses
  // root.
  if (::geteuid() == 0) argv = {"/usr/sbin/runuser", "-u", "postgres", "--"};
  argv.push_back(bin_ + "/" + tool);
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string log = dir_ + "/" + tool + ".out";
  const pid_t pid = ::fork();
  if (pid == 0) {
    // stdout truncates the tool's log and stderr appends to it, so both streams land in one file
    // that is read back on failure.
    if (!std::freopen(log.c_str(), "w", stdout) || !std::freopen(log.c_str(), "a", stderr)) ::_exit(126);
    std::vector<char*> cargs;
    // data() gives the non-const char* that execv expects. The strings in argv outlive the exec
    // call.
    for (auto& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    ::execv(cargs[0], cargs.data());
    ::_exit(127);
  }
  if (pid < 0) return error_ = "fork failed", false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Only a normal exit with status 0 succeeds. A tool killed by a signal counts as a failure.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  error_ = tool + " failed: " + ss.str();
  return false;
}

bool TPgServer::Start() {
  bin_ = BinDir();
  if (bin_.empty()) return error_ = "PostgreSQL server binaries not found under /usr/lib/postgresql", false;
  char tmpl[] = "/tmp/vxpg-XXXXXX";
  if (!::mkdtemp(tmpl)) return error_ = "mkdtemp failed", false;
  dir_ = tmpl;
  if (::geteuid() == 0) {
    const passwd* pw = ::getpwnam("postgres");
    if (!pw) return error_ = "no postgres account to run the server as", false;
    // The folder is given to postgres so that initdb, run as that user, can create data inside it.
    if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) return error_ = "chown failed", false;
  }
  const std::string data = dir_ + "/data";
  // Trust authentication lets clients connect over the socket with no password. --no-sync skips
  // flushing to disk.
  if (!Run("initdb", {"-D", data, "-U", User(), "--auth=trust", "-E", "UTF8", "--locale=C",
                      "--no-sync"}))
    return false;
  // No TCP at all: the socket in our folder is the only way in.
  const std::string options = "-c listen_addresses='' -c unix_socket_directories='" + dir_ +
                              "' -c fsync=off -c full_page_writes=off";
  // -w with -t 60 waits up to 60 s for the server to become ready. On failure, the server log is
  // appended to Run's error.
  if (!Run("pg_ctl", {"-D", data, "-o", options, "-l", dir_ + "/server.log", "-w", "-t", "60", "start"})) {
    std::ifstream in(dir_ + "/server.log");
    std::stringstream ss;
    ss << in.rdbuf();
    error_ += ss.str();
    return false;
  }
  running_ = true;
  return true;
}

std::vector<int> TPgServer::Processes() const {
  std::ifstream pidFile(dir_ + "/data/postmaster.pid");
  int postmaster = 0;
  // The first line of postmaster.pid holds the postmaster's pid.
  if (!(pidFile >> postmaster) || postmaster <= 0) return {};
  std::vector<int> out{postmaster};
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const int pid = std::atoi(e.path().filename().c_str());
    if (pid <= 0) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // pid (comm) state ppid ...: the command may hold blanks and parentheses.
    const size_t close = line.rfind(')');
    // Fields are read after the last ')'. For "123 (postgres: writer) S 100 ...", state is S and
    // ppid is 100.
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    int ppid = 0;
    // Only direct children of the postmaster are collected.
    if (rest >> state >> ppid && ppid == postmaster) out.push_back(pid);
  }
  return out;
}

bool TPgServer::Freeze() {
  if (!running_) return false;
  const std::vector<int> pids = Processes();  // the postmaster first: it forks no more
  if (pids.empty()) return false;
  for (int pid : pids) ::kill(pid, SIGSTOP);
  frozen_ = true;
  return true;
}

void TPgServer::Thaw() {
  if (!frozen_) return;
  // Processes is read again here, so the signals go to the processes that exist now.
  for (int pid : Processes()) ::kill(pid, SIGCONT);
  frozen_ = false;
}

void TPgServer::Stop() {
  Thaw();
  if (running_) {
    // A fast shutdown disconnects clients instead of waiting for them. running_ is cleared whether
    // or not pg_ctl succeeds.
    Run("pg_ctl", {"-D", dir_ + "/data", "-m", "fast", "-w", "stop"});
    running_ = false;
  }
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    // Clearing dir_ makes a second Stop, such as the one in the destructor, do nothing.
    dir_.clear();
  }
}
