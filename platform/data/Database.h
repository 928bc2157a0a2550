// Database aliases: the name a query's DatabaseName gives ("DRABBET") and the connection it
// stands for.
//
// Where an alias comes from, first match wins (names compare case-insensitively):
//   1. TDatabaseAliases::Register, by the program or a test;
//   2. the alias file $XDG_CONFIG_HOME/vxreport/aliases.ini (fallback ~/.config), one section
//      per alias with the keys driver (QSQLITE, QPSQL or any Qt SQL driver; "sqlite" and
//      "postgresql" also read), database, host, port, user, options (the driver's connect
//      options, e.g. "passfile=/home/me/.pgpass;sslmode=require" for PostgreSQL; quote a
//      value that holds a ';', which otherwise starts a comment), readonly (true/false; true
//      by default for the sample alias DRABBET only), connect_timeout and read_timeout
//      (seconds, 0 waits forever). A password is refused in that file, as a key or inside
//      options: PostgreSQL takes it from its own password file (PGPASSFILE, ~/.pgpass or the
//      passfile option) or the PGPASSWORD environment variable. The file must be a regular
//      UTF-8 text file of at most 256 KiB, each alias in one section; anything else is an
//      error naming the file and the line, never a silent fall back to the embedded database;
//   3. the embedded database file $XDG_DATA_HOME/vxreport/<NAME>.sqlite (fallback
//      ~/.local/share), NAME upper-cased, when that file exists; opened read-only.
// Otherwise the alias is missing: EDatabaseError "Alias 'X' not found" (for DRABBET a message
// in Japanese naming the file looked for and the tool that makes it). An SQLite database
// file is created only for an alias registered with CreateIfMissing; opening a missing file
// is otherwise an error, so a mistyped path never turns into an empty database that reports
// no rows.
//
// A read-only connection refuses every write: SQLite opens the file read-only; PostgreSQL's
// session defaults to read-only transactions and each query runs in a read-only transaction
// that is rolled back, so not even a session setting outlives it. A server that accepts but
// never answers ends a query with an error after the timeouts instead of hanging the run.
#pragma once
#include <optional>

#include "platform/core/Exceptions.h"
#include "platform/core/Types.h"

namespace vx {

struct TAliasParams {
  String Driver = u"QSQLITE";
  String Database;  // file name for SQLite, database name for a server
  String Host;      // host name, or the folder of a Unix socket for PostgreSQL
  Integer Port = 0; // 0: the driver's default
  String User;
  String Options;   // the driver's connect options
  bool CreateIfMissing = false;  // SQLite: create the database file when it does not exist
  bool ReadOnly = false;         // open the connection read-only (what a report needs)
  int ConnectTimeout = 10;       // seconds to connect to a server; 0 waits forever
  int ReadTimeout = 30;          // seconds a server may stay silent during a query; 0: forever
};

class TDatabaseAliases {
 public:
  // Adds or replaces an alias for this process. Connections already open under the name
  // are closed so that the next query uses the new parameters.
  static void Register(const String& Name, const TAliasParams& Params);
  // Removes a registered alias (and closes its connections); False when none was registered.
  static bool Unregister(const String& Name);
  // The parameters of an alias by the rules above; nothing when the alias is missing. Raises
  // EDatabaseError for an alias file that cannot be used or whose entry for the alias is
  // wrong (a password, a duplicate section, a bad value).
  static std::optional<TAliasParams> Find(const String& Name);
  // The file of the embedded default database of an alias, and the alias file.
  static String DefaultDatabaseFile(const String& Name);
  static String ConfigFile();
  // Closes every connection this thread holds (they reopen on the next query).
  static void CloseConnections();
  // Every query from now on runs on a read-only connection, whatever its alias says: for a
  // program that only runs reports.
  static void SetAlwaysReadOnly(bool Value);
  static bool AlwaysReadOnly();
};

}  // namespace vx
