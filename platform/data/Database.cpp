/*
 * Resolves database alias names to Qt SQL connections. An alias is looked up first among those
 * registered in the process, then in a hand-parsed INI-style alias file under the XDG config
 * folder, then as an SQLite file named after it under the XDG data folder. A mutex-guarded
 * registry keeps aliases and a generation counter per upper-cased name; registering or
 * unregistering bumps the generation, so connection names change and the calling thread's old
 * connections are removed. AliasConnection reuses an open connection named per alias, generation,
 * mode, process and thread, or opens one. For read-only PostgreSQL it makes the session read-only
 * under a TServerWatch, which shuts the socket down if the server stays silent past the read
 * timeout.
 */
#include "platform/data/Database.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/core/QtText.h"
#include "platform/data/DatabaseConnection.h"

namespace vx {

namespace {

// Both maps are keyed by the trimmed, upper-cased alias name and guarded by Lock. A Generation
// entry outlives Unregister, and AliasConnection's operator[] creates one at 0 for an alias that
// was never registered.
struct TRegistry {
  std::mutex Lock;
  std::map<String, TAliasParams> Aliases;  // by upper-cased name
  std::map<String, int> Generation;        // bumped when an alias changes
};

TRegistry& Registry() {
  static TRegistry* r = new TRegistry;  // outlives static destruction of its users
  return *r;
}

// Uses the variable only when it holds an absolute path; an unset, empty or relative value gives
// home plus fallback, e.g. XDG_CONFIG_HOME unset gives "$HOME/.config".
QString EnvDir(const char* var, const char* fallback) {
  QString v = qEnvironmentVariable(var);
  if (v.isEmpty() || !QDir::isAbsolutePath(v)) v = QDir::homePath() + "/" + fallback;
  return v;
}

// Maps common spellings to Qt driver names and passes any other name through upper-cased, e.g.
// "sqlite3" gives QSQLITE and " qmysql " gives QMYSQL.
String DriverName(const QString& d) {
  const QString u = d.trimmed().toUpper();
  if (u == "SQLITE" || u == "SQLITE3") return u"QSQLITE";
  if (u == "POSTGRESQL" || u == "POSTGRES" || u == "PGSQL") return u"QPSQL";
  return FromQString(u);
}

// Atomic because it is set and read from any thread without the registry lock; AliasConnection
// reads it on every call.
std::atomic<bool> ForcedReadOnly{false};

// The alias of the demonstration programs' sample database, which sampledb writes.
constexpr char16_t kSampleAlias[] = u"DRABBET";

// The sample alias gets a message naming its default file and how to create it; any other name
// gets the generic not-found message with the name as given.
[[noreturn]] void AliasNotFound(const String& Name) {
  const String upper = UpperCase(Trim(Name));
  if (upper == kSampleAlias)
    throw EDatabaseError("サンプルデータベース " + ToUtf8(upper) + " のファイル " +
                         ToUtf8(TDatabaseAliases::DefaultDatabaseFile(upper)) +
                         " が見つかりません。sampledb を実行すると作成されます。");
  throw EDatabaseError("Alias '" + ToUtf8(Name) + "' not found");
}

// The alias file ----------------------------------------------------------------------------
// Read by hand rather than through QSettings, which blocks on a FIFO, takes a folder or a
// binary file for an empty file and merges sections whose names differ only in case.

constexpr qint64 kAliasFileLimit = 256 * 1024;  // a few short sections; far more is a mistake

[[noreturn]] void AliasFileError(const QString& file, int line, const std::string& what) {
  std::string where = "Alias file " + file.toStdString();
  if (line > 0) where += ", line " + std::to_string(line);
  throw EDatabaseError(where + ": " + what);
}

// The file's bytes; nothing when there is no alias file.
std::optional<QByteArray> ReadAliasFile(const QString& path) {
  // Non-blocking, so that opening a FIFO returns at once and is refused below.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  // A missing file means there is no alias file, which is not an error; any other open failure
  // raises.
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    AliasFileError(path, 0, std::string("cannot be opened: ") + std::strerror(errno));
  }
  // Closes the descriptor on every exit, including the exceptions that AliasFileError throws.
  struct TCloser {
    int Fd;
    ~TCloser() { ::close(Fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) AliasFileError(path, 0, std::string("cannot be read: ") + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) AliasFileError(path, 0, "is a folder, not a text file");
  // A FIFO opened non-blocking is refused here, before any read could wait on it.
  if (!S_ISREG(st.st_mode)) AliasFileError(path, 0, "is not a regular file (a pipe, socket or device is never read)");
  const std::string tooLarge = "is larger than " + std::to_string(kAliasFileLimit / 1024) +
                               " KiB; an alias file holds a few short sections";
  // The size from fstat is checked first; the read loop checks again because the file can grow
  // while it is read.
  if (st.st_size > kAliasFileLimit) AliasFileError(path, 0, tooLarge);
  QByteArray data;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A read interrupted by a signal is retried rather than reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) AliasFileError(path, 0, std::string("cannot be read: ") + std::strerror(errno));
    if (n == 0) break;
    data.append(buf, n);
    if (data.size() > kAliasFileLimit) AliasFileError(path, 0, tooLarge);
  }
  return data;
}

// Line is 1-based and only feeds error messages.
struct TIniEntry {
  QString Key, Value;
  int Line = 0;
};
struct TIniSection {
  QString Name;
  int Line = 0;
  std::vector<TIniEntry> Entries;
};

// A value as the INI files of Qt write it: blanks around it dropped, ';' outside double
// quotes starts a comment, a quoted part keeps its blanks and ';' and reads \" \\ \t \n.
QString IniValue(const QString& raw, const QString& file, int line) {
  // Example: after the caller trims, raw `"ab "  ; note` gives out "ab " and kept 3, then "  " is
  // appended and ';' stops the loop. The trim loop below cuts back to 3 characters, so the quoted
  // blank stays and the unquoted ones go.
  QString out;
  qsizetype kept = 0;  // blanks before this length belong to a quoted part
  bool quoted = false;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const QChar c = raw[i];
    if (quoted) {
      if (c == u'"') {
        quoted = false;
        kept = out.size();
      } else if (c == u'\\' && i + 1 < raw.size()) {
        const QChar e = raw[++i];
        out += e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e == u'r' ? QChar(u'\r') : e;
      } else {
        out += c;
      }
    } else if (c == u'"') {
      quoted = true;
    } else if (c == u';') {
      break;
    } else {
      out += c;
    }
  }
  // An unterminated quote raises rather than taking the rest of the line.
  if (quoted) AliasFileError(file, line, "a quoted value needs its closing \"");
  qsizetype end = out.size();
  while (end > kept && out[end - 1].isSpace()) --end;
  out.truncate(end);
  return out;
}

