// Whole-file reading and writing of component streams. Writes go to a temporary name in the
// same directory and are renamed into place, so a failed write never leaves half a file.
#include <cstdio>
#include <string>

#include <unistd.h>

#include "platform/core/Streams.h"

TBytes ReadFileBytes(const String& FileName) {
  std::string path = ToUtf8(FileName);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw EFOpenError("Cannot open file \"" + path + "\"");
  TBytes data;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw EFOpenError("Cannot read file \"" + path + "\"");
  return data;
}

void WriteFileBytes(const String& FileName, std::span<const uint8_t> Bytes) {
  std::string path = ToUtf8(FileName);
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) throw EFCreateError("Cannot create file \"" + path + "\"");
  bool ok = std::fwrite(Bytes.data(), 1, Bytes.size(), f) == Bytes.size();
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    throw EFCreateError("Cannot write file \"" + path + "\"");
  }
}

void WriteComponentToFile(TComponent& Root, const String& FileName) {
  TBytes bytes = WriteComponentToBytes(Root);
  WriteFileBytes(FileName, bytes);
}

void ReadComponentFromFile(const String& FileName, TComponent& Root) {
  TBytes bytes = ReadFileBytes(FileName);
  ReadComponentFromBytes(bytes, Root);
}
