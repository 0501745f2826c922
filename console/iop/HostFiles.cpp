#include "console/iop/internal/HostFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "console/iop/DevicePath.h"
#include "console/iop/Ioman.h"

namespace console {
namespace {

// Reads or writes all `count` bytes unless the file ends or fails first.
template <class Op>
long Transfer(Op op, int count) {
  long done = 0;
  while (done < count) {
    ssize_t n = op(done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -errno;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace

HostFileTable::Entry* HostFileTable::Find(int fd) {
  if (fd < 1 || fd > kMaxFiles) return nullptr;
  Entry& e = files_[fd - 1];
  return e.host >= 0 ? &e : nullptr;
}

int HostFileTable::Open(const char* name, int flags) {
  if (!name) return -EINVAL;
  int access = flags & iop::kIoRdWr;
  if (access == 0) return -EINVAL;
  bool create = (flags & iop::kIoCreat) != 0;
  ResolvedPath where = ResolveConsolePath(name, create);
  if (where.error != 0) return where.error;
  bool writes = (access & iop::kIoWrOnly) != 0;
  if (where.device == Device::Cdrom && (writes || create)) return -EROFS;

  int hostFlags = O_CLOEXEC | O_NOFOLLOW;
  hostFlags |= access == iop::kIoRdOnly ? O_RDONLY : access == iop::kIoWrOnly ? O_WRONLY : O_RDWR;
  if (create) hostFlags |= O_CREAT;
  if (flags & iop::kIoTrunc) hostFlags |= O_TRUNC;
  if (flags & iop::kIoAppend) hostFlags |= O_APPEND;
  if (flags & iop::kIoExcl) hostFlags |= O_EXCL;

  std::lock_guard<std::mutex> lock(mu_);
  int slot = -1;
  for (int i = 0; i < kMaxFiles; ++i) {
    if (files_[i].host < 0) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return -EMFILE;
  int host = ::open(where.hostPath.c_str(), hostFlags, 0644);
  if (host < 0) return -errno;
  struct stat st;
  if (::fstat(host, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(host);
    return -EISDIR;  // only regular files are console files
  }
  files_[slot] = Entry{host, access != iop::kIoWrOnly, writes};
  return slot + 1;
}

int HostFileTable::Mkdir(const char* name) {
  if (!name) return -EINVAL;
  ResolvedPath where = ResolveConsolePath(name, true);
  if (where.error != 0) return where.error;
  if (where.device == Device::Cdrom) return -EROFS;
  if (where.exists) return -EEXIST;
  return ::mkdir(where.hostPath.c_str(), 0755) == 0 ? 0 : -errno;
}

int HostFileTable::Close(int fd) {
  std::lock_guard<std::mutex> lock(mu_);
  Entry* e = Find(fd);
  if (!e) return -EBADF;
  ::close(e->host);
  *e = Entry{};
  return 0;
}

int HostFileTable::Read(int fd, void* buffer, int count) {
  std::lock_guard<std::mutex> lock(mu_);
  Entry* e = Find(fd);
  if (!e || !e->readable) return -EBADF;
  if (count < 0 || (count > 0 && !buffer)) return -EINVAL;
  auto* out = static_cast<char*>(buffer);
  int host = e->host;
  return static_cast<int>(Transfer([&](long at, size_t n) { return ::read(host, out + at, n); }, count));
}

int HostFileTable::Write(int fd, const void* buffer, int count) {
  std::lock_guard<std::mutex> lock(mu_);
  Entry* e = Find(fd);
  if (!e || !e->writable) return -EBADF;
  if (count < 0 || (count > 0 && !buffer)) return -EINVAL;
  auto* in = static_cast<const char*>(buffer);
  int host = e->host;
  return static_cast<int>(Transfer([&](long at, size_t n) { return ::write(host, in + at, n); }, count));
}

int HostFileTable::Lseek(int fd, int offset, int whence) {
  std::lock_guard<std::mutex> lock(mu_);
  Entry* e = Find(fd);
  if (!e) return -EBADF;
  int how = whence == iop::kIoSeekSet ? SEEK_SET : whence == iop::kIoSeekCur ? SEEK_CUR
          : whence == iop::kIoSeekEnd ? SEEK_END : -1;
  if (how < 0) return -EINVAL;
  off_t at = ::lseek(e->host, offset, how);
  if (at < 0) return -errno;
  if (at > INT_MAX) return -EOVERFLOW;  // console positions are 32-bit
  return static_cast<int>(at);
}

void HostFileTable::CloseAll() {
  std::lock_guard<std::mutex> lock(mu_);
  for (Entry& e : files_) {
    if (e.host >= 0) ::close(e.host);
    e = Entry{};
  }
}

}  // namespace console
