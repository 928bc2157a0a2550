#include "platform/data/Query.h"

#include <dlfcn.h>

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "platform/core/Memory.h"
#include "platform/core/QtText.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/data/DatabaseConnection.h"
#include "platform/data/MoneyText.h"
#include "platform/data/SelectTypes.h"

using namespace vx;

namespace {

// The SQL text as a stored form keeps it: SQL.Strings = ( 'line' 'line' ).
class TSQLStrings : public TStringList {
 public:
  void DefineProperties(TFiler& Filer) override {
    TStringList::DefineProperties(Filer);
    Filer.DefineProperty(
        "Strings",
        [this](TReader& r) {
          Clear();
          r.ReadListBegin();
          while (!r.EndOfList()) Add(r.ReadString());
          r.ReadListEnd();
        },
        [this](TWriter& w) {
          w.WriteListBegin();
          for (const String& s : Items()) w.WriteString(s);
          w.WriteListEnd();
        },
        Count() > 0);
  }
};

// Fixed-size chunks: growing never copies what was read, so the peak stays near the size.
template <class T, size_t Bits = 16>
class TChunked {
 public:
  void push_back(const T& v) {
    if ((FSize & kMask) == 0) FChunks.emplace_back(new T[kChunk]);
    FChunks.back()[FSize & kMask] = v;
    ++FSize;
  }
  const T& operator[](size_t i) const { return FChunks[i >> Bits][i & kMask]; }
  T& operator[](size_t i) { return FChunks[i >> Bits][i & kMask]; }
  size_t size() const { return FSize; }

 private:
  static constexpr size_t kChunk = size_t(1) << Bits, kMask = kChunk - 1;
  std::vector<std::unique_ptr<T[]>> FChunks;
  size_t FSize = 0;
};

enum class TStoreKind { Int, Float, Date, Bool, Text };

TStoreKind StoreKindOf(TFieldType t) {
  switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: return TStoreKind::Int;
    case ftFloat: case ftCurrency: case ftBCD: return TStoreKind::Float;
    case ftDate: case ftTime: case ftDateTime: return TStoreKind::Date;
    case ftBoolean: return TStoreKind::Bool;
    default: return TStoreKind::Text;
  }
}

// Text arena of one column: 1M-unit chunks, a text never spans two. A position is
// chunk << 20 | offset in 32 bits; a text longer than a chunk gets a chunk of its own and
// reserves the slotCount it covers, so positions stay increasing.
class TTextArena {
 public:
  static constexpr uint32_t kBits = 20, kChunk = 1u << kBits;
  uint32_t Append(const char16_t* s, size_t n) {
    if (n > kChunk) {
      const size_t slotCount = (n + kChunk - 1) / kChunk;
      Reserve(slotCount);
      const uint32_t pos = static_cast<uint32_t>(FChunks.size() << kBits);
      FChunks.emplace_back(new char16_t[n]);
      std::copy(s, s + n, FChunks.back().get());
      FUsed.push_back(static_cast<uint32_t>(n));
      FCapacity.push_back(static_cast<uint32_t>(n));
      // The slotCount the text covers stay empty so that positions keep increasing.
      for (size_t i = 1; i < slotCount; ++i) {
        FChunks.emplace_back();
        FUsed.push_back(0);
        FCapacity.push_back(0);
      }
      return pos;
    }
    if (FChunks.empty() || FUsed.back() + n > FCapacity.back()) NewChunk();
    const uint32_t pos = Here();
    std::copy(s, s + n, FChunks.back().get() + FUsed.back());
    FUsed.back() += static_cast<uint32_t>(n);
    return pos;
  }
  // Where the next text would start (an empty text starts and ends there). Always inside an
  // existing chunk: a position just past a full chunk would name a chunk that may never come.
  uint32_t Here() {
    if (FChunks.empty() || FUsed.back() >= kChunk) NewChunk();
    return static_cast<uint32_t>(((FChunks.size() - 1) << kBits) + FUsed.back());
  }
  uint32_t ChunkEnd(uint32_t pos) const { return ((pos >> kBits) << kBits) + FUsed[pos >> kBits]; }
  const char16_t* At(uint32_t pos) const {
    const auto& chunk = FChunks[pos >> kBits];
    return chunk ? chunk.get() + (pos & (kChunk - 1)) : u"";
  }

