/*
 * Runs a private cupsd for a test and drives it. Start makes a temporary folder tree, writes
 * cupsd.conf and cups-files.conf into it, and forks cupsd in the foreground. It points libcups in
 * this process at the server's Unix socket and polls until the server accepts a connection or
 * exits. StartWithQueues calls Start and then adds each queue through lpadmin. Freeze and Thaw
 * send SIGSTOP and SIGCONT to the server. Stop resumes the server, ends it and removes the folder.
 */
#include "support/CupsServer.h"

#include <cups/cups.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
}  // namespace

bool TCupsServer::Start() {
  char tmpl[] = "/tmp/vxcups-XXXXXX";
  // mkdtemp replaces the XXXXXX in tmpl in place, so tmpl then holds the real path. The comma
  // expression sets error_ and returns false.
  if (!::mkdtemp(tmpl)) return error_ = "mkdtemp failed", false;
  dir_ = tmpl;
  ::chmod(dir_.c_str(), 0755);  // filters run as lp and must reach their folders
  for (const char* sub : {"etc", "spool", "tmp", "log", "cache", "state", "out"}) fs::create_directory(dir_ + "/" + sub);
  ::chmod((dir_ + "/tmp").c_str(), 01777);
  ::chmod((dir_ + "/out").c_str(), 01777);
  // cupsd listens only on the socket path. The open location and policy let lpadmin and jobs
  // through without any authentication.
  Write(dir_ + "/etc/cupsd.conf",
        "Listen " + Socket() + "\nLogLevel debug\nBrowsing Off\nDefaultAuthType None\nWebInterface No\n"
        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n");
  // cupsd refuses to run filters as root; lp is the account the Debian package uses.
  Write(dir_ + "/etc/cups-files.conf",
        "ServerRoot " + dir_ + "/etc\nRequestRoot " + dir_ + "/spool\nTempDir " + dir_ +
            "/tmp\nCacheDir " + dir_ + "/cache\nStateDir " + dir_ + "/state\nErrorLog " + dir_ +
            "/log/error_log\nAccessLog " + dir_ + "/log/access_log\nPageLog " + dir_ +
            "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nFileDevice Yes\n"
            "User lp\nGroup lp\nSystemGroup root\nSandboxing Relaxed\n");
  pid_ = ::fork();
  // setsid gives cupsd its own session, so signals sent to the test's terminal group do not reach
  // it.
  if (pid_ == 0) {
    ::setsid();
    std::string log = dir_ + "/log/stdout";
    // stdout truncates the file and stderr appends to it, so both go to one log. Exit 126 marks a
    // failed redirect and 127 a failed exec.
    if (!std::freopen(log.c_str(), "w", stdout) || !std::freopen(log.c_str(), "a", stderr)) ::_exit(126);
    ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (dir_ + "/etc/cupsd.conf").c_str(), "-s",
            (dir_ + "/etc/cups-files.conf").c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid_ < 0) return error_ = "fork failed", false;
  ::setenv("CUPS_SERVER", Socket().c_str(), 1);
  // CUPS_SERVER covers child processes, while cupsSetServer covers libcups calls made in this
  // process.
  cupsSetServer(Socket().c_str());
  // Polls at most 100 times at 100 ms, about ten seconds in all.
  for (int i = 0; i < 100; ++i) {
    if (fs::exists(Socket())) {
      // The socket file can exist before cupsd accepts on it, so only a real connection, with a
      // 500 ms timeout, counts as up.
      if (http_t* h = httpConnect2(Socket().c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 500, nullptr)) {
        httpClose(h);
        return true;
      }
    }
    int status = 0;
    // WNOHANG reaps a cupsd that has already exited. pid_ becomes -1 so Stop never signals that
    // pid again.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return error_ = "cupsd exited: " + ErrorLog(), false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return error_ = "cupsd did not open its socket", false;
}

void TCupsServer::Freeze() {
  if (pid_ > 0 && ::kill(pid_, SIGSTOP) == 0) frozen_ = true;
}

void TCupsServer::Thaw() {
  if (pid_ > 0 && frozen_) ::kill(pid_, SIGCONT);
  frozen_ = false;
}

void TCupsServer::Stop() {
  // A stopped process does not act on SIGTERM until it is continued, so the server is thawed
  // first.
  Thaw();
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // Gives cupsd up to 50 × 50 ms to exit. The SIGKILL and blocking waitpid then make sure the
    // child is reaped.
    for (int i = 0; i < 50 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Setting VX_KEEP_CUPS_DIR leaves the folder and its logs in place for inspection.
  if (!dir_.empty() && !std::getenv("VX_KEEP_CUPS_DIR")) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

bool TCupsServer::AddQueue(const std::string& name, const std::string& driverArgs) {
  std::string cmd = "/usr/sbin/lpadmin -h '" + Socket() + "' -p " + name + " -E -v 'file://" +
                    OutFile(name) + "' " + driverArgs + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string TCupsServer::ErrorLog() const {
  std::ifstream in(dir_ + "/log/error_log");
  std::stringstream s;
  s << in.rdbuf();
  std::string all = s.str();
  // Keeps only the last 4000 characters, the most recent log lines.
  return all.size() > 4000 ? all.substr(all.size() - 4000) : all;
}

bool TCupsServer::StartWithQueues(const std::vector<std::pair<std::string, std::string>>& queues) {
  if (!Start()) return false;
  for (const auto& [name, args] : queues) {
    if (!AddQueue(name, args)) {
      error_ = "lpadmin failed for " + name + ": " + ErrorLog();
      return false;
    }
  }
  return true;
}
