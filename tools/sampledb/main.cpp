// sampledb: writes the sample database of the demonstration programs.
//
//   sampledb                 the embedded SQLite file of the alias DRABBET (replaced whole)
//   sampledb --alias NAME    loads the same rows into the database an alias names, e.g. a
//                            PostgreSQL server given in the alias file (tables are replaced
//                            in one transaction; concurrent loads take turns)
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "platform/core/Exceptions.h"
#include "platform/data/Database.h"
#include "tools/sampledb/SampleDb.h"

using namespace vx;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  String alias;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--alias") == 0 && i + 1 < argc) {
      alias = FromUtf8(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: sampledb [--alias NAME]\n");
      return 2;
    }
  }
  try {
    if (alias.empty()) {
      const String file = sampledb::WriteEmbedded(u"DRABBET");
      std::printf("sample database DRABBET written to %s\n", ToUtf8(file).c_str());
    } else {
      if (!TDatabaseAliases::Find(alias)) {
        std::fprintf(stderr, "sampledb: alias '%s' not found (define it in %s)\n", ToUtf8(alias).c_str(),
                     ToUtf8(TDatabaseAliases::ConfigFile()).c_str());
        return 1;
      }
      // Writing is what this tool is for, even into an alias that reports open read-only.
      TAliasParams writable = *TDatabaseAliases::Find(alias);
      writable.ReadOnly = false;
      TDatabaseAliases::Register(alias, writable);
      sampledb::Load(alias, sampledb::Generate());
      std::printf("sample data loaded into alias %s\n", ToUtf8(alias).c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sampledb: %s\n", e.what());
    return 1;
  }
  return 0;
}