 private:
  void Reserve(size_t slotCount) {
    if (FChunks.size() + slotCount > (size_t(1) << (32 - kBits)))
      throw EDatabaseError("The result's texts exceed the query's text store (4G characters)");
  }
  void NewChunk() {
    Reserve(1);
    FChunks.emplace_back(new char16_t[kChunk]);
    FUsed.push_back(0);
    FCapacity.push_back(kChunk);
  }
  std::vector<std::unique_ptr<char16_t[]>> FChunks;
  std::vector<uint32_t> FUsed, FCapacity;
};

}  // namespace

struct TQuery::TStore {
  struct TColumn {
    TStoreKind Kind = TStoreKind::Text;
    TChunked<int64_t> Ints;     // Int, Bool
    TChunked<double> Floats;    // Float, Date
    TChunked<uint32_t> Starts;  // Text: start position of row i in Arena
    TTextArena Arena;
    std::vector<uint64_t> Nulls;  // bit per row, allocated at the first null
    // PostgreSQL money read from its text: Floats hold the amount in the currency's minor
    // units (MoneyText.h) until the query has learnt how many decimals the server's money
    // has, once all rows are read.
    bool MoneyText = false;
    // Cells the column's type cannot hold (text in a number column of a weakly typed
    // database): kept as text instead of being lost.
    std::unordered_map<int64_t, String> Odd;
  };
  std::vector<TColumn> Columns;
  int64_t Rows = 0;
};

namespace {

bool IsNullAt(const TQuery::TStore::TColumn& c, int64_t row) {
  const size_t w = static_cast<size_t>(row) >> 6;
  return w < c.Nulls.size() && (c.Nulls[w] >> (row & 63) & 1);
}

void SetNull(TQuery::TStore::TColumn& c, int64_t row) {
  const size_t w = static_cast<size_t>(row) >> 6;
  if (c.Nulls.size() <= w) c.Nulls.resize(w + 1 + c.Nulls.size() / 2, 0);
  c.Nulls[w] |= uint64_t(1) << (row & 63);
}

// Declared SQL type name to field type and size.
TFieldType TypeFromDeclared(const QString& declared, Integer& size) {
  size = 0;
  const QString t = declared.trimmed().toUpper();
  if (t.isEmpty()) return ftUnknown;
  static const QRegularExpression len(QStringLiteral("\\(\\s*(\\d+)"));
  const QRegularExpressionMatch m = len.match(t);
  const QString base = t.left(t.indexOf(QLatin1Char('('))).trimmed();
  auto has = [&](const char* s) { return base.contains(QLatin1String(s)); };
  if (base == "SMALLINT" || base == "INT2") return ftSmallint;
  if (base == "BIGINT" || base == "INT8") return ftLargeint;
  if (base == "BOOLEAN" || base == "BOOL") return ftBoolean;
  if (base == "MONEY" || base == "CURRENCY") return ftCurrency;
  if (has("INT")) return ftInteger;
  if (base == "DATE") return ftDate;
  if (base == "TIME" || base.startsWith("TIME WITHOUT") || base.startsWith("TIME WITH ")) return ftTime;
  if (has("TIMESTAMP") || has("DATETIME")) return ftDateTime;
  if (has("NUMERIC") || has("DECIMAL")) return ftBCD;
  if (has("REAL") || has("FLOA") || has("DOUB")) return ftFloat;
  if (has("CHAR") || has("TEXT") || has("CLOB") || has("STRING")) {
    if (m.hasMatch()) size = m.captured(1).toInt();
    return ftString;
  }
  return ftUnknown;
}

// PostgreSQL type OIDs (stable across versions).
TFieldType TypeFromPgOid(int oid, int length, Integer& size) {
  size = 0;
  switch (oid) {
    case 21: return ftSmallint;
    case 23: case 26: return ftInteger;
    case 20: return ftLargeint;
    case 700: case 701: return ftFloat;
    case 1700: return ftBCD;
    case 790: return ftCurrency;
    case 16: return ftBoolean;
    case 1082: return ftDate;
    case 1083: case 1266: return ftTime;
    case 1114: case 1184: return ftDateTime;
    case 25: case 1042: case 1043: case 19: case 18:
      size = (oid == 1042 || oid == 1043) && length > 0 ? length : 0;
      return ftString;
    default: return ftUnknown;
  }
}

TFieldType TypeFromMeta(const QMetaType& t) {
  switch (t.id()) {
    case QMetaType::Bool: return ftBoolean;
    case QMetaType::Short: case QMetaType::UShort: return ftSmallint;
    case QMetaType::Int: case QMetaType::UInt: return ftInteger;
    case QMetaType::LongLong: case QMetaType::ULongLong: return ftLargeint;
    case QMetaType::Double: case QMetaType::Float: return ftFloat;
    case QMetaType::QDate: return ftDate;
    case QMetaType::QTime: return ftTime;
    case QMetaType::QDateTime: return ftDateTime;
    case QMetaType::QString: return ftString;
    default: return ftUnknown;
  }
}

// SQLite's declared column types, which Qt folds into a few metatypes: asked of SQLite itself
// through the library the driver already loaded.
QString SqliteDeclaredType(QSqlQuery& q, int col) {
  using TDecl = const char* (*)(void*, int);
  static TDecl decl = [] {
    void* lib = dlopen("libsqlite3.so.0", RTLD_LAZY | RTLD_NOLOAD);
    return lib ? reinterpret_cast<TDecl>(dlsym(lib, "sqlite3_column_decltype")) : nullptr;
  }();
  if (!decl || !q.result()) return {};
  const QVariant h = q.result()->handle();
  if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0) return {};
  void* stmt = *static_cast<void* const*>(h.constData());
  if (!stmt) return {};
  const char* d = decl(stmt, col);
  return d ? QString::fromUtf8(d) : QString();
}

