// The Qt SQL connection behind an alias, for the data layer's own sources only.
#pragma once
#include <QSqlDatabase>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/data/Database.h"

namespace vx {

struct TAliasConnection {
  QSqlDatabase Db;
  bool ReadOnly = false;  // the alias's or the program's read-only setting
  int ReadTimeout = 0;    // seconds a server may stay silent (TServerWatch)
};

// The open connection of an alias for the calling thread (and process): opened on first use
// and kept open. EDatabaseError "Alias 'X' not found" for a missing alias, the driver's
// message when the connection cannot be opened; a connection that failed is not kept.
TAliasConnection AliasConnection(const String& Name);
// Drops the calling thread's connection of an alias after a connection failure, so the next
// query connects afresh.
void DropAliasConnection(const String& Name);

// True when a server connection is known to be lost (PostgreSQL's own status of it).
bool ConnectionBroken(const QSqlDatabase& Db);

// Ends a statement whose server stays silent: a stopped server's kernel still acknowledges
// TCP, so neither keepalives nor socket timeouts fire and the driver would wait forever.
// While it lives, a thread shuts the connection's socket down once the server has not
// answered for Seconds since the watch began or since the last Alive(); the driver's call
// then fails as on a lost connection. Nothing is watched for a connection without a socket
// (SQLite) or for Seconds <= 0.
class TServerWatch {
 public:
  TServerWatch(const QSqlDatabase& Db, int Seconds);
  ~TServerWatch();
  TServerWatch(const TServerWatch&) = delete;
  TServerWatch& operator=(const TServerWatch&) = delete;
  // The server answered (a row came): the clock starts again.
  void Alive();
  // Ends the watch; true when it cut the connection (the connection must then be dropped).
  bool Stop();
  bool Fired() const { return FFired; }

 private:
  void Run();
  int FSocket = -1;
  std::chrono::steady_clock::duration FLimit{};
  std::atomic<std::chrono::steady_clock::rep> FLast{0};
  std::atomic<bool> FFired{false};
  std::mutex FLock;
  std::condition_variable FWake;
  bool FStop = false;
  std::thread FThread;
};

// The message of a statement the watch ended.
std::string ServerSilentMessage(int Seconds);

}  // namespace vx
