// File devices: each knows how to open paths on one console device prefix.
// FileDevice gives the shapes every device offers (synchronous files,
// asynchronous files, streams) on top of its asynchronous open;
// ConsoleFileDevice opens paths on "cdrom0:", "host0:" or "host:" through the
// file server (asynchronous) and the console's file calls (synchronous).
#pragma once
#include <cstdint>

#include "foundation/String.h"
#include "platform/AsyncFile.h"
#include "platform/File.h"

class FileStream;

// A file's time stamp as the devices report it.
struct FileDate {
  uint16_t year = 0;
  uint8_t month = 0;  // 0-based
  uint8_t day = 0;
  uint32_t seconds = 0;  // since midnight
};

class FileDevice : public FileObject {
 public:
  static constexpr int32_t kKindFile = 0;
  static constexpr int32_t kKindMemoryCard = 3;

  // Builds the stream that decodes a compressed stream over the inner one,
  // which it then owns. On failure it gives null and leaves the inner stream
  // untouched (not started) for the device to dispose of. CreateFileSystem
  // installs the LZSS decoder; until then compressed streams cannot be opened.
  using CompressedStreamFactory = FileStream* (*)(FileStream* inner);
  static void SetCompressedStreamFactory(CompressedStreamFactory factory);

  FileDevice() = default;
  FileDevice(const FileDevice&) = delete;
  FileDevice& operator=(const FileDevice&) = delete;

  virtual ~FileDevice();
  virtual int32_t GetKind() { return kKindFile; }
  // Time stamps and deletion: only the memory card has them (false here).
  virtual bool GetCreationTime(const char* name, FileDate& date);
  virtual bool GetModificationTime(const char* name, FileDate& date);
  virtual bool DeleteFile(const char* name);
  // Starts opening the path; null when the open could not be started.
  virtual AsyncFile* OpenAsync(const char* path, int32_t mode) = 0;
  // OpenAsync, then a BufferedFile over it; null when either fails.
  virtual File* OpenFile(const char* path, int32_t mode);
  // A BufferedFile over a file opened asynchronously (null on failure: the
  // file is then still the caller's).
  virtual File* WrapAsyncFile(AsyncFile* file);
  // A stream over the path opened for reading, decoded when compressed.
  virtual FileStream* OpenStream(const char* path, bool compressed);
  // A stream over a file opened asynchronously. When the stream cannot be
  // made the file is still the caller's; once made the stream owns it.
  virtual FileStream* WrapStream(AsyncFile* file, bool compressed);

 protected:
  // A BufferedStream over the file, wrapped in the decoder when compressed.
  // Null on failure; the file is closed then only when closeOnFailure.
  static FileStream* MakeStream(AsyncFile* file, bool compressed, bool closeOnFailure);
};

// A device bound to one console device prefix ("cdrom0:", "host0:",
// "host:"): paths are turned into console paths by BuildDevicePath.
class ConsoleFileDevice : public FileDevice {
 public:
  explicit ConsoleFileDevice(const char* prefix);
  ~ConsoleFileDevice() override;

  const vrk::String& GetPrefix() const { return prefix_; }
  // The console path the device opens for path.
  vrk::String GetDevicePath(const char* path) const;

  // Through the file server.
  AsyncFile* OpenAsync(const char* path, int32_t mode) override;
  // Through the console's synchronous file calls (SceFile).
  File* OpenFile(const char* path, int32_t mode) override;
  // No wrapping of asynchronous files on this device.
  File* WrapAsyncFile(AsyncFile* file) override;

 private:
  vrk::String prefix_;
};

// A File over the console's synchronous file calls.
class SceFile : public File, public FileObject {
 public:
  // Opens the console path in mode 0 (read), 1 (write: create, truncate) or
  // 2 (append: keeps the contents, positioned at the end; created when
  // missing). Null when the open fails or the mode is unknown.
  static SceFile* Open(const char* path, int32_t mode);
  ~SceFile() override;  // closes the descriptor

  int32_t GetPosition() override { return position_; }
  int32_t GetSize() override { return size_; }
  // min(count, size - position) bytes.
  int32_t Read(int32_t count, void* destination) override;
  int32_t Write(int32_t count, const void* source) override;
  // Clamps the target to [0, size]; the device seek's result.
  int32_t Seek(int32_t whence, int32_t offset) override;

 private:
  SceFile(int32_t descriptor, int32_t size, int32_t position);

  int32_t size_;
  int32_t position_;
  int32_t descriptor_;
};