// Yields sections in file order with their keys lower-cased. Duplicate section names are kept here
// and only rejected by Find for the alias it looks up.
std::vector<TIniSection> ParseAliasFile(const QString& file, const QByteArray& data) {
  std::vector<TIniSection> sections;
  const QList<QByteArray> lines = data.split('\n');
  for (qsizetype n = 0; n < lines.size(); ++n) {
    const int line = static_cast<int>(n) + 1;
    QByteArray bytes = lines[n];
    // A UTF-8 byte order mark is dropped only on the first line.
    if (n == 0 && bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    if (bytes.endsWith('\r')) bytes.chop(1);
    // Rejects every byte below 0x20 except tab, which also catches NUL and a stray CR in mid-line.
    for (const char b : bytes)
      if (static_cast<unsigned char>(b) < 0x20 && b != '\t')
        AliasFileError(file, line, "holds binary data; an alias file is text");
    // A fresh stateless decoder per line, so hasError below reports only this line's bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = QString(utf8(bytes)).trimmed();
    if (utf8.hasError()) AliasFileError(file, line, "is not UTF-8 text");
    if (text.isEmpty() || text.startsWith(u';') || text.startsWith(u'#')) continue;
    if (text.startsWith(u'[')) {
      // "[ ]" passes the bracket check but fails on its empty trimmed name.
      if (!text.endsWith(u']')) AliasFileError(file, line, "a section header needs its closing ]");
      TIniSection s;
      s.Name = text.mid(1, text.size() - 2).trimmed();
      s.Line = line;
      if (s.Name.isEmpty()) AliasFileError(file, line, "a section needs the alias's name");
      sections.push_back(std::move(s));
      continue;
    }
    const qsizetype eq = text.indexOf(u'=');
    // eq <= 0 rejects both lines without '=' and lines that begin with '=' (an empty key).
    if (eq <= 0) AliasFileError(file, line, "expected a section [NAME] or a line key=value");
    // Keys before the first section belong to no alias.
    if (!sections.empty())
      sections.back().Entries.push_back({text.left(eq).trimmed().toLower(), IniValue(text.mid(eq + 1).trimmed(), file, line), line});
  }
  return sections;
}

// Compares case-insensitively; any other word, including an empty value, raises with the key and
// value.
bool IniBool(const TIniEntry& e, const QString& file) {
  const QString v = e.Value.toLower();
  if (v == "true" || v == "yes" || v == "on" || v == "1") return true;
  if (v == "false" || v == "no" || v == "off" || v == "0") return false;
  AliasFileError(file, e.Line, e.Key.toStdString() + " must be true or false, not '" + e.Value.toStdString() + "'");
}

// A number of seconds or a port; an empty value leaves the default.
int IniNumber(const TIniEntry& e, const QString& file, int max, int fallback) {
  if (e.Value.isEmpty()) return fallback;
  bool ok = false;
  const int v = e.Value.toInt(&ok);
  if (!ok || v < 0 || v > max)
    AliasFileError(file, e.Line, e.Key.toStdString() + " must be a whole number from 0 to " + std::to_string(max) +
                                     ", not '" + e.Value.toStdString() + "'");
  return v;
}

// The sample alias starts read-only, but a readonly key in its section overrides that because it
// is assigned later in the loop. A repeated key takes its last value, and unknown keys are
// ignored.
TAliasParams AliasFromSection(const TIniSection& s, const QString& file, const String& upper) {
  TAliasParams p;
  p.ReadOnly = upper == kSampleAlias;
  QString driver, passfile;
  // Needs a start or a blank or ';' before "password", so "mypassword=" is not taken for a
  // password option; case is ignored.
  static const QRegularExpression passwordOption(QStringLiteral("(^|[\\s;])password\\s*="),
                                                 QRegularExpression::CaseInsensitiveOption);
  const std::string keep =
      "; keep it in the driver's password file (PGPASSFILE or ~/.pgpass for PostgreSQL) instead";
  for (const TIniEntry& e : s.Entries) {
    const QString& k = e.Key;
    if (k == "password" || k == "pass")
      AliasFileError(file, e.Line, "alias '" + s.Name.toStdString() + "' carries a password" + keep);
    if (k == "driver") driver = e.Value;
    else if (k == "database") p.Database = FromQString(e.Value);
    else if (k == "host") p.Host = FromQString(e.Value);
    else if (k == "port") p.Port = IniNumber(e, file, 65535, p.Port);
    else if (k == "user") p.User = FromQString(e.Value);
    else if (k == "options") {
      if (passwordOption.match(e.Value).hasMatch())
        AliasFileError(file, e.Line, "the options of alias '" + s.Name.toStdString() + "' carry a password" + keep);
      p.Options = FromQString(e.Value);
    } else if (k == "passfile") passfile = e.Value;
    else if (k == "readonly") p.ReadOnly = IniBool(e, file);
    else if (k == "connect_timeout") p.ConnectTimeout = IniNumber(e, file, 86400, p.ConnectTimeout);
    else if (k == "read_timeout") p.ReadTimeout = IniNumber(e, file, 86400, p.ReadTimeout);
  }
  // An empty driver key defaults to QSQLITE.
  p.Driver = DriverName(driver.isEmpty() ? QStringLiteral("QSQLITE") : driver);
  // passfile reaches only PostgreSQL, e.g. options "sslmode=require" and passfile "/p" give
  // "sslmode=require;passfile=/p".
  if (!passfile.isEmpty() && p.Driver == u"QPSQL")
    p.Options += String(p.Options.empty() ? u"" : u";") + u"passfile=" + FromQString(passfile);
  return p;
}

QString ConnectionPrefix(const String& upper) {
  return QStringLiteral("vxreport/") + ToQString(upper) + QLatin1Char('/');
}

// Per alias, per generation, per process (a forked child must never share its parent's
// handle) and per thread (Qt connections belong to the thread that made them).
// A read-only connection is another one than a writable one of the same alias, so that
// neither is taken for the other when the alias's or the program's setting changes.
QString ConnectionName(const String& upper, int generation, bool readOnly) {
  return ConnectionPrefix(upper) + QString::number(generation) +
         (readOnly ? QStringLiteral("r") : QString()) + QLatin1Char('/') +
         QString::number(getpid()) + QLatin1Char('/') +
         QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

// Removes every generation and both modes of the alias, but only the calling process's and
// thread's connections; other threads keep theirs.
void RemoveThreadConnections(const String& upper) {
  const QString prefix = ConnectionPrefix(upper);
  const QString suffix = QLatin1Char('/') + QString::number(getpid()) + QLatin1Char('/') +
                         QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
  for (const QString& name : QSqlDatabase::connectionNames()) {
    if (!name.startsWith(prefix) || !name.endsWith(suffix)) continue;
    {
      QSqlDatabase db = QSqlDatabase::database(name, false);
      if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(name);
  }
}

}  // namespace

String TDatabaseAliases::ConfigFile() {
  return FromQString(EnvDir("XDG_CONFIG_HOME", ".config") + "/vxreport/aliases.ini");
}

// Upper-cases the name, e.g. "sales" gives ".../vxreport/SALES.sqlite".
String TDatabaseAliases::DefaultDatabaseFile(const String& Name) {
  return FromQString(EnvDir("XDG_DATA_HOME", ".local/share") + "/vxreport/" +
                     ToQString(UpperCase(Name)) + ".sqlite");
}

// Bumping the generation makes the next AliasConnection build a new name, so a connection opened
// with the old parameters is never reused in any thread.
void TDatabaseAliases::Register(const String& Name, const TAliasParams& Params) {
  const String upper = UpperCase(Trim(Name));
  if (upper.empty()) throw EDatabaseError("An alias needs a name");
  {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    r.Aliases[upper] = Params;
    ++r.Generation[upper];
  }
  RemoveThreadConnections(upper);
}

// Bumps the generation even when nothing was registered. Find can still resolve the name
// afterwards from the alias file or the default database file.
bool TDatabaseAliases::Unregister(const String& Name) {
  const String upper = UpperCase(Trim(Name));
  bool had = false;
  {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    had = r.Aliases.erase(upper) > 0;
    ++r.Generation[upper];
  }
  RemoveThreadConnections(upper);
  return had;
}

// Takes effect at the next AliasConnection; since read-only connections have their own names, an
// open writable one is not handed out instead.
void TDatabaseAliases::SetAlwaysReadOnly(bool Value) { ForcedReadOnly = Value; }

bool TDatabaseAliases::AlwaysReadOnly() { return ForcedReadOnly; }

// parts[1] is the upper-cased alias, so each matching name removes all of that alias's connections
// for this process and thread. The list iterated is a copy, so removals during the loop do not
// disturb it.
void TDatabaseAliases::CloseConnections() {
  for (const QString& name : QSqlDatabase::connectionNames()) {
    if (!name.startsWith(QStringLiteral("vxreport/"))) continue;
    const QStringList parts = name.split(QLatin1Char('/'));
    if (parts.size() == 5 && parts[3] == QString::number(getpid()) &&
        parts[4] == QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId())))
      RemoveThreadConnections(FromQString(parts[1]));
  }
}

