// A small file system that only this process sees (a private mount namespace), so that a
// writer meets a full disk (filled to its last byte) or a folder it may not write (mounted
// read-only, which stops even the superuser). Making it needs the right to mount; Ready()
// says whether it was made and Why() why not.
#pragma once
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

class TSmallDisk {
 public:
  enum TKind { Full, ReadOnly };
  explicit TSmallDisk(TKind kind) {
    char folder[] = "/tmp/vx-smalldisk-XXXXXX";
    if (!::mkdtemp(folder)) {
      why_ = std::string("mkdtemp: ") + std::strerror(errno);
      return;
    }
    folder_ = folder;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder, "tmpfs", kind == ReadOnly ? MS_RDONLY : 0, "size=256k") != 0) {
      why_ = std::string("cannot mount a small file system: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    if (kind != Full) return;
    const int fd = ::open((folder_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    std::vector<char> block(4096, 'x');
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0) ::close(fd);
  }
  ~TSmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    if (!folder_.empty()) ::rmdir(folder_.c_str());
  }
  bool Ready() const { return mounted_; }
  const std::string& Why() const { return why_; }
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_, why_;
  bool mounted_ = false;
};
