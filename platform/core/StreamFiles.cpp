// Whole-file reading and writing of component streams. Writes go through the atomic writer,
// so a failed or interrupted write never leaves half a file.
#include <algorithm>
#include <cstdio>
#include <string>

#include <sys/stat.h>

#include "platform/core/AtomicFile.h"
#include "platform/core/ScopeExit.h"
#include "platform/core/Streams.h"

// Reading stops at kMaxStoredFileSize: a device or a runaway file given by mistake (say
// /dev/zero) must end in an error, not in the process eating all memory.
TBytes ReadFileBytes(const String& FileName) {
  std::string path = ToUtf8(FileName);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw EFOpenError("Cannot open file \"" + path + "\"");
  TScopeExit close([f]() noexcept { std::fclose(f); });
  TBytes data;
  struct stat st {};
  if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    data.reserve(std::min(static_cast<size_t>(st.st_size), kMaxStoredFileSize));
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (n > kMaxStoredFileSize - data.size())
      throw EFOpenError("File \"" + path + "\" is larger than " +
                        std::to_string(kMaxStoredFileSize >> 20) + " MiB");
    data.insert(data.end(), buf, buf + n);
  }
  if (std::ferror(f) != 0) throw EFOpenError("Cannot read file \"" + path + "\"");
  return data;
}

void WriteFileBytes(const String& FileName, std::span<const uint8_t> Bytes) {
  WriteFileReplacing(ToUtf8(FileName), TFileContent{Bytes, {}});
}

bool FileExists(const String& FileName) {
  struct stat st {};
  return !FileName.empty() && ::stat(ToUtf8(FileName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void WriteComponentToFile(TComponent& Root, const String& FileName) {
  TBytes bytes = WriteComponentToBytes(Root);
  WriteFileBytes(FileName, bytes);
}

void ReadComponentFromFile(const String& FileName, TComponent& Root) {
  TBytes bytes = ReadFileBytes(FileName);
  ReadComponentFromBytes(bytes, Root);
}
