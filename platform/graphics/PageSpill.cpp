/*
 * Keeps spilled page bytes in a temporary file that has no name, so nothing is left in the folder.
 * The constructor opens the file. Append writes each block after the last one and returns its
 * offset. Read returns a block by offset and size, first from a cache of the eight blocks read
 * last, else straight from the file. end_ and cache_ are shared between threads and guarded by
 * mutex_.
 */
#include "platform/graphics/PageSpill.h"

#include <QDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/core/Exceptions.h"

namespace vx {

std::string TemporaryFolder() { return QDir::tempPath().toStdString(); }

TPageSpillFile::TPageSpillFile(const std::string& folder) : folder_(folder) {
#ifdef O_TMPFILE
  // Where O_TMPFILE is undefined or this open fails, fd_ stays negative and the named fallback
  // below runs.
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
  if (fd_ < 0) {
    // A file system without unnamed files: a unique name, removed before anything is written.
    std::string name = folder + "/vxpages-XXXXXX";
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ >= 0) ::unlink(name.c_str());
  }
  if (fd_ < 0)
    throw EFCreateError("cannot create a temporary file for the report's pages in " + folder +
                        ": " + std::strerror(errno));
}

TPageSpillFile::~TPageSpillFile() {
  if (fd_ >= 0) ::close(fd_);
}

uint64_t TPageSpillFile::Append(std::span<const uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  // end_ moves only after every byte is written, so a throw leaves end_ as it was and the next
  // Append writes at the same offset.
  const uint64_t at = end_;
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(at + done));
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes is reported as a full disk (ENOSPC).
    if (n <= 0)
      throw EWriteError("cannot write the report's pages to the temporary folder " + folder_ +
                        ": " + std::strerror(n < 0 ? errno : ENOSPC));
    done += size_t(n);
  }
  end_ += bytes.size();
  return at;
}

std::shared_ptr<const std::vector<uint8_t>> TPageSpillFile::Read(uint64_t offset,
                                                                 size_t size) const {
  {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < cache_.size(); ++i) {
      if (cache_[i].offset != offset || cache_[i].bytes->size() != size) continue;
      // Moves the hit to the front to keep newest first; a hit at index 3 shifts entries 0 to 2
      // down one place.
      std::rotate(cache_.begin(), cache_.begin() + ptrdiff_t(i), cache_.begin() + ptrdiff_t(i) + 1);
      return cache_.front().bytes;
    }
  }
  // Read without the lock: threads reading pages at once (find) read side by side. Bytes
  // once written never change, so two threads that miss the same block both read it right.
  auto bytes = std::make_shared<std::vector<uint8_t>>(size);
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::pread(fd_, bytes->data() + done, size - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes read means offset plus size runs past the end of the file.
    if (n <= 0)
      throw EReadError("cannot read the report's pages back from the temporary folder " +
                       folder_ + ": " + (n < 0 ? std::strerror(errno) : "the file is short"));
    done += size_t(n);
  }
  std::lock_guard lock(mutex_);
  // When the cache is full, the oldest entry (the last) is dropped before the new block goes in
  // front.
  if (cache_.size() == kCachedBlocks) cache_.pop_back();
  cache_.insert(cache_.begin(), TBlock{offset, bytes});
  return bytes;
}

uint64_t TPageSpillFile::Size() const {
  std::lock_guard lock(mutex_);
  return end_;
}

}  // namespace vx