// Server connections ------------------------------------------------------------------------

namespace {

// libpq's own functions, from the library the PostgreSQL driver already loaded (the driver
// hands out its PGconn; nothing here links against libpq).
template <class F>
F LibpqFunction(const char* name) {
  // RTLD_NOLOAD only returns a handle when libpq is already loaded and never loads it; otherwise
  // the result is nullptr.
  void* lib = dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD);
  return lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
}

// Gives nullptr for any driver whose handle is not a libpq connection, which is how non-PostgreSQL
// connections are told apart.
void* PgConnection(const QSqlDatabase& db) {
  if (!db.driver()) return nullptr;
  const QVariant h = db.driver()->handle();
  // Qt names the type by libpq's struct (pg_conn*) or by its typedef (PGconn*).
  if (!h.isValid() || (qstrcmp(h.typeName(), "pg_conn*") != 0 && qstrcmp(h.typeName(), "PGconn*") != 0))
    return nullptr;
  return *static_cast<void* const*>(h.constData());
}

}  // namespace

// (libpq's functions are looked up once a PostgreSQL connection exists, so libpq is loaded.)
bool ConnectionBroken(const QSqlDatabase& db) {
  void* conn = PgConnection(db);
  if (!conn) return false;
  static const auto status = LibpqFunction<int (*)(const void*)>("PQstatus");
  return status && status(conn) != 0;  // CONNECTION_OK is 0
}

