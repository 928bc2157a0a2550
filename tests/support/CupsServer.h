// A private cupsd for the tests: its own ServerRoot, spool, temp and log folders under a fresh
// folder in /tmp and a Unix socket there. libcups is pointed at that socket before any call,
// so the machine's own CUPS configuration is never read or touched.
#pragma once
#include <string>
#include <utility>
#include <vector>

class TCupsServer {
 public:
  // Starts cupsd and waits for its socket; Error() says why when it did not come up.
  bool Start();
  void Stop();
  ~TCupsServer() { Stop(); }
  // lpadmin against this server; true on success.
  bool AddQueue(const std::string& name, const std::string& driverArgs);
  // Start, then add each queue (name, lpadmin driver arguments); on failure Error() says why.
  bool StartWithQueues(const std::vector<std::pair<std::string, std::string>>& queues);
  // Stops and resumes the server process (SIGSTOP/SIGCONT): a server that takes connections
  // but never answers. Stop() resumes a frozen server before ending it.
  void Freeze();
  void Thaw();
  const std::string& Dir() const { return dir_; }
  std::string Socket() const { return dir_ + "/cups.sock"; }
  std::string OutFile(const std::string& queue) const { return dir_ + "/out/" + queue + ".out"; }
  const std::string& Error() const { return error_; }
  std::string ErrorLog() const;

 private:
  std::string dir_;
  std::string error_;
  int pid_ = -1;
  bool frozen_ = false;
};
