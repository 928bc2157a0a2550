// Whole-file reading and writing of component streams. Writes go to a temporary name in the
// same directory and are renamed into place, so a failed write never leaves half a file.
#include <cstdio>
#include <string>

#include <cerrno>
#include <sys/stat.h>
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

// The temporary file is created exclusively under an unpredictable name (mkstemp), so nobody
// can plant a link there for us to write through; it gets the mode a new file would get.
void WriteFileBytes(const String& FileName, std::span<const uint8_t> Bytes) {
  const std::string path = ToUtf8(FileName);
  const size_t slash = path.rfind('/');
  std::string tmp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                    ".vxtmp-XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) throw EFCreateError("Cannot create file \"" + path + "\"");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
  const uint8_t* p = Bytes.data();
  size_t left = Bytes.size();
  while (ok && left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) {
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    throw EFCreateError("Cannot write file \"" + path + "\"");
  }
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
