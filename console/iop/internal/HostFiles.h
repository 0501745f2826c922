// The IOP's table of open console files over host descriptors, behind its
// file calls (the EE's reach it through the console's file service). Flags and seek origins are the
// console's (console/iop/Ioman.h); results are descriptors (>= 1), counts and
// positions, or negative errno codes. Thread-safe.
#pragma once
#include <array>
#include <mutex>

namespace console {

class HostFileTable {
 public:
  static constexpr int kMaxFiles = 32;

  int Open(const char* name, int flags);
  int Close(int fd);
  int Read(int fd, void* buffer, int count);
  int Write(int fd, const void* buffer, int count);
  int Lseek(int fd, int offset, int whence);
  // Makes a folder (its parent must exist): 0, or -17 when it exists.
  int Mkdir(const char* name);
  // Closes every open file (a machine reset).
  void CloseAll();

 private:
  struct Entry {
    int host = -1;  // host descriptor, -1 when the slot is free
    bool readable = false;
    bool writable = false;
  };
  // The host descriptor of an open console descriptor, or -1.
  Entry* Find(int fd);

  std::mutex mu_;
  std::array<Entry, kMaxFiles> files_{};
};

}  // namespace console
