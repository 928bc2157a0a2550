// A private PostgreSQL server for the tests: initdb and pg_ctl on a fresh data folder under
// /tmp, reachable only through a Unix socket in that folder (listen_addresses is empty, so no
// TCP port is taken), run as the package's unprivileged postgres account when the tests run
// as root (the server refuses root). The machine's own server is never touched.
#pragma once
#include <string>
#include <vector>

class TPgServer {
 public:
  // The folder of the server binaries (initdb, pg_ctl), newest version first; empty when
  // PostgreSQL is not installed.
  static std::string BinDir();
  // initdb + pg_ctl start; Error() says why when it did not come up.
  bool Start();
  // Fast shutdown, then the folder goes.
  void Stop();
  // Stops the server and all its processes with SIGSTOP: connections stay accepted by the
  // kernel but nothing answers, as with a hung server. Thaw (or Stop) lets it go on.
  bool Freeze();
  void Thaw();
  ~TPgServer() { Stop(); }
  // The socket folder (the host name a client gives), the superuser and the database.
  const std::string& SocketDir() const { return dir_; }
  std::string User() const { return "postgres"; }
  std::string Database() const { return "postgres"; }
  const std::string& Error() const { return error_; }

 private:
  // Runs a server binary (as postgres when we are root); true on exit status 0.
  bool Run(const std::string& tool, const std::vector<std::string>& args);
  // The postmaster and its children, from the data folder's postmaster.pid and /proc.
  std::vector<int> Processes() const;
  std::string dir_, bin_, error_;
  bool running_ = false, frozen_ = false;
};
