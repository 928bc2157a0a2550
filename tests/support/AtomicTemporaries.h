// The temporary files an atomic save leaves in a folder while it writes (".vxtmp-..."): a
// save that ended, however it ended, must leave none.
#pragma once
#include <dirent.h>

#include <string>
#include <vector>

inline std::vector<std::string> AtomicTemporaries(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name).rfind(".vxtmp-", 0) == 0) out.push_back(e->d_name);
    ::closedir(d);
  }
  return out;
}