double DateTimeOf(const QDate& d, const QTime& t) {
  double v = 0;
  if (d.isValid()) v = EncodeDate(d.year(), d.month(), d.day());
  if (t.isValid()) v += EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
  return v;
}

// Text forms a weakly typed database stores dates in.
bool ParseDateText(const QString& s, TFieldType type, double& out) {
  const QString t = s.trimmed();
  if (type == ftTime) {
    for (const char* f : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm", "H:mm:ss"}) {
      const QTime tm = QTime::fromString(t, QLatin1String(f));
      if (tm.isValid()) {
        out = DateTimeOf(QDate(), tm);
        return true;
      }
    }
    return false;
  }
  QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!dt.isValid()) dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  if (!dt.isValid()) dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!dt.isValid()) dt = QDateTime::fromString(t, QStringLiteral("yyyy/MM/dd HH:mm:ss"));
  if (dt.isValid()) {
    out = DateTimeOf(dt.date(), dt.time());
    return true;
  }
  for (const char* f : {"yyyy-MM-dd", "yyyy/MM/dd"}) {
    const QDate d = QDate::fromString(t, QLatin1String(f));
    if (d.isValid()) {
      out = DateTimeOf(d, QTime());
      return true;
    }
  }
  return false;
}

bool ParseNumber(const QString& s, double& out) {
  const std::string t = s.trimmed().toStdString();
  if (t.empty()) return false;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  return ec == std::errc() && end == t.data() + t.size() && std::isfinite(out);
}

// The number of decimals of the server's money under the session's lc_monetary (MoneyText.h).
// Asked once per query that reads money, after its rows, so that a SET lc_monetary by the
// program is followed.
int PgMoneyDecimals(QSqlDatabase& db) {
  QSqlQuery probe(db);
  if (!probe.exec(QStringLiteral("SELECT '1'::money")) || !probe.next())
    throw EDatabaseError("Cannot read the server's money format: " +
                         probe.lastError().text().trimmed().toStdString());
  const QString one = probe.value(0).toString();
  const int decimals = MoneyTextDecimals(FromQString(one));
  if (decimals < 0)
    throw EDatabaseError("Cannot read the server's money format: '" + one.toStdString() + "'");
  return decimals;
}

