#include "platform/core/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/ScopeExit.h"

using namespace vx;

namespace {

constexpr char kTempPrefix[] = ".vxtmp-";
constexpr size_t kRandomLength = 6;  // the XXXXXX of mkstemp
// Keeps ".vxtmp-<name>-XXXXXX" within the 255 bytes a file name may have.
constexpr size_t kMaxNameInTemp = 200;
constexpr int kMaxLinkHops = 40;

[[noreturn]] void Fail(const std::string& path, const std::string& what, int err) {
  std::string message = "Cannot write file \"" + path + "\": " + what;
  if (err != 0) message += std::string(" (") + std::strerror(err) + ")";
  throw EFCreateError(message);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The name as it appears inside a temporary's name: cut on a character boundary.
std::string TempStem(const std::string& name) {
  if (name.size() <= kMaxNameInTemp) return name;
  size_t cut = kMaxNameInTemp;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// Whether a temporary's lock can be taken (nobody holds it) or is held by a running save.
enum class TLockState { Free, Held, Unsupported };

TLockState TryLock(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return TLockState::Free;
  return errno == EWOULDBLOCK ? TLockState::Held : TLockState::Unsupported;
}

// Removes ".vxtmp-<name>-XXXXXX" files that a killed save left behind. A running save holds
// an exclusive lock on its temporary from creation until it is renamed or removed, and the
// kernel drops the lock when the process dies, however it dies. So a temporary whose lock can
// be taken belongs to nobody and goes at once; one whose lock is held stays. Where the file
// system has no locks, only temporaries untouched for kStaleTempAge go (a running save writes
// its temporary continuously and finishes long before that). Only plain files of exactly that
// pattern, owned by this user, are considered.
void RemoveStaleTemps(const std::string& folder, const std::string& stem) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  TScopeExit close([dir]() noexcept { ::closedir(dir); });
  const std::string prefix = kTempPrefix + stem + "-";
  const time_t limit =
      std::time(nullptr) - std::chrono::duration_cast<std::chrono::seconds>(kStaleTempAge).count();
  while (dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    if (entry.size() != prefix.size() + kRandomLength || entry.compare(0, prefix.size(), prefix) != 0)
      continue;
    const int fd = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    TScopeExit closeFile([fd]() noexcept { ::close(fd); });
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const TLockState lock = TryLock(fd);
    if (lock == TLockState::Held) continue;
    if (lock == TLockState::Unsupported && st.st_mtime >= limit) continue;
    // The name may have been given to another file since it was opened.
    struct stat now {};
    if (::fstatat(::dirfd(dir), e->d_name, &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_ino != st.st_ino || now.st_dev != st.st_dev)
      continue;
    ::unlinkat(::dirfd(dir), e->d_name, 0);
  }
}

void WriteAll(int fd, const uint8_t* p, size_t n, const std::string& path) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) Fail(path, "cannot write the content", w < 0 ? errno : ENOSPC);
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Flushes a folder's entries, so a rename or link in it survives a power loss. Some file
// systems cannot flush a folder at all (EINVAL); there is nothing more to do on them.
void SyncFolder(const std::string& folder, const std::string& path) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail(path, "cannot open its folder to flush it", errno);
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  const int err = errno;
  ::close(fd);
  if (!ok) Fail(path, "cannot flush its folder", err);
}

// A temporary file beside the final place; removed unless Commit hands it over.
class TTempFile {
 public:
  TTempFile(const std::string& folder, const std::string& name, const std::string& forPath)
      : forPath_(forPath) {
    const std::string stem = TempStem(name);
    RemoveStaleTemps(folder, stem);
    // Another save's cleanup may take the new temporary for a dead one in the moment before
    // it is locked; then it is made afresh.
    for (int attempt = 0;; ++attempt) {
      path_ = Join(folder, kTempPrefix + stem + "-XXXXXX");
      fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
      if (fd_ < 0) Fail(forPath_, "cannot create a temporary file in " + folder, errno);
      if (::flock(fd_, LOCK_EX) != 0 || StillNamed() || attempt == 10) break;
      ::close(fd_);
      fd_ = -1;
    }
  }
  // The temporary goes before its lock, so that no other save ever sees it unlocked.
  ~TTempFile() {
    if (!committed_) ::unlink(path_.c_str());
    if (fd_ >= 0) ::close(fd_);
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  const std::string& Path() const { return path_; }

  void Fill(const TFileContent& content) {
    if (content.Produce) {
      content.Produce([this](std::span<const uint8_t> piece) {
        WriteAll(fd_, piece.data(), piece.size(), forPath_);
      });
      return;
    }
    if (content.CopyOf.empty()) {
      WriteAll(fd_, content.Bytes.data(), content.Bytes.size(), forPath_);
      return;
    }
    std::ifstream in(content.CopyOf, std::ios::binary);
    if (!in) Fail(forPath_, "cannot read " + content.CopyOf, errno);
    std::vector<char> buf(size_t{1} << 16);
    while (in) {
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      WriteAll(fd_, reinterpret_cast<const uint8_t*>(buf.data()), static_cast<size_t>(in.gcount()),
               forPath_);
    }
    if (in.bad()) Fail(forPath_, "cannot read " + content.CopyOf, 0);
  }

  // Gives the file its owner and mode (on the descriptor: nothing else in the process is
  // affected) and flushes it to disk. The owner goes first, since a change of owner clears the
  // set-id bits. The descriptor stays open, and with it the lock, until the temporary has its
  // final name or is gone; a write error that only closing would report is already reported by
  // the flush.
  void Finish(mode_t mode, const struct stat* keepOwnerOf) {
    if (keepOwnerOf && (keepOwnerOf->st_uid != ::geteuid() || keepOwnerOf->st_gid != ::getegid())) {
      // Only root (or a member of the group) may give a file away; otherwise the new file is
      // ours, as any editor's save would leave it.
      if (::fchown(fd_, keepOwnerOf->st_uid, keepOwnerOf->st_gid) != 0)
        ::fchown(fd_, static_cast<uid_t>(-1), keepOwnerOf->st_gid);
    }
    if (::fchmod(fd_, mode) != 0) Fail(forPath_, "cannot set its permissions", errno);
    if (::fsync(fd_) != 0) Fail(forPath_, "cannot flush it to disk", errno);
  }

  void Committed() { committed_ = true; }

 private:
  bool StillNamed() const {
    struct stat mine {}, named {};
    return ::fstat(fd_, &mine) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
           mine.st_ino == named.st_ino && mine.st_dev == named.st_dev;
  }

  std::string forPath_;
  std::string path_;
  int fd_ = -1;
  bool committed_ = false;
};

mode_t NewFileMode() { return static_cast<mode_t>(0666 & ~CurrentUmask()); }

}  // namespace

unsigned vx::CurrentUmask() {
  // umask() can only be read by setting it, which would change the mode of files that other
  // threads create meanwhile; the kernel reports it here instead.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    try {
      return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8)) & 0777u;
    } catch (const std::exception&) {
      break;
    }
  }
  return 0022;
}

