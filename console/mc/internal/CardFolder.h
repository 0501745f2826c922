// The host side of a memory card: a folder holding the card's tree. Name
// checks, the card's space accounting in 1 KB clusters, listings with the
// card's time stamps, erasing, and the durable commit of a rewritten file.
// Files whose names begin with '.' belong to the library (the unformatted
// mark, temporary files of writes in progress): listings and the accounting
// skip them and no card path can name them.
#pragma once
#include <sys/types.h>

#include <cstdint>

#include "console/core/HostAlloc.h"
#include "console/mc/Mc.h"

namespace console::mc {

inline constexpr int kMaxNameLength = 31;
inline constexpr int kMaxPathLength = 1023;
// Folders nest at most this deep (a card path has at most this many names);
// a host folder deeper than that is not walked further.
inline constexpr int kMaxDepth = 64;
inline constexpr int kClusterBytes = 1024;
// The mark that makes a card folder an unformatted card.
inline constexpr const char* kUnformattedMark = ".unformatted";
// The suffix of a write's temporary file (".<name>.<descriptor>.vxtmp").
inline constexpr const char* kTempSuffix = ".vxtmp";

// Checks a card path: relative, '/'-separated, at most kMaxDepth names, every
// name 1 to 31 bytes, no
// name beginning with '.', no control characters, and wildcards ('*', '?')
// only in the last name when wildcardLast. On success dir gets the folder
// part ("" for the root) and leaf the last name.
bool SplitCardPath(const char* path, bool wildcardLast, HostString* dir, HostString* leaf);

// Whether name matches pattern ('*' any run, '?' any one byte).
bool MatchPattern(const char* pattern, const char* name);

// root + "/" + relative (relative may be empty).
HostString JoinPath(const HostString& root, const HostString& relative);

// Clusters the card's file system spends on a file of that size, and on a
// folder with that many entries besides "." and "..".
int64_t FileClusters(int64_t bytes);
int64_t FolderClusters(int64_t entries);

// Clusters used by the card's tree under root (the root's first cluster is
// part of the card's own area). newEntries names, once for each, the host
// folders that are to hold an entry not on the disk yet (a new file whose
// write is in progress).
int64_t UsedClusters(const HostString& root, const HostVector<HostString>& newEntries);
// The visible entries of a folder, or -1 when it cannot be read.
int64_t CountEntries(const HostString& folder);

struct Entry {
  HostString name;
  bool folder = false;
  uint32_t size = 0;
  sceMcStDateTime created{};
  sceMcStDateTime modified{};
};

// The card's clock (Japan time) for a host time.
sceMcStDateTime CardTime(int64_t unixSeconds);
// The entry for the host path (named name); false when it is missing.
bool StatEntry(const HostString& path, const char* name, Entry* entry);
// The visible entries of folder matching pattern, sorted by name; "." and
// ".." first when listDots (the folder's own stamps). False when the folder
// cannot be read.
bool ListFolder(const HostString& folder, const char* pattern, bool listDots, HostVector<Entry>* out);

// Removes everything inside root (the library's own files too).
bool EraseTree(const HostString& root);
// Removes the temporary files of writes that never finished, except those
// named in keep.
void RemoveStaleTemps(const HostString& root, const HostVector<HostString>& keep);

// Makes the temporary file (open on fd, path temp) the file final in folder:
// on the disk, renamed over the old one, the folder flushed. The commit hook
// runs between the steps. False when a step failed (the old file stays).
bool CommitFile(int fd, const HostString& temp, const HostString& final, const HostString& folder);

// Flushes a folder's entries to the disk.
void SyncFolder(const HostString& folder);

}  // namespace console::mc