// SQLite gives an expression column no declared type. The items that PostgreSQL would type
// as money (SelectTypes.h: T1.Qty*T3.Cost over a MONEY column) are money here too, so that a
// report reads the same from both databases; a column reference in them is typed by
// preparing it alone over the statement's FROM clause. ftUnknown for every other column.
std::vector<TFieldType> SqliteMoneyExpressions(QSqlDatabase& db, const QString& sql,
                                               const std::vector<bool>& undecided) {
  std::vector<TFieldType> out(undecided.size(), ftUnknown);
  const std::optional<TSelectShape> shape = SelectShape(FromQString(sql));
  if (!shape || shape->Items.size() != undecided.size()) return out;
  std::unordered_map<String, TFieldType> known;
  TSelectTypeResolver r;
  r.Column = [&](const String& ref) {
    auto it = known.find(ref);
    if (it != known.end()) return it->second;
    TFieldType t = ftUnknown;
    QSqlQuery probe(db);
    Integer size = 0;
    if (probe.prepare(ToQString(u"SELECT " + ref + u" " + shape->From)))
      t = TypeFromDeclared(SqliteDeclaredType(probe, 0), size);
    return known[ref] = t;
  };
  r.TypeName = [](const String& name) {
    Integer size = 0;
    return TypeFromDeclared(ToQString(name), size);
  };
  for (size_t i = 0; i < undecided.size(); ++i)
    if (undecided[i]) out[i] = MoneyExpressionType(shape->Items[i], r);
  return out;
}

// Skips a quoted text or name from its opening quote; a doubled quote stands for itself, and
// with backslashes a backslash escapes the next character. The end of the SQL when unclosed.
qsizetype SkipQuoted(const QString& sql, qsizetype i, QChar quote, bool backslashes) {
  for (qsizetype j = i + 1; j < sql.size(); ++j) {
    if (backslashes && sql[j] == u'\\') {
      ++j;
    } else if (sql[j] == quote) {
      if (j + 1 < sql.size() && sql[j + 1] == quote) ++j;
      else return j + 1;
    }
  }
  return sql.size();
}

// Skips a comment that starts at i (-- to the end of the line, /* */ nested in PostgreSQL);
// i itself when none starts there.
qsizetype SkipComment(const QString& sql, qsizetype i, bool nested) {
  const qsizetype n = sql.size();
  if (i + 1 >= n) return i;
  if (sql[i] == u'-' && sql[i + 1] == u'-') {
    const qsizetype eol = sql.indexOf(u'\n', i);
    return eol < 0 ? n : eol + 1;
  }
  if (sql[i] != u'/' || sql[i + 1] != u'*') return i;
  int depth = 0;
  for (qsizetype j = i; j + 1 < n; ++j) {
    if (sql[j] == u'/' && sql[j + 1] == u'*' && (nested || depth == 0)) {
      ++depth;
      ++j;
    } else if (sql[j] == u'*' && sql[j + 1] == u'/') {
      if (--depth == 0) return j + 2;
      ++j;
    }
  }
  return n;
}

