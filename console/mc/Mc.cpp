// The memory-card library over the card folders.
#include "console/mc/Mc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "console/core/Settings.h"
#include "console/mc/internal/CardFolder.h"
#include "console/sif/FileIo.h"
#include "console/sif/Sif.h"

namespace {

using console::HostString;
using console::HostVector;
namespace mc = console::mc;

// The card server module that sceMcInit binds to.
constexpr const char* kServerModule = "mcserv";

struct CardId {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
};

struct Descriptor {
  bool used = false;
  int number = -1;      // the descriptor number handed out for this open
  int port = 0;
  CardId card;          // the card it was opened on
  int flags = 0;
  HostString folder;    // host folder holding the file
  HostString path;      // host path of the file
  HostString temp;      // host path of the temporary file while dirty
  int fd = -1;          // the committed file (clean) or the temporary file (dirty); -1 for none
  bool dirty = false;   // fd is the temporary file, to be committed
  int64_t position = 0;
};

// A descriptor number names a slot and the open that took it, so a number
// kept past its file's end never reaches a file opened later in that slot.
constexpr int kSlotBits = 3;
static_assert(console::kMcMaxDescriptors == 1 << kSlotBits);
constexpr int kMaxOpenSerial = INT32_MAX >> kSlotBits;

int SlotOf(int fd) { return fd & (console::kMcMaxDescriptors - 1); }

struct Library {
  std::mutex mu;
  bool initialised = false;
  bool pending = false;
  int function = 0;
  int result = 0;
  // The card server bound at the last sceMcInit; the cards seen are its
  // memory, so a server loaded afresh has seen none.
  int server = -1;
  CardId cards[console::kMcPorts];
  Descriptor descriptors[console::kMcMaxDescriptors];
  // Per slot, the number of a file released under the program (its card
  // went, or the library ended): calls on it answer sceMcResNoCard until it
  // is closed; -1 for none.
  int lost[console::kMcMaxDescriptors] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int openSerial = 0;  // counts the opens, for the descriptor numbers
  HostVector<mc::Entry> listing;  // the listing sceMcGetDir goes on with
  size_t listed = 0;
};

Library& L() {
  static Library* l = new (console::HostAlloc(sizeof(Library), alignof(Library))) Library;
  return *l;
}

HostString PortRoot(int port) {
  char name[16];
  std::snprintf(name, sizeof name, "%d", port);
  return mc::JoinPath(console::GetSettings().mcDir, name);
}

bool ReadCardId(const HostString& root, CardId* id) {
  struct stat st;
  if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  id->known = true;
  id->device = st.st_dev;
  id->inode = st.st_ino;
  return true;
}

bool SameCard(const CardId& a, const CardId& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

bool IsFormatted(const HostString& root) {
  struct stat st;
  return ::lstat(mc::JoinPath(root, mc::kUnformattedMark).c_str(), &st) != 0;
}

// Whether every folder on the way to relative exists as a real folder (no
// link can take a card path outside the card).
bool PlainFolders(const HostString& root, const HostString& relative) {
  HostString at = root;
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == HostString::npos) end = relative.size();
    at = mc::JoinPath(at, relative.substr(start, end - start));
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    start = end + 1;
  }
  return true;
}

void ForgetGoneCard(Library& l, int port, const CardId* now);

// A port's card, ready for a file operation: 0 with its root, or the error.
int CardRoot(Library& l, int port, int slot, bool needFormat, HostString* root) {
  if (port < 0 || port >= console::kMcPorts || slot != 0) return sceMcResNoCard;
  *root = PortRoot(port);
  CardId id;
  const bool present = ReadCardId(*root, &id);
  ForgetGoneCard(l, port, present ? &id : nullptr);
  if (!present) return sceMcResNoCard;
  if (needFormat && !IsFormatted(*root)) return sceMcResNoFormat;
  return sceMcResSucceed;
}

