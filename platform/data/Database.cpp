#include "platform/data/Database.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSqlError>
#include <QThread>
#include <map>
#include <mutex>

#include "platform/core/QtText.h"
#include "platform/data/DatabaseConnection.h"

namespace vx {

namespace {

struct TRegistry {
  std::mutex Lock;
  std::map<String, TAliasParams> Aliases;  // by upper-cased name
  std::map<String, int> Generation;        // bumped when an alias changes
};

TRegistry& Registry() {
  static TRegistry* r = new TRegistry;  // outlives static destruction of its users
  return *r;
}

QString EnvDir(const char* var, const char* fallback) {
  QString v = qEnvironmentVariable(var);
  if (v.isEmpty() || !QDir::isAbsolutePath(v)) v = QDir::homePath() + "/" + fallback;
  return v;
}

[[noreturn]] void AliasNotFound(const String& Name) {
  throw EDatabaseError("Alias '" + ToUtf8(Name) + "' not found");
}

String DriverName(const QString& d) {
  const QString u = d.trimmed().toUpper();
  if (u == "SQLITE" || u == "SQLITE3") return u"QSQLITE";
  if (u == "POSTGRESQL" || u == "POSTGRES" || u == "PGSQL") return u"QPSQL";
  return FromQString(u);
}

QString ConnectionPrefix(const String& upper) {
  return QStringLiteral("vxreport/") + ToQString(upper) + QLatin1Char('/');
}

// Per alias, per generation, per process (a forked child must never share its parent's
// handle) and per thread (Qt connections belong to the thread that made them).
QString ConnectionName(const String& upper, int generation) {
  return ConnectionPrefix(upper) + QString::number(generation) + QLatin1Char('/') +
         QString::number(getpid()) + QLatin1Char('/') +
         QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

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

String TDatabaseAliases::DefaultDatabaseFile(const String& Name) {
  return FromQString(EnvDir("XDG_DATA_HOME", ".local/share") + "/vxreport/" +
                     ToQString(UpperCase(Name)) + ".sqlite");
}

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

void TDatabaseAliases::CloseConnections() {
  for (const QString& name : QSqlDatabase::connectionNames()) {
    if (!name.startsWith(QStringLiteral("vxreport/"))) continue;
    const QStringList parts = name.split(QLatin1Char('/'));
    if (parts.size() == 5 && parts[3] == QString::number(getpid()) &&
        parts[4] == QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId())))
      RemoveThreadConnections(FromQString(parts[1]));
  }
}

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
  if (QFileInfo::exists(config)) {
    QSettings ini(config, QSettings::IniFormat);
    for (const QString& group : ini.childGroups()) {
      if (FromQString(group.toUpper()) != upper) continue;
      ini.beginGroup(group);
      for (const QString& key : ini.childKeys())
        if (key.compare("password", Qt::CaseInsensitive) == 0 ||
            key.compare("pass", Qt::CaseInsensitive) == 0)
          throw EDatabaseError("Alias '" + ToUtf8(Name) + "' in " + ToUtf8(ConfigFile()) +
                               " carries a password; keep it in the driver's password file "
                               "(PGPASSFILE or ~/.pgpass for PostgreSQL) instead");
      TAliasParams p;
      auto value = [&](const char* key) {
        for (const QString& k : ini.childKeys())
          if (k.compare(QLatin1String(key), Qt::CaseInsensitive) == 0) return ini.value(k).toString();
        return QString();
      };
      p.Driver = DriverName(value("driver").isEmpty() ? QStringLiteral("QSQLITE") : value("driver"));
      p.Database = FromQString(value("database"));
      p.Host = FromQString(value("host"));
      p.Port = value("port").toInt();
      p.User = FromQString(value("user"));
      p.Options = FromQString(value("options"));
      const QString passfile = value("passfile");
      if (!passfile.isEmpty() && p.Driver == u"QPSQL")
        p.Options += String(p.Options.empty() ? u"" : u";") + u"passfile=" + FromQString(passfile);
      ini.endGroup();
      return p;
    }
  }
  const String file = DefaultDatabaseFile(Name);
  if (QFileInfo::exists(ToQString(file))) {
    TAliasParams p;
    p.Database = file;
    return p;
  }
  return std::nullopt;
}

QSqlDatabase AliasConnection(const String& Name) {
  const String upper = UpperCase(Trim(Name));
  std::optional<TAliasParams> params = TDatabaseAliases::Find(Name);
  if (!params) AliasNotFound(Name);
  int generation = 0;
  {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Lock);
    generation = r.Generation[upper];
  }
  const QString cname = ConnectionName(upper, generation);
  if (QSqlDatabase::contains(cname)) {
    QSqlDatabase db = QSqlDatabase::database(cname, false);
    if (db.isOpen()) return db;
  }
  const QString driver = ToQString(params->Driver);
  if (!QSqlDatabase::isDriverAvailable(driver))
    throw EDatabaseError("Alias '" + ToUtf8(Name) + "': database driver " + ToUtf8(params->Driver) +
                         " is not available");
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
  }
  std::string failure;
  {
    QSqlDatabase db = QSqlDatabase::contains(cname) ? QSqlDatabase::database(cname, false)
                                                    : QSqlDatabase::addDatabase(driver, cname);
    db.setDatabaseName(ToQString(params->Database));
    db.setHostName(ToQString(params->Host));
    if (params->Port > 0) db.setPort(params->Port);
    db.setUserName(ToQString(params->User));
    db.setConnectOptions(ToQString(params->Options));
    if (db.open()) return db;
    failure = db.lastError().text().toStdString();
  }
  QSqlDatabase::removeDatabase(cname);
  throw EDatabaseError("Alias '" + ToUtf8(Name) + "': " + failure);
}

void DropAliasConnection(const String& Name) { RemoveThreadConnections(UpperCase(Trim(Name))); }

}  // namespace vx