// The one statement of a query's SQL, without the ';' that may end it. A query runs exactly
// one statement: what follows a ';' outside texts, quoted names and comments may only be
// blanks, comments and more ';'. Nothing when a second statement follows. PostgreSQL's
// E'...' and $tag$...$tag$ texts and nested comments are read as PostgreSQL reads them,
// SQLite's [name] and `name` as SQLite does.
std::optional<QString> OneStatement(const QString& sql, bool pg) {
  const qsizetype n = sql.size();
  auto word = [&](qsizetype k) { return k >= 0 && (sql[k].isLetterOrNumber() || sql[k] == u'_' || sql[k] == u'$'); };
  qsizetype end = -1;
  for (qsizetype i = 0; i < n && end < 0;) {
    const QChar c = sql[i];
    const qsizetype comment = SkipComment(sql, i, pg);
    if (comment != i) {
      i = comment;
    } else if (c == u'\'') {
      const bool escapes = pg && i > 0 && (sql[i - 1] == u'E' || sql[i - 1] == u'e') && !word(i - 2);
      i = SkipQuoted(sql, i, c, escapes);
    } else if (c == u'"' || (!pg && c == u'`')) {
      i = SkipQuoted(sql, i, c, false);
    } else if (!pg && c == u'[') {
      const qsizetype close = sql.indexOf(u']', i + 1);
      i = close < 0 ? n : close + 1;
    } else if (pg && c == u'$' && !word(i - 1)) {
      qsizetype j = i + 1;
      while (j < n && (sql[j].isLetter() || sql[j] == u'_' || (j > i + 1 && sql[j].isDigit()))) ++j;
      if (j < n && sql[j] == u'$') {
        const QString tag = sql.mid(i, j - i + 1);
        const qsizetype close = sql.indexOf(tag, j + 1);
        i = close < 0 ? n : close + tag.size();
      } else {
        i = j;
      }
    } else if (c == u';') {
      end = i;
    } else {
      ++i;
    }
  }
  if (end < 0) return sql;
  for (qsizetype i = end; i < n;) {
    const qsizetype comment = SkipComment(sql, i, pg);
    if (comment != i) i = comment;
    else if (sql[i].isSpace() || sql[i] == u';') ++i;
    else return std::nullopt;
  }
  return sql.left(end).trimmed();
}

void AppendText(TQuery::TStore::TColumn& c, const QString& s) {
  c.Starts.push_back(s.isEmpty() ? c.Arena.Here()
                                 : c.Arena.Append(reinterpret_cast<const char16_t*>(s.utf16()),
                                                  static_cast<size_t>(s.size())));
}

// Appends one cell; a value the column's kind cannot hold is kept as text.
void AppendCell(TQuery::TStore::TColumn& c, TFieldType type, int64_t row, const QVariant& v) {
  const bool null = v.isNull();
  auto placeholder = [&] {
    switch (c.Kind) {
      case TStoreKind::Int: case TStoreKind::Bool: c.Ints.push_back(0); break;
      case TStoreKind::Float: case TStoreKind::Date: c.Floats.push_back(0); break;
      case TStoreKind::Text: c.Starts.push_back(c.Arena.Here()); break;
    }
  };
  if (null) {
    placeholder();
    SetNull(c, row);
    return;
  }
  const int id = v.metaType().id();
  switch (c.Kind) {
    case TStoreKind::Text:
      AppendText(c, v.toString());
      return;
    case TStoreKind::Int:
    case TStoreKind::Bool: {
      if (id == QMetaType::Bool || id == QMetaType::Int || id == QMetaType::LongLong ||
          id == QMetaType::UInt || id == QMetaType::Short || id == QMetaType::ULongLong) {
        c.Ints.push_back(v.toLongLong());
        return;
      }
      double d = 0;
      const QString s = v.toString();
      if (c.Kind == TStoreKind::Bool) {
        const QString u = s.trimmed().toLower();
        if (u == "true" || u == "t") { c.Ints.push_back(1); return; }
        if (u == "false" || u == "f") { c.Ints.push_back(0); return; }
      }
      if ((id == QMetaType::Double ? (d = v.toDouble(), true) : ParseNumber(s, d)) &&
          d == std::trunc(d) && std::fabs(d) < 9.2e18) {
        c.Ints.push_back(static_cast<int64_t>(d));
        return;
      }
      break;
    }
    case TStoreKind::Float: {
      double d = 0;
      if (c.MoneyText) {
        const QString t = v.toString();
        const StringView text(reinterpret_cast<const char16_t*>(t.utf16()), static_cast<size_t>(t.size()));
        if (id == QMetaType::QString && MoneyTextMinorUnits(text, d)) {
          c.Floats.push_back(d);
          return;
        }
        break;
      }
      if (id == QMetaType::Double || id == QMetaType::Int || id == QMetaType::LongLong ||
          id == QMetaType::Float || id == QMetaType::UInt) {
        c.Floats.push_back(v.toDouble());
        return;
      }
      if (ParseNumber(v.toString(), d)) {
        c.Floats.push_back(d);
        return;
      }
      break;
    }
    case TStoreKind::Date: {
      double d = 0;
      if (id == QMetaType::QDate) d = DateTimeOf(v.toDate(), QTime());
      else if (id == QMetaType::QTime) d = DateTimeOf(QDate(), v.toTime());
      else if (id == QMetaType::QDateTime) d = DateTimeOf(v.toDateTime().date(), v.toDateTime().time());
      else if (!ParseDateText(v.toString(), type, d)) break;
      c.Floats.push_back(d);
      return;
    }
  }
  placeholder();
  c.Odd.emplace(row, FromQString(v.toString()));
}

