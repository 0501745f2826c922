// Synchronous files: the File interface (read, write, seek), and
// BufferedFile, a File over an asynchronous file through an 8 KB buffer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/MemCategory.h"
#include "platform/AsyncFile.h"

// The memory category of the file system's objects ("vrkFile").
inline constexpr vrk::MemCategory kFileCategory = vrk::kMemVrkFile;

// Objects of the file system live in the engine's default allocator, category
// vrkFile, whichever thread creates them. new gives null when it is full.
class FileObject {
 public:
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;
};

// Seek origins.
enum FileSeekWhence : int32_t {
  kSeekSet = 0,  // from the start
  kSeekCur = 1,  // from the position
  kSeekEnd = 2,  // from the end
};

class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  virtual ~File() = default;
  virtual int32_t GetPosition() = 0;
  virtual int32_t GetSize() = 0;
  // Bytes read (0 at the end or on failure).
  virtual int32_t Read(int32_t count, void* destination) = 0;
  virtual int32_t Write(int32_t count, const void* source) = 0;
  virtual int32_t Seek(int32_t whence, int32_t offset) = 0;
};

// A File over an asynchronous file (owned: closed by the destructor). Reads
// and writes go through one 8 KB buffer, aligned to 2048 bytes, from the
// system heap; a dirty buffer is written back before it is refilled and when
// the file is deleted.
class BufferedFile : public File, public FileObject {
 public:
  static constexpr int32_t kBufferSize = 8192;
  static constexpr uint32_t kBufferAlignment = 2048;

  ~BufferedFile() override;

  int32_t GetPosition() override { return position_; }
  int32_t GetSize() override { return size_; }
  // Mode 0 files only: min(count, size - position) bytes, fewer when a block
  // cannot be read.
  int32_t Read(int32_t count, void* destination) override;
  // Mode 1 and 2 files only: count, or fewer when the block under the
  // position cannot be read back.
  int32_t Write(int32_t count, const void* source) override;
  // Clamps the target to [0, size]; 1 when it was past the size, else 0.
  int32_t Seek(int32_t whence, int32_t offset) override;

 private:
  friend File* MakeBufferedFile(AsyncFile* file);
  // Takes the open file (its open has finished) and the buffer.
  BufferedFile(AsyncFile* file, uint8_t* buffer);

  // Makes the buffer hold the block at the position. A read needs file data
  // there (false when the block could not be read); a write only needs the
  // position to follow the data the buffer holds.
  bool FillBuffer(bool forWrite);
  // Writes a dirty buffer back; false when that failed.
  bool Flush();
  // Runs one request of the asynchronous file to its end; the bytes moved,
  // or -1 when it could not be made or failed.
  static int32_t Complete(AsyncRequest* request);

  AsyncFile* file_;
  int32_t position_ = 0;
  int32_t size_ = 0;
  int32_t bufferOffset_ = 0;
  int32_t bufferSize_ = kBufferSize;
  uint8_t* buffer_;
  uint8_t dirty_ = 0;
  uint8_t bufferValid_ = 0;
  int32_t mode_ = kOpenRead;
  int32_t bufferEnd_ = 0;  // bytes of the buffer that hold file data
};

// Waits until the file's open has finished and wraps it in a BufferedFile.
// Null when the open failed, when a file opened for reading is empty, or when
// no buffer could be had; the asynchronous file is then left to the caller.
File* MakeBufferedFile(AsyncFile* file);

// Every busy-wait of the file code turns through this: it lets the console
// move on (the IOP's file server runs while the EE waits).
void FileSpin();