void vx::WriteFileReplacing(const std::string& path, const TFileContent& content) {
  if (path.empty()) Fail(path, "no file name", 0);
  // Through symbolic links to the file they name: the link is the user's choice of where the
  // file lives, and replacing it with a plain file would silently fork the content.
  std::string target = path;
  struct stat st {};
  bool exists = false;
  for (int hop = 0;; ++hop) {
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno != ENOENT) Fail(path, "cannot examine " + target, errno);
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      break;
    }
    if (hop == kMaxLinkHops) Fail(path, "too many symbolic links", ELOOP);
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) Fail(path, "cannot read the link " + target, errno);
    link.resize(static_cast<size_t>(n));
    target = !link.empty() && link[0] == '/' ? link : Join(FolderOf(target), link);
  }
  if (exists && !S_ISREG(st.st_mode))
    Fail(path, target == path ? "it is not a regular file" : target + " is not a regular file", 0);

  const std::string folder = FolderOf(target);
  TTempFile tmp(folder, NameOf(target), path);
  tmp.Fill(content);
  tmp.Finish(exists ? static_cast<mode_t>(st.st_mode & 07777) : NewFileMode(), exists ? &st : nullptr);
  if (::rename(tmp.Path().c_str(), target.c_str()) != 0) Fail(path, "cannot move it into place", errno);
  tmp.Committed();
  SyncFolder(folder, path);
}

std::string vx::WriteFileNew(const std::string& folder,
                             const std::function<std::string(int)>& nameFor, int maxNames,
                             const TFileContent& content) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);  // a failure shows when the file is made
  const std::string first = Join(folder, nameFor(1));
  TTempFile tmp(folder, nameFor(1), first);
  tmp.Fill(content);
  tmp.Finish(NewFileMode(), nullptr);
  // link() and a no-replace rename fail with EEXIST instead of replacing, so a file that
  // appears while we write is never overwritten.
  for (int n = 1; n <= maxNames; ++n) {
    const std::string target = Join(folder, nameFor(n));
    if (::link(tmp.Path().c_str(), target.c_str()) == 0) {
      SyncFolder(folder, target);  // the temporary goes with tmp; its name needs no flush
      return target;
    }
    if (errno == EEXIST) continue;
    // A file system without hard links.
    if (::renameat2(AT_FDCWD, tmp.Path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      tmp.Committed();
      SyncFolder(folder, target);
      return target;
    }
    if (errno == EEXIST) continue;
    // Nor a no-replace rename (older kernels' FAT, some network file systems): check, then
    // rename, which is the best such a file system allows.
    if (errno == EINVAL) {
      struct stat st {};
      if (::lstat(target.c_str(), &st) == 0) continue;
      if (::rename(tmp.Path().c_str(), target.c_str()) == 0) {
        tmp.Committed();
        SyncFolder(folder, target);
        return target;
      }
    }
    Fail(target, "cannot name the file", errno);
  }
  Fail(first, "no free name among " + std::to_string(maxNames) + " tried", 0);
}