std::string DriverMessage(const QSqlError& e) {
  QString t = e.text().trimmed();
  return (t.isEmpty() ? QStringLiteral("unknown database error") : t).toStdString();
}

// One statement on the connection of an alias: the SQL checked to hold one statement, the
// server watched for silence, and on a read-only PostgreSQL connection a read-only
// transaction around it that is rolled back, so that not even a session setting the
// statement makes (set_config, SET) outlives it. End() (or the destructor) closes the run and
// drops a connection that was lost or cut, so the next query connects afresh.
class TStatementRun {
 public:
  TStatementRun(const String& Alias, const String& QueryName, const String& Sql)
      : FAlias(Alias), FConn(AliasConnection(Alias)) {
    const QString text = ToQString(Sql).trimmed();
    if (text.isEmpty()) throw EDatabaseError(ToUtf8(QueryName) + ": No SQL statement available");
    const bool pg = FConn.Db.driverName() == "QPSQL";
    const std::optional<QString> one = OneStatement(text, pg);
    if (!one)
      throw EDatabaseError(ToUtf8(QueryName) +
                           ": The SQL holds more than one statement; a query runs exactly one");
    FText = *one;
    FWatch = std::make_unique<TServerWatch>(FConn.Db, pg ? FConn.ReadTimeout : 0);
    if (pg && FConn.ReadOnly) {
      QSqlQuery begin(FConn.Db);
      if (!begin.exec(QStringLiteral("START TRANSACTION READ ONLY"))) {
        const QSqlError error = begin.lastError();
        begin = QSqlQuery();
        FLost = Lost(error);
        const bool silent = End();
        throw EDatabaseError(silent ? SilentMessage() : DriverMessage(error));
      }
      FTransaction = true;
    }
  }
  ~TStatementRun() { End(); }
  TStatementRun(const TStatementRun&) = delete;
  TStatementRun& operator=(const TStatementRun&) = delete;

  QSqlDatabase& Db() { return FConn.Db; }
  const QString& Text() const { return FText; }
  void Alive() { FWatch->Alive(); }
  // Raises the driver's error; the caller's queries on the connection must be gone.
  [[noreturn]] void Fail(const QSqlError& e) {
    if (Lost(e)) FLost = true;
    throw EDatabaseError(DriverMessage(e));
  }
  // From a catch of EDatabaseError: ends the run and raises the error again, or the watch's
  // own message when the watch cut the connection (the driver only saw a lost connection).
  [[noreturn]] void Rethrow() {
    if (End()) throw EDatabaseError(SilentMessage());
    throw;
  }
  // Ends the run; true when the watch cut the connection.
  bool End() {
    if (FEnded) return FSilent;
    FEnded = true;
    if (FTransaction && !FLost && !(FWatch && FWatch->Fired()) && FConn.Db.isOpen()) {
      QSqlQuery rollback(FConn.Db);
      if (!rollback.exec(QStringLiteral("ROLLBACK")) && Lost(rollback.lastError())) FLost = true;
    }
    FSilent = FWatch && FWatch->Stop();
    if (FSilent || FLost || ConnectionBroken(FConn.Db)) {
      FConn.Db = QSqlDatabase();
      DropAliasConnection(FAlias);
    }
    return FSilent;
  }

