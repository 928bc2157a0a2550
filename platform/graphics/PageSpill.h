// A temporary file that holds the encoded bytes of recorded pages that no longer fit in
// memory (TDisplayList::Spill). The file has no name from the moment it exists (O_TMPFILE,
// or a unique name removed at once), so the kernel frees it with its last descriptor and no
// exit, not even a crash, leaves anything in the folder. Pages read back through a small
// cache of the blocks read last, so a window that repaints the page on show reads it once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace vx {

// The user's temporary folder (TMPDIR, else the system's), where spilled pages go.
std::string TemporaryFolder();

class TPageSpillFile {
 public:
  // Makes the file in folder; EFCreateError naming the folder when it cannot.
  explicit TPageSpillFile(const std::string& folder);
  ~TPageSpillFile();
  TPageSpillFile(const TPageSpillFile&) = delete;
  TPageSpillFile& operator=(const TPageSpillFile&) = delete;

  const std::string& Folder() const { return folder_; }
  // Writes bytes at the end of the file and gives their offset; EWriteError naming the
  // folder when they cannot all be written (a full disk).
  uint64_t Append(std::span<const uint8_t> bytes);
  // The size bytes at offset (written by Append). EReadError when the file cannot be read.
  std::shared_ptr<const std::vector<uint8_t>> Read(uint64_t offset, size_t size) const;
  uint64_t Size() const;

 private:
  std::string folder_;
  int fd_ = -1;
  uint64_t end_ = 0;
  // The blocks read last, newest first.
  struct TBlock {
    uint64_t offset;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
  };
  static constexpr size_t kCachedBlocks = 8;
  mutable std::vector<TBlock> cache_;
  mutable std::mutex mutex_;
};

}  // namespace vx
