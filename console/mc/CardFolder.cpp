// The card's host folder: names, accounting, listings and durable commits.
#include "console/mc/internal/CardFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace console::mc {
namespace {

McCommitHook g_commitHook = nullptr;

// The card's clock runs in Japan time.
constexpr int64_t kCardZoneSeconds = 9 * 3600;

bool IsVisible(const char* name) { return name[0] != '.'; }

bool IsFolder(const HostString& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Calls fn(name, isFolder, size) for every visible entry of folder; false
// when it cannot be read.
template <class Fn>
bool ForEachEntry(const HostString& folder, Fn fn) {
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) {
    EndIfOutOfHostMemory(errno, "cannot read a card folder");
    return false;
  }
  while (dirent* e = ::readdir(d)) {
    if (!IsVisible(e->d_name)) continue;
    struct stat st;
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;  // the card holds nothing else
    fn(e->d_name, S_ISDIR(st.st_mode), static_cast<int64_t>(st.st_size));
  }
  ::closedir(d);
  return true;
}

int64_t UsedBelow(const HostString& folder, const HostVector<HostString>& newEntries, int depth) {
  int64_t entries = std::count(newEntries.begin(), newEntries.end(), folder);
  int64_t clusters = 0;
  ForEachEntry(folder, [&](const char* name, bool isFolder, int64_t size) {
    ++entries;
    if (!isFolder)
      clusters += FileClusters(size);
    else if (depth < kMaxDepth)
      clusters += UsedBelow(JoinPath(folder, name), newEntries, depth + 1);
  });
  return clusters + FolderClusters(entries);
}

int64_t CreationSeconds(const HostString& path, const struct stat& st) {
  struct statx sx;
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
    return sx.stx_btime.tv_sec;
  return st.st_mtime;
}

bool RemoveInside(int dirFd, bool onlyTemps, const HostVector<HostString>& keep, const HostString& path,
                  int depth) {
  if (depth > kMaxDepth) {
    ::close(dirFd);
    return false;
  }
  DIR* d = ::fdopendir(dirFd);
  if (d == nullptr) {
    EndIfOutOfHostMemory(errno, "cannot read a card folder");
    ::close(dirFd);
    return false;
  }
  bool ok = true;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const HostString child = JoinPath(path, e->d_name);
    if (S_ISDIR(st.st_mode)) {
      const int fd = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      if (fd < 0 || !RemoveInside(fd, onlyTemps, keep, child, depth + 1)) ok = false;
      if (!onlyTemps && ::unlinkat(::dirfd(d), e->d_name, AT_REMOVEDIR) != 0) ok = false;
      continue;
    }
    if (onlyTemps) {
      const size_t n = std::strlen(e->d_name), s = std::strlen(kTempSuffix);
      const bool temp = e->d_name[0] == '.' && n > s && std::strcmp(e->d_name + n - s, kTempSuffix) == 0;
      if (!temp || std::find(keep.begin(), keep.end(), child) != keep.end()) continue;
    }
    if (::unlinkat(::dirfd(d), e->d_name, 0) != 0) ok = false;
  }
  ::closedir(d);
  return ok;
}

}  // namespace

bool SplitCardPath(const char* path, bool wildcardLast, HostString* dir, HostString* leaf) {
  if (path == nullptr) return false;
  const size_t length = ::strnlen(path, kMaxPathLength + 1);
  if (length == 0 || length > kMaxPathLength || path[0] == '/') return false;
  size_t start = 0;
  for (int names = 1; names <= kMaxDepth; ++names) {
    size_t end = start;
    while (end < length && path[end] != '/') ++end;
    const size_t n = end - start;
    const bool last = end == length;
    if (n == 0 || n > kMaxNameLength || path[start] == '.') return false;
    for (size_t i = start; i < end; ++i) {
      const auto c = static_cast<unsigned char>(path[i]);
      if (c < 0x20 || c == 0x7F || c == '\\') return false;
      if ((c == '*' || c == '?') && !(last && wildcardLast)) return false;
    }
    if (last) {
      dir->assign(path, start == 0 ? 0 : start - 1);
      leaf->assign(path + start, n);
      return true;
    }
    start = end + 1;
  }
  return false;
}

