// Whole-file reading and writing of component streams. Writes go through the atomic writer,
// so a failed or interrupted write never leaves half a file.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/AtomicFile.h"
#include "platform/core/ScopeExit.h"
#include "platform/core/Streams.h"

using namespace vx;

// Reading stops at kMaxStoredFileSize: a device or a runaway file given by mistake (say
// /dev/zero) must end in an error, not in the process eating all memory. A FIFO is opened
// without waiting for a writer (a pipe from another program still reads whole; one that nobody
// writes to reads as empty instead of blocking forever). Errors carry the system's reason.
TBytes vx::ReadFileBytes(const String& FileName) {
  std::string path = ToUtf8(FileName);
  auto fail = [&path](const char* what, int err) {
    throw EFOpenError(std::string(what) + " \"" + path + "\": " + std::strerror(err));
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fail("Cannot open file", errno);
  TScopeExit close([fd]() noexcept { ::close(fd); });
  // Reads block again, as on any file: a pipe's writer may be slower than we are.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) fail("Cannot read file", errno);
  TBytes data;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    data.reserve(std::min(static_cast<size_t>(st.st_size), kMaxStoredFileSize));
  uint8_t buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("Cannot read file", errno);
    if (n == 0) break;
    if (static_cast<size_t>(n) > kMaxStoredFileSize - data.size())
      throw EFOpenError("File \"" + path + "\" is larger than " +
                        std::to_string(kMaxStoredFileSize >> 20) + " MiB");
    data.insert(data.end(), buf, buf + n);
  }
  return data;
}

void vx::WriteFileBytes(const String& FileName, std::span<const uint8_t> Bytes) {
  WriteFileReplacing(ToUtf8(FileName), TFileContent{Bytes, {}});
}

bool FileExists(const String& FileName) {
  struct stat st {};
  return !FileName.empty() && ::stat(ToUtf8(FileName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void vx::WriteComponentToFile(TComponent& Root, const String& FileName) {
  TBytes bytes = WriteComponentToBytes(Root);
  WriteFileBytes(FileName, bytes);
}

void vx::ReadComponentFromFile(const String& FileName, TComponent& Root) {
  TBytes bytes = ReadFileBytes(FileName);
  ReadComponentFromBytes(bytes, Root);
}