// A checked single-entry path on a ready card: its host folder and host path.
int ResolveEntry(Library& l, int port, int slot, const char* name, HostString* folder, HostString* path,
                 HostString* leaf = nullptr) {
  HostString root, dir, last;
  if (int r = CardRoot(l, port, slot, true, &root); r != 0) return r;
  if (!mc::SplitCardPath(name, false, &dir, &last) || !PlainFolders(root, dir)) return sceMcResNoEntry;
  *folder = mc::JoinPath(root, dir);
  *path = mc::JoinPath(*folder, last);
  if (leaf) *leaf = last;
  return sceMcResSucceed;
}

int64_t FileSize(int fd) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return 0;
  return st.st_size;
}

int64_t CommittedSize(const HostString& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

// Clusters in use on a port's card, counting the writes in progress: each
// file being written takes the larger of its old and new sizes, and a new
// one its entry. extraEntry, when given, is a folder that is to get one more
// entry.
int64_t UsedOnCard(Library& l, int port, const HostString& root, const HostString* extraEntry = nullptr) {
  HostVector<HostString> newEntries;
  if (extraEntry) newEntries.push_back(*extraEntry);
  int64_t pendingClusters = 0;
  for (const Descriptor& d : l.descriptors) {
    if (!d.used || !d.dirty || d.port != port) continue;
    const int64_t committed = CommittedSize(d.path);
    const int64_t pending = mc::FileClusters(FileSize(d.fd));
    if (committed < 0) newEntries.push_back(d.folder);
    pendingClusters += std::max<int64_t>(0, pending - mc::FileClusters(std::max<int64_t>(committed, 0)));
  }
  return mc::UsedClusters(root, newEntries) + pendingClusters;
}

int64_t FreeClusters(Library& l, int port, const HostString& root) {
  return std::max<int64_t>(0, console::kMcEmptyCardFreeKilobytes - UsedOnCard(l, port, root));
}

Descriptor* FindDescriptor(Library& l, int fd) {
  if (fd < 0) return nullptr;
  Descriptor& d = l.descriptors[SlotOf(fd)];
  return d.used && d.number == fd ? &d : nullptr;
}

// What a call on a descriptor that is not open answers: sceMcResNoCard for
// one whose file was released under it (closing it ends that), else
// sceMcResDeniedPermit.
int NotOpen(Library& l, int fd, bool closing) {
  if (fd < 0 || l.lost[SlotOf(fd)] != fd) return sceMcResDeniedPermit;
  if (closing) l.lost[SlotOf(fd)] = -1;
  return sceMcResNoCard;
}

bool OpenOn(Library& l, const HostString& path, bool writersOnly) {
  for (const Descriptor& d : l.descriptors)
    if (d.used && d.path == path && (!writersOnly || (d.flags & SCE_WRONLY))) return true;
  return false;
}

void DropTemp(Descriptor& d) {
  if (d.dirty) ::unlink(d.temp.c_str());
  d.dirty = false;
}

void Release(Descriptor& d) {
  DropTemp(d);
  if (d.fd >= 0) ::close(d.fd);
  d = Descriptor{};
}

// Releases an open file under the program: its number answers
// sceMcResNoCard until it is closed.
void ReleaseLost(Library& l, Descriptor& d) {
  l.lost[SlotOf(d.number)] = d.number;
  Release(d);
}

// The port's card is now (null: none). Files open on a card that has gone
// are released, as the console's card library does when it finds its card
// changed: their host files close, unfinished writes are dropped, and a
// program that never closes them holds nothing on the card. The card then
// counts as unseen, so the next sceMcGetInfo reports the change.
void ForgetGoneCard(Library& l, int port, const CardId* now) {
  bool gone = now == nullptr;
  for (Descriptor& d : l.descriptors) {
    if (!d.used || d.port != port || (now != nullptr && SameCard(*now, d.card))) continue;
    ReleaseLost(l, d);
    gone = true;
  }
  if (gone) l.cards[port] = CardId{};
}

// A descriptor whose card is still in its port; when it is not, every file
// of that card is released (this one too).
int CheckCard(Library& l, Descriptor& d) {
  CardId now;
  const bool present = ReadCardId(PortRoot(d.port), &now);
  if (present && SameCard(now, d.card)) return sceMcResSucceed;
  ForgetGoneCard(l, d.port, present ? &now : nullptr);
  return sceMcResNoCard;
}

// Starts the temporary file of a write: the committed contents copied in
// (none when truncating or new).
int BeginTemp(Descriptor& d, int index, bool copy) {
  const size_t slash = d.path.rfind('/');
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%d%s", index, mc::kTempSuffix);
  d.temp = d.path.substr(0, slash + 1) + "." + d.path.substr(slash + 1) + suffix;
  const int temp = ::open(d.temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (temp < 0) return sceMcResFailIo;
  char buffer[16384];
  for (off_t at = 0; copy && d.fd >= 0;) {
    const ssize_t n = ::pread(d.fd, buffer, sizeof buffer, at);
    if (n == 0) break;
    if (n < 0 || ::pwrite(temp, buffer, static_cast<size_t>(n), at) != n) {
      ::close(temp);
      ::unlink(d.temp.c_str());
      return sceMcResFailIo;
    }
    at += n;
  }
  if (d.fd >= 0) ::close(d.fd);
  d.fd = temp;
  d.dirty = true;
  return sceMcResSucceed;
}

int Commit(Descriptor& d) {
  if (!d.dirty) return sceMcResSucceed;
  if (!mc::CommitFile(d.fd, d.temp, d.path, d.folder)) {
    DropTemp(d);
    return sceMcResFailIo;
  }
  d.dirty = false;
  return sceMcResSucceed;
}

// ---- the operations, run under the library's lock ----

int DoGetInfo(Library& l, int port, int slot, int* type, int* free, int* format) {
  int t = sceMcTypeNoCard, f = 0, fmt = 0, result;
  CardId id;
  const HostString root = port >= 0 && port < console::kMcPorts ? PortRoot(port) : HostString();
  if (slot != 0 || root.empty() || !ReadCardId(root, &id)) {
    if (!root.empty()) ForgetGoneCard(l, port, nullptr);
    result = sceMcResNoCard;
  } else {
    ForgetGoneCard(l, port, &id);
    const bool formatted = IsFormatted(root);
    t = sceMcTypePS2;
    fmt = formatted ? 1 : 0;
    if (SameCard(id, l.cards[port])) {
      result = sceMcResSucceed;
    } else {
      // A card seen for the first time: writes that a stopped program left
      // unfinished are dropped.
      HostVector<HostString> keep;
      for (const Descriptor& d : l.descriptors)
        if (d.used && d.dirty) keep.push_back(d.temp);
      mc::RemoveStaleTemps(root, keep);
      l.cards[port] = id;
      result = formatted ? sceMcResChangedCard : sceMcResNoFormat;
    }
    f = formatted ? static_cast<int>(FreeClusters(l, port, root)) : 0;
  }
  if (type) *type = t;
  if (free) *free = f;
  if (format) *format = fmt;
  return result;
}

int DoOpen(Library& l, int port, int slot, const char* name, int flags) {
  HostString folder, path;
  if (int r = ResolveEntry(l, port, slot, name, &folder, &path); r != 0) return r;
  const bool writes = (flags & SCE_WRONLY) != 0;
  const bool reads = (flags & SCE_RDONLY) != 0;
  if (!reads && !writes) return sceMcResDeniedPermit;
  struct stat st;
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return sceMcResNoEntry;
  if (!exists && !(flags & SCE_CREAT)) return sceMcResNoEntry;
  if (OpenOn(l, path, !writes)) return sceMcResDeniedPermit;

  int index = -1;
  for (int i = 0; i < console::kMcMaxDescriptors && index < 0; ++i)
    if (!l.descriptors[i].used) index = i;
  if (index < 0) return sceMcResUpLimitHandle;
  if (!exists && UsedOnCard(l, port, PortRoot(port), &folder) > console::kMcEmptyCardFreeKilobytes)
    return sceMcResFullDevice;

  Descriptor& d = l.descriptors[index];
  d = Descriptor{};
  l.openSerial = l.openSerial % kMaxOpenSerial + 1;
  // The slot's released number, if any, keeps answering for its own file.
  d.number = l.openSerial << kSlotBits | index;
  d.port = port;
  ReadCardId(PortRoot(port), &d.card);
  d.flags = flags;
  d.folder = folder;
  d.path = path;
  if (exists) {
    d.fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (d.fd < 0) {
      d = Descriptor{};
      return sceMcResFailIo;
    }
  }
  d.used = true;
  // A new file, or one truncated, is written from empty at once (committed
  // at the flush or close).
  if (writes && (!exists || (flags & SCE_TRUNC))) {
    if (int r = BeginTemp(d, index, false); r != 0) {
      Release(d);
      return r;
    }
  }
  return d.number;
}

int DoClose(Library& l, int fd) {
  Descriptor* d = FindDescriptor(l, fd);
  if (d == nullptr) return NotOpen(l, fd, true);
  if (int r = CheckCard(l, *d); r != 0) return NotOpen(l, fd, true);
  const int r = Commit(*d);
  Release(*d);
  return r;
}

int DoSeek(Library& l, int fd, int offset, int whence) {
  Descriptor* d = FindDescriptor(l, fd);
  if (d == nullptr) return NotOpen(l, fd, false);
  if (int r = CheckCard(l, *d); r != 0) return r;
  const int64_t size = FileSize(d->fd);
  int64_t target;
  switch (whence) {
    case SCE_SEEK_SET: target = offset; break;
    case SCE_SEEK_CUR: target = d->position + offset; break;
    case SCE_SEEK_END: target = size + offset; break;
    default: return sceMcResDeniedPermit;
  }
  if (target < 0 || target > size || target > INT32_MAX) return sceMcResDeniedPermit;
  d->position = target;
  return static_cast<int>(target);
}

int DoRead(Library& l, int fd, void* buffer, int size) {
  Descriptor* d = FindDescriptor(l, fd);
  if (d == nullptr) return NotOpen(l, fd, false);
  if (!(d->flags & SCE_RDONLY) || size < 0 || (buffer == nullptr && size > 0)) return sceMcResDeniedPermit;
  if (int r = CheckCard(l, *d); r != 0) return r;
  auto* out = static_cast<char*>(buffer);
  int done = 0;
  while (done < size && d->fd >= 0) {
    const ssize_t n = ::pread(d->fd, out + done, static_cast<size_t>(size - done), d->position + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return sceMcResFailIo;
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  d->position += done;
  return done;
}

int DoWrite(Library& l, int fd, const void* buffer, int size) {
  Descriptor* d = FindDescriptor(l, fd);
  if (d == nullptr) return NotOpen(l, fd, false);
  if (!(d->flags & SCE_WRONLY) || size < 0 || (buffer == nullptr && size > 0)) return sceMcResDeniedPermit;
  if (int r = CheckCard(l, *d); r != 0) return r;
  if (!d->dirty)
    if (int r = BeginTemp(*d, SlotOf(fd), true); r != 0) return r;
  const int64_t current = FileSize(d->fd);
  const int64_t end = std::max(current, d->position + size);
  if (end > INT32_MAX) return sceMcResFullDevice;
  const int64_t committed = mc::FileClusters(std::max<int64_t>(0, CommittedSize(d->path)));
  const int64_t extra = std::max(mc::FileClusters(end), committed) - std::max(mc::FileClusters(current), committed);
  if (extra > FreeClusters(l, d->port, PortRoot(d->port))) return sceMcResFullDevice;
  const auto* in = static_cast<const char*>(buffer);
  int done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(d->fd, in + done, static_cast<size_t>(size - done), d->position + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return sceMcResFailIo;
    done += static_cast<int>(n);
  }
  d->position += done;
  return done;
}

int DoFlush(Library& l, int fd) {
  Descriptor* d = FindDescriptor(l, fd);
  if (d == nullptr) return NotOpen(l, fd, false);
  if (int r = CheckCard(l, *d); r != 0) return r;
  return Commit(*d);
}

int DoMkdir(Library& l, int port, int slot, const char* name) {
  HostString folder, path;
  if (int r = ResolveEntry(l, port, slot, name, &folder, &path); r != 0) return r;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return sceMcResNoEntry;  // the name is taken
  if (mc::CountEntries(folder) < 0) return sceMcResNoEntry;
  // The new folder's own cluster, and its entry in the parent.
  if (mc::FolderClusters(0) + UsedOnCard(l, port, PortRoot(port), &folder) > console::kMcEmptyCardFreeKilobytes)
    return sceMcResFullDevice;
  if (::mkdir(path.c_str(), 0755) != 0) return sceMcResFailIo;
  mc::SyncFolder(folder);
  return sceMcResSucceed;
}

int DoDelete(Library& l, int port, int slot, const char* name) {
  HostString folder, path;
  if (int r = ResolveEntry(l, port, slot, name, &folder, &path); r != 0) return r;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return sceMcResNoEntry;
  if (S_ISDIR(st.st_mode)) {
    if (mc::CountEntries(path) != 0) return sceMcResNotEmpty;
    HostVector<HostString> keep;
    mc::RemoveStaleTemps(path, keep);
    if (::rmdir(path.c_str()) != 0) return sceMcResFailIo;
  } else {
    if (!S_ISREG(st.st_mode)) return sceMcResNoEntry;
    if (OpenOn(l, path, false)) return sceMcResDeniedPermit;
    if (::unlink(path.c_str()) != 0) return sceMcResFailIo;
  }
  mc::SyncFolder(folder);
  return sceMcResSucceed;
}

int DoGetDir(Library& l, int port, int slot, const char* name, unsigned mode, int maxEntries,
             sceMcTblGetDir* table) {
  if (maxEntries < 0 || (table == nullptr && maxEntries > 0)) return sceMcResDeniedPermit;
  if (mode == 0) {
    l.listing.clear();
    l.listed = 0;
    HostString root, dir, pattern;
    if (int r = CardRoot(l, port, slot, true, &root); r != 0) return r;
    if (!mc::SplitCardPath(name, true, &dir, &pattern) || !PlainFolders(root, dir)) return sceMcResNoEntry;
    if (!mc::ListFolder(mc::JoinPath(root, dir), pattern.c_str(), !dir.empty(), &l.listing)) return sceMcResNoEntry;
  }
  int n = 0;
  for (; n < maxEntries && l.listed < l.listing.size(); ++n, ++l.listed) {
    const mc::Entry& e = l.listing[l.listed];
    sceMcTblGetDir& t = table[n];
    t = sceMcTblGetDir{};
    t.create = e.created;
    t.modify = e.modified;
    t.fileSizeByte = e.size;
    t.attrFile = static_cast<uint16_t>(sceMcFileAttrReadable | sceMcFileAttrWriteable | sceMcFileAttrExecutable |
                                       sceMcFileAttrClosed | sceMcFileAttrExists |
                                       (e.folder ? sceMcFileAttrSubdir : sceMcFileAttrFile));
    std::memcpy(t.entryName, e.name.c_str(), std::min<size_t>(e.name.size(), sizeof t.entryName - 1));
  }
  return n;
}

int DoErase(Library& l, int port, int slot, bool format) {
  HostString root;
  if (int r = CardRoot(l, port, slot, false, &root); r != 0) return r;
  for (const Descriptor& d : l.descriptors)
    if (d.used && d.port == port) return sceMcResDeniedPermit;
  if (!mc::EraseTree(root)) return sceMcResFailIo;
  if (!format) {
    const int fd = ::open(mc::JoinPath(root, mc::kUnformattedMark).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return sceMcResFailIo;
    ::fsync(fd);
    ::close(fd);
    mc::SyncFolder(root);
  }
  return sceMcResSucceed;
}

// Runs one call: refused while the library is down or a call is unsynced;
// otherwise its result waits for sceMcSync.
template <class Op>
int Call(int function, Op op) {
  Library& l = L();
  std::lock_guard<std::mutex> lock(l.mu);
  if (!l.initialised) return sceMcCallNotInit;
  if (l.pending) return sceMcCallBusy;
  l.result = op(l);
  l.function = function;
  l.pending = true;
  return 0;
}

}  // namespace

int sceMcInit() {
  Library& l = L();
  std::lock_guard<std::mutex> lock(l.mu);
  const int server = sceSifSearchModuleByName(kServerModule);
  if (server < 0) return -1;
  if (server != l.server)
    for (CardId& card : l.cards) card = CardId{};
  l.server = server;
  l.initialised = true;
  return 0;
}

int sceMcEnd() {
  Library& l = L();
  std::lock_guard<std::mutex> lock(l.mu);
  for (Descriptor& d : l.descriptors)
    if (d.used) ReleaseLost(l, d);
  l.initialised = false;
  l.pending = false;
  return 0;
}

int sceMcGetInfo(int port, int slot, int* type, int* free, int* format) {
  return Call(sceMcFuncGetInfo, [&](Library& l) { return DoGetInfo(l, port, slot, type, free, format); });
}
int sceMcOpen(int port, int slot, const char* name, int mode) {
  return Call(sceMcFuncOpen, [&](Library& l) { return DoOpen(l, port, slot, name, mode); });
}
int sceMcClose(int fd) {
  return Call(sceMcFuncClose, [&](Library& l) { return DoClose(l, fd); });
}
int sceMcSeek(int fd, int offset, int whence) {
  return Call(sceMcFuncSeek, [&](Library& l) { return DoSeek(l, fd, offset, whence); });
}
int sceMcRead(int fd, void* buffer, int size) {
  return Call(sceMcFuncRead, [&](Library& l) { return DoRead(l, fd, buffer, size); });
}
int sceMcWrite(int fd, const void* buffer, int size) {
  return Call(sceMcFuncWrite, [&](Library& l) { return DoWrite(l, fd, buffer, size); });
}
int sceMcFlush(int fd) {
  return Call(sceMcFuncFlush, [&](Library& l) { return DoFlush(l, fd); });
}
int sceMcMkdir(int port, int slot, const char* name) {
  return Call(sceMcFuncMkdir, [&](Library& l) { return DoMkdir(l, port, slot, name); });
}
int sceMcGetDir(int port, int slot, const char* name, unsigned mode, int maxEntries, sceMcTblGetDir* table) {
  return Call(sceMcFuncGetDir, [&](Library& l) { return DoGetDir(l, port, slot, name, mode, maxEntries, table); });
}
int sceMcDelete(int port, int slot, const char* name) {
  return Call(sceMcFuncDelete, [&](Library& l) { return DoDelete(l, port, slot, name); });
}
int sceMcFormat(int port, int slot) {
  return Call(sceMcFuncFormat, [&](Library& l) { return DoErase(l, port, slot, true); });
}
int sceMcUnformat(int port, int slot) {
  return Call(sceMcFuncUnformat, [&](Library& l) { return DoErase(l, port, slot, false); });
}

int sceMcSync(int mode, int* function, int* result) {
  (void)mode;  // calls finish within themselves: waiting and asking agree
  Library& l = L();
  std::lock_guard<std::mutex> lock(l.mu);
  if (!l.pending) return sceMcExecIdle;
  if (function) *function = l.function;
  if (result) *result = l.result;
  l.pending = false;
  return sceMcExecFinish;
}

namespace console {

void PowerOnMc() {
  Library& l = L();
  std::lock_guard<std::mutex> lock(l.mu);
  for (Descriptor& d : l.descriptors) Release(d);
  for (int& fd : l.lost) fd = -1;
  for (CardId& c : l.cards) c = CardId{};
  l.server = -1;
  l.listing.clear();
  l.listed = 0;
  l.initialised = false;
  l.pending = false;
}

}  // namespace console