std::string ServerSilentMessage(int seconds) {
  return "the database server did not answer within " + std::to_string(seconds) +
         " seconds (the alias's read_timeout); the connection was closed";
}

// A watch starts its thread only for a positive limit and a PostgreSQL connection with a valid
// socket. Alive stamps the start time before the thread first reads it.
TServerWatch::TServerWatch(const QSqlDatabase& db, int seconds) {
  void* conn = PgConnection(db);
  if (seconds <= 0 || !conn) return;
  static const auto socketOf = LibpqFunction<int (*)(const void*)>("PQsocket");
  if (!socketOf) return;
  FSocket = socketOf(conn);
  if (FSocket < 0) return;
  FLimit = std::chrono::seconds(seconds);
  Alive();
  FThread = std::thread([this] { Run(); });
}

TServerWatch::~TServerWatch() { Stop(); }

// Stores the steady clock's tick count, which Run turns back into a time point. A call from
// another thread pushes the deadline back.
void TServerWatch::Alive() {
  FLast = std::chrono::steady_clock::now().time_since_epoch().count();
}

// The flag is set under the lock so Run cannot miss the wakeup between its check and its wait. A
// second call finds no joinable thread and just returns whether the watch fired, as
// AliasConnection relies on.
bool TServerWatch::Stop() {
  if (FThread.joinable()) {
    {
      std::lock_guard<std::mutex> g(FLock);
      FStop = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  return FFired;
}

// The deadline is recomputed on every wake from FLast, so Alive extends it and spurious wakeups
// are harmless. Example: a 30 s limit with Alive at 0 s and 20 s wakes at 30 s, waits until 50 s
// and fires then unless stopped.
void TServerWatch::Run() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> l(FLock);
  while (!FStop) {
    const Clock::time_point deadline = Clock::time_point(Clock::duration(FLast.load())) + FLimit;
    if (Clock::now() >= deadline) {
      // The blocked read or write of the driver ends at once, as on a lost connection.
      ::shutdown(FSocket, SHUT_RDWR);
      FFired = true;
      return;
    }
    FWake.wait_until(l, deadline);
  }
}

// A registered alias wins without reading the file. Otherwise a malformed alias file raises for
// any lookup, even one the default database file would have answered.
std::optional<TAliasParams> TDatabaseAliases::Find(const String& Name) {
  const String upper = UpperCase(Trim(Name));
  if (upper.empty()) return std::nullopt;
  {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    auto it = r.Aliases.find(upper);
    if (it != r.Aliases.end()) return it->second;
  }
  const QString config = ToQString(ConfigFile());
  if (const std::optional<QByteArray> data = ReadAliasFile(config)) {
    const std::vector<TIniSection> sections = ParseAliasFile(config, *data);
    const TIniSection* found = nullptr;
    for (const TIniSection& s : sections) {
      if (FromQString(s.Name.toUpper()) != upper) continue;
      if (found)
        AliasFileError(config, s.Line,
                       "a second section for alias '" + ToUtf8(upper) + "' (the first is [" +
                           found->Name.toStdString() + "] on line " + std::to_string(found->Line) +
                           "; names compare without case): keep one");
      found = &s;
    }
    if (found) return AliasFromSection(*found, config, upper);
  }
  // The last resort is an existing default SQLite file; without one the alias is not found.
  const String file = DefaultDatabaseFile(Name);
  if (QFileInfo::exists(ToQString(file))) {
    TAliasParams p;
    p.Database = file;
    p.ReadOnly = upper == kSampleAlias;
    return p;
  }
  return std::nullopt;
}

TAliasConnection AliasConnection(const String& Name) {
  const String upper = UpperCase(Trim(Name));
  std::optional<TAliasParams> params = TDatabaseAliases::Find(Name);
  if (!params) AliasNotFound(Name);
  int generation = 0;
  {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    generation = r.Generation[upper];
  }
  TAliasConnection out;
  // Read-only when either the alias or the program-wide setting asks for it.
  out.ReadOnly = params->ReadOnly || ForcedReadOnly.load();
  out.ReadTimeout = params->ReadTimeout;
  const QString cname = ConnectionName(upper, generation, out.ReadOnly);
  // Only an open connection is reused; a closed one of the same name is reconfigured and reopened
  // below.
  if (QSqlDatabase::contains(cname)) {
    QSqlDatabase db = QSqlDatabase::database(cname, false);
    if (db.isOpen()) {
      out.Db = db;
      return out;
    }
  }
  const QString driver = ToQString(params->Driver);
  if (!QSqlDatabase::isDriverAvailable(driver))
    throw EDatabaseError("Alias '" + ToUtf8(Name) + "': database driver " + ToUtf8(params->Driver) +
                         " is not available");
  QString options = ToQString(params->Options);
  auto prepend = [&](const QString& option) {
    options = options.isEmpty() ? option : option + QLatin1Char(';') + options;
  };
  // SQLite needs a database path. A missing file raises unless CreateIfMissing, in which case its
  // folder is made so that opening can create it.
  if (driver == "QSQLITE") {
    const QFileInfo file(ToQString(params->Database));
    if (params->Database.empty())
      throw EDatabaseError("Alias '" + ToUtf8(Name) + "' names no database file");
    if (!file.exists()) {
      if (!params->CreateIfMissing)
        throw EDatabaseError("Alias '" + ToUtf8(Name) + "': database file '" +
                             ToUtf8(params->Database) + "' does not exist");
      QDir().mkpath(file.absolutePath());
    }
    if (out.ReadOnly) prepend(QStringLiteral("QSQLITE_OPEN_READONLY"));
  } else if (driver == "QPSQL") {
    // The server must answer the connection within the timeout (libpq waits at least 2 s);
    // a connect_timeout among the alias's own options wins.
    static const QRegularExpression own(QStringLiteral("(^|[\\s;])connect_timeout\\s*="));
    // Prepended only for a positive timeout when the options hold no connect_timeout of their own,
    // e.g. 10 and "sslmode=require" give "connect_timeout=10;sslmode=require".
    if (params->ConnectTimeout > 0 && !own.match(options).hasMatch())
      prepend(QStringLiteral("connect_timeout=") + QString::number(params->ConnectTimeout));
  }
  std::string failure;
  {
    QSqlDatabase db = QSqlDatabase::contains(cname) ? QSqlDatabase::database(cname, false)
                                                    : QSqlDatabase::addDatabase(driver, cname);
    db.setDatabaseName(ToQString(params->Database));
    db.setHostName(ToQString(params->Host));
    // Port 0 leaves the driver's default port.
    if (params->Port > 0) db.setPort(params->Port);
    db.setUserName(ToQString(params->User));
    db.setConnectOptions(options);
    if (db.open()) {
      // Writable connections and non-PostgreSQL ones need no session setting and are returned at
      // once.
      if (!out.ReadOnly || driver != "QPSQL") {
        out.Db = db;
        return out;
      }
      // Every transaction of the session is read-only unless it says otherwise; a query
      // also runs in a read-only transaction of its own (Query.cpp).
      TServerWatch watch(db, params->ReadTimeout);
      QSqlQuery set(db);
      // A success counts only if the watch did not fire meanwhile; a fired watch means the server
      // went silent.
      if (set.exec(QStringLiteral("SET default_transaction_read_only = on")) && !watch.Stop()) {
        out.Db = db;
        return out;
      }
      // The second Stop just reports the fired flag, choosing the timeout message over the
      // driver's error text.
      failure = watch.Stop() ? ServerSilentMessage(params->ReadTimeout)
                             : set.lastError().text().trimmed().toStdString();
    } else {
      failure = db.lastError().text().trimmed().toStdString();
    }
  }
  // Runs after the block has dropped its handle, so a failed connection leaves no name behind and
  // the next call starts afresh.
  QSqlDatabase::removeDatabase(cname);
  throw EDatabaseError("Alias '" + ToUtf8(Name) + "': " + failure);
}

// Drops only the calling thread's connections for the alias, of every generation and mode.
void DropAliasConnection(const String& Name) { RemoveThreadConnections(UpperCase(Trim(Name))); }

}  // namespace vx