bool MatchPattern(const char* pattern, const char* name) {
  // Iterative match with one back-track point for the last '*'.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || *pattern == *name) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

HostString JoinPath(const HostString& root, const HostString& relative) {
  if (relative.empty()) return root;
  HostString out = root;
  out += '/';
  out += relative;
  return out;
}

int64_t FileClusters(int64_t bytes) { return (std::max<int64_t>(bytes, 0) + kClusterBytes - 1) / kClusterBytes; }

// Two 512-byte entries to a cluster, "." and ".." included.
int64_t FolderClusters(int64_t entries) { return (entries + 2 + 1) / 2; }

int64_t UsedClusters(const HostString& root, const HostVector<HostString>& newEntries) {
  return UsedBelow(root, newEntries, 0) - FolderClusters(0);
}

int64_t CountEntries(const HostString& folder) {
  int64_t n = 0;
  if (!ForEachEntry(folder, [&](const char*, bool, int64_t) { ++n; })) return -1;
  return n;
}

sceMcStDateTime CardTime(int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds + kCardZoneSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  sceMcStDateTime d{};
  d.sec = static_cast<uint8_t>(tm.tm_sec);
  d.min = static_cast<uint8_t>(tm.tm_min);
  d.hour = static_cast<uint8_t>(tm.tm_hour);
  d.day = static_cast<uint8_t>(tm.tm_mday);
  d.month = static_cast<uint8_t>(tm.tm_mon + 1);
  d.year = static_cast<uint16_t>(tm.tm_year + 1900);
  return d;
}

bool StatEntry(const HostString& path, const char* name, Entry* entry) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))) return false;
  entry->name = name;
  entry->folder = S_ISDIR(st.st_mode);
  entry->size = entry->folder ? 0 : static_cast<uint32_t>(std::min<int64_t>(st.st_size, UINT32_MAX));
  entry->modified = CardTime(st.st_mtime);
  entry->created = CardTime(CreationSeconds(path, st));
  return true;
}

bool ListFolder(const HostString& folder, const char* pattern, bool listDots, HostVector<Entry>* out) {
  out->clear();
  HostVector<Entry> found;
  const bool ok = ForEachEntry(folder, [&](const char* name, bool, int64_t) {
    Entry e;
    if (MatchPattern(pattern, name) && StatEntry(JoinPath(folder, name), name, &e)) found.push_back(e);
  });
  if (!ok) return false;
  std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  if (listDots) {
    for (const char* dot : {".", ".."}) {
      Entry e;
      if (MatchPattern(pattern, dot) && StatEntry(folder, dot, &e)) out->push_back(e);
    }
  }
  out->insert(out->end(), found.begin(), found.end());
  return true;
}

bool EraseTree(const HostString& root) {
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool ok = RemoveInside(fd, false, {}, root, 0);
  SyncFolder(root);
  return ok;
}

void RemoveStaleTemps(const HostString& root, const HostVector<HostString>& keep) {
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) RemoveInside(fd, true, keep, root, 0);
}

bool CommitFile(int fd, const HostString& temp, const HostString& final, const HostString& folder) {
  if (g_commitHook) g_commitHook(McCommitStep::kWritten);
  if (::fsync(fd) != 0) return false;
  if (g_commitHook) g_commitHook(McCommitStep::kSynced);
  if (IsFolder(final) || ::rename(temp.c_str(), final.c_str()) != 0) return false;
  if (g_commitHook) g_commitHook(McCommitStep::kRenamed);
  SyncFolder(folder);
  return true;
}

void SyncFolder(const HostString& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace console::mc

void console::SetMcCommitHook(McCommitHook hook) { mc::g_commitHook = hook; }