 private:
  bool Lost(const QSqlError& e) const {
    return e.type() == QSqlError::ConnectionError || !FConn.Db.isOpen() || ConnectionBroken(FConn.Db);
  }
  std::string SilentMessage() const {
    return "Alias '" + ToUtf8(FAlias) + "': " + ServerSilentMessage(FConn.ReadTimeout);
  }
  String FAlias;
  TAliasConnection FConn;
  QString FText;
  std::unique_ptr<TServerWatch> FWatch;
  bool FTransaction = false, FLost = false, FEnded = false, FSilent = false;
};

}  // namespace

TQuery::TQuery(TComponent* AOwner) : TDataSet(AOwner), FSQL(std::make_unique<TSQLStrings>()) {}

TQuery::~TQuery() {
  if (Active()) Close();
}

void TQuery::SetDatabaseName(const String& Value) {
  if (Value == FDatabaseName) return;
  if (Active()) Close();
  FDatabaseName = Value;
}

void TQuery::DeclareProperties(TPropertyList& props) {
  TDataSet::DeclareProperties(props);
  using T = TQuery;
  props.String("DatabaseName", &T::DatabaseName, &T::SetDatabaseName);
  props.Object("SQL", &T::SQL);
}

namespace {
// Rows from which closing a query hands its memory back (a few megabytes; fewer are not
// worth the walk of the heap that takes).
constexpr int64_t kReturnMemoryRows = 50000;
}  // namespace

std::vector<TDataSet::TColumnDef> TQuery::OpenSource() {
  TStatementRun run(FDatabaseName, Name(), FSQL->Text());
  QSqlDatabase& db = run.Db();
  const QString& text = run.Text();
  auto store = std::make_unique<TStore>();
  std::vector<TColumnDef> defs;
  try {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    auto fail = [&](const QSqlError& e) {
      const QSqlError error = e;
      q = QSqlQuery();
      run.Fail(error);
    };
    if (!q.exec(text)) fail(q.lastError());
    run.Alive();
    if (!q.isSelect()) throw EDatabaseError(ToUtf8(Name()) + ": The statement gives no result set");
    const QSqlRecord rec = q.record();
    const bool sqlite = db.driverName() == "QSQLITE";
    const bool pg = db.driverName() == "QPSQL";
    std::vector<bool> undecided, moneyText;
    for (int i = 0; i < rec.count(); ++i) {
      const QSqlField f = rec.field(i);
      TColumnDef d;
      d.Name = FromQString(f.name());
      if (sqlite) d.Type = TypeFromDeclared(SqliteDeclaredType(q, i), d.Size);
      else if (pg) d.Type = TypeFromPgOid(f.typeID(), f.length(), d.Size);
      if (d.Type == ftUnknown && !sqlite) d.Type = TypeFromMeta(f.metaType());
      if (d.Type == ftString && d.Size == 0 && !sqlite && !pg && f.length() > 0) d.Size = f.length();
      undecided.push_back(d.Type == ftUnknown);
      moneyText.push_back(pg && d.Type == ftCurrency);
      defs.push_back(d);
    }
    if (sqlite && std::find(undecided.begin(), undecided.end(), true) != undecided.end()) {
      const std::vector<TFieldType> money = SqliteMoneyExpressions(db, text, undecided);
      for (size_t i = 0; i < defs.size(); ++i)
        if (money[i] != ftUnknown) {
          defs[i].Type = money[i];
          undecided[i] = false;
        }
    }
    store->Columns.resize(defs.size());
    for (size_t i = 0; i < defs.size(); ++i) {
      store->Columns[i].Kind = StoreKindOf(defs[i].Type);
      store->Columns[i].MoneyText = moneyText[i];
    }
    std::vector<QVariant> firstRow;
    bool deciding = std::find(undecided.begin(), undecided.end(), true) != undecided.end();
    int64_t row = 0;
    std::vector<std::vector<QVariant>> held;  // rows read while some column's type is open
    auto flush = [&](const std::vector<QVariant>& values, int64_t r) {
      for (size_t i = 0; i < values.size(); ++i)
        AppendCell(store->Columns[i], defs[i].Type, r, values[i]);
    };
    while (q.next()) {
      run.Alive();
      std::vector<QVariant> values(defs.size());
      for (size_t i = 0; i < defs.size(); ++i) values[i] = q.value(static_cast<int>(i));
      if (deciding) {
        // Expressions have no declared type: the first non-null value decides.
        bool open = false;
        for (size_t i = 0; i < defs.size(); ++i) {
          if (!undecided[i]) continue;
          if (values[i].isNull()) {
            open = true;
            continue;
          }
          defs[i].Type = TypeFromMeta(values[i].metaType());
          if (defs[i].Type == ftUnknown) defs[i].Type = ftString;
          store->Columns[i].Kind = StoreKindOf(defs[i].Type);
          undecided[i] = false;
        }
        held.push_back(std::move(values));
        if (open) { ++row; continue; }
        deciding = false;
        for (size_t k = 0; k < held.size(); ++k) flush(held[k], static_cast<int64_t>(k));
        held.clear();
        ++row;
        continue;
      }
      flush(values, row);
      ++row;
    }
    if (q.lastError().isValid()) fail(q.lastError());
    if (deciding) {
      for (size_t i = 0; i < defs.size(); ++i)
        if (undecided[i]) {
          defs[i].Type = ftString;  // all null or no rows: a text column shows that best
          store->Columns[i].Kind = TStoreKind::Text;
        }
      for (size_t k = 0; k < held.size(); ++k) flush(held[k], static_cast<int64_t>(k));
    }
    store->Rows = row;
    if (std::find(moneyText.begin(), moneyText.end(), true) != moneyText.end()) {
      // The rows are all read, so the connection is free for one more question.
      double unit = 1;
      for (int k = PgMoneyDecimals(db); k > 0; --k) unit *= 10;
      for (TStore::TColumn& c : store->Columns)
        if (c.MoneyText)
          for (int64_t r = 0; r < row; ++r) c.Floats[static_cast<size_t>(r)] /= unit;
    }
  } catch (const EDatabaseError&) {
    run.Rethrow();
  }
  run.End();
  FStore = std::move(store);
  return defs;
}

