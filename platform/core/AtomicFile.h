// The one way this code base puts a whole file on disk: settings files, converted forms,
// exported pages and pictures, and printed PDF files all go through here.
//
// The content goes to a temporary file ".vxtmp-<name>-XXXXXX" beside its final place, which is
// flushed to disk, moved into place in one step and followed by a flush of the folder, so a
// crash or power loss leaves either the old file or the new one, never a mix. The process
// umask is only read, never changed (other threads may be creating files at the same time).
//
// A save killed at any moment (SIGKILL, a crash, a power loss) leaves the file with its old
// content or its new one in full, and at most its own temporary beside it. That temporary is
// removed by the next save of the same file: a save holds a lock on its temporary for as long
// as it runs, the lock dies with the process, and a save removes every temporary of its file
// whose lock it can take. So after any crash, once the file has been saved again, no temporary
// is left. On a file system without locks a temporary goes only once it is kStaleTempAge old
// (no running save takes that long).
//
// Errors raise EFCreateError with the path and the system's reason.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>

namespace vx {

// Largest file the stream, settings and text readers take in. Stored forms and settings files
// are kilobytes; anything near this is not one of them, and reading it whole would only
// exhaust memory.
inline constexpr size_t kMaxStoredFileSize = size_t{64} << 20;

inline constexpr std::chrono::minutes kStaleTempAge{10};

// Takes the next piece of a file's content; throws EFCreateError when it cannot be written
// (a full disk, a quota), with the system's reason.
using TFileSink = std::function<void(std::span<const uint8_t>)>;

// What goes into the file: the bytes, or (when CopyOf is not empty) the content of that file,
// or (when Produce is set) what Produce hands to the sink piece by piece, so that a large file
// need not be held in memory first. An error that Produce raises ends the save and leaves the
// file as it was.
struct TFileContent {
  TFileContent(std::span<const uint8_t> bytes, std::string copyOf = {})
      : Bytes(bytes), CopyOf(std::move(copyOf)) {}
  explicit TFileContent(std::function<void(const TFileSink&)> produce)
      : Produce(std::move(produce)) {}

  std::span<const uint8_t> Bytes;
  std::string CopyOf;
  std::function<void(const TFileSink&)> Produce;
};

// Writes the file at `path`, replacing what is there. A symbolic link is followed and its
// target is written (the link stays). An existing file keeps its permissions and, where the
// process may set it, its owner; a new file gets 0666 less the umask. Anything at the place
// that is not a regular file (a device, a FIFO, a folder) is refused and left alone.
void WriteFileReplacing(const std::string& path, const TFileContent& content);

// Writes a new file in `folder` (created when missing) under the first name of nameFor(1),
// nameFor(2), ... (up to maxNames) that nothing uses yet; never replaces anything, even a file
// that appears while it writes. Returns the path written.
std::string WriteFileNew(const std::string& folder, const std::function<std::string(int)>& nameFor,
                         int maxNames, const TFileContent& content);

// The process umask, read without changing it (0022 where the system does not tell).
unsigned CurrentUmask();

}  // namespace vx