void TQuery::CloseSource() {
  // A long result's rows are the largest thing most processes hold: once let go, their
  // memory goes back to the system instead of staying in the heap for the rest of its life.
  const bool large = FStore && FStore->Rows >= kReturnMemoryRows;
  FStore.reset();
  if (large) vx::ReturnFreedMemory();
}

int64_t TQuery::RowCount() const { return FStore ? FStore->Rows : 0; }

TVariant TQuery::CellValue(int64_t Row, int Col) const {
  const TStore::TColumn& c = FStore->Columns[Col];
  if (IsNullAt(c, Row)) return TVariant{};
  if (!c.Odd.empty()) {
    auto it = c.Odd.find(Row);
    if (it != c.Odd.end()) return it->second;
  }
  switch (c.Kind) {
    case TStoreKind::Int: return c.Ints[Row];
    case TStoreKind::Bool: return c.Ints[Row] != 0;
    case TStoreKind::Float: return c.Floats[Row];
    case TStoreKind::Date: return TDateTimeValue{c.Floats[Row]};
    case TStoreKind::Text: {
      const uint32_t start = c.Starts[Row];
      const uint32_t end = Row + 1 < static_cast<int64_t>(c.Starts.size()) &&
                                   (c.Starts[Row + 1] >> TTextArena::kBits) == (start >> TTextArena::kBits)
                               ? c.Starts[Row + 1]
                               : c.Arena.ChunkEnd(start);
      return String(c.Arena.At(start), end - start);
    }
  }
  return TVariant{};
}

void TQuery::ExecSQL() {
  TStatementRun run(FDatabaseName, Name(), FSQL->Text());
  try {
    QSqlQuery q(run.Db());
    if (!q.exec(run.Text())) {
      const QSqlError error = q.lastError();
      q = QSqlQuery();
      run.Fail(error);
    }
    FRowsAffected = q.numRowsAffected();
  } catch (const EDatabaseError&) {
    FRowsAffected = -1;
    run.Rethrow();
  }
  run.End();
}
