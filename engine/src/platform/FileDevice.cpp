#include "platform/FileDevice.h"

#include <algorithm>

#include "console/sif/FileIo.h"
#include "foundation/DebugOutput.h"
#include "platform/BufferedStream.h"
#include "platform/FileServer.h"
#include "platform/FileSystemPath.h"

namespace {

FileDevice::CompressedStreamFactory g_compressedFactory = nullptr;

}  // namespace

// ---- FileDevice ----

void FileDevice::SetCompressedStreamFactory(CompressedStreamFactory factory) { g_compressedFactory = factory; }

FileDevice::~FileDevice() = default;

bool FileDevice::GetCreationTime(const char*, FileDate&) { return false; }
bool FileDevice::GetModificationTime(const char*, FileDate&) { return false; }
bool FileDevice::DeleteFile(const char*) { return false; }

File* FileDevice::OpenFile(const char* path, int32_t mode) {
  AsyncFile* file = OpenAsync(path, mode);
  if (file == nullptr) return nullptr;
  File* buffered = MakeBufferedFile(file);
  if (buffered == nullptr) file->Close();
  return buffered;
}

File* FileDevice::WrapAsyncFile(AsyncFile* file) { return MakeBufferedFile(file); }

FileStream* FileDevice::OpenStream(const char* path, bool compressed) {
  AsyncFile* file = OpenAsync(path, kOpenRead);
  if (file == nullptr) return nullptr;
  return MakeStream(file, compressed, true);
}

FileStream* FileDevice::WrapStream(AsyncFile* file, bool compressed) {
  if (file == nullptr) return nullptr;
  return MakeStream(file, compressed, false);
}

FileStream* FileDevice::MakeStream(AsyncFile* file, bool compressed, bool closeOnFailure) {
  if (compressed && g_compressedFactory == nullptr) {
    vrk::ReportError("FileDevice: compressed streams cannot be read (no decoder)\n");
    if (closeOnFailure) file->Close();
    return nullptr;
  }
  auto* stream = new BufferedStream(file);
  if (stream == nullptr) {
    if (closeOnFailure) file->Close();
    return nullptr;
  }
  if (!compressed) return stream;

  FileStream* decoded = g_compressedFactory(stream);
  if (decoded != nullptr) return decoded;
  // The decoder gave the stream back: the file goes back to the caller, or
  // is closed with the stream.
  if (!closeOnFailure) stream->TakeFile();
  delete stream;
  return nullptr;
}

// ---- ConsoleFileDevice ----

ConsoleFileDevice::ConsoleFileDevice(const char* prefix) : prefix_(prefix) {}

ConsoleFileDevice::~ConsoleFileDevice() = default;

vrk::String ConsoleFileDevice::GetDevicePath(const char* path) const {
  return BuildDevicePath(prefix_.CStr(), path, true);
}

AsyncFile* ConsoleFileDevice::OpenAsync(const char* path, int32_t mode) {
  FileServerClient* client = GetFileServerClient();
  const vrk::String full = GetDevicePath(path);
  if (client == nullptr || full.IsEmpty()) return nullptr;
  return client->Open(full.CStr(), mode);
}

File* ConsoleFileDevice::OpenFile(const char* path, int32_t mode) {
  const vrk::String full = GetDevicePath(path);
  if (full.IsEmpty()) return nullptr;
  return SceFile::Open(full.CStr(), mode);
}

File* ConsoleFileDevice::WrapAsyncFile(AsyncFile*) { return nullptr; }

// ---- SceFile ----

SceFile::SceFile(int32_t descriptor, int32_t size, int32_t position)
    : size_(size), position_(position), descriptor_(descriptor) {}

SceFile* SceFile::Open(const char* path, int32_t mode) {
  constexpr int kCreate = SCE_RDWR | SCE_CREAT | SCE_TRUNC;  // 0x603
  int fd;
  switch (mode) {
    case kOpenRead:
      fd = sceOpen(path, SCE_RDONLY);
      break;
    case kOpenWrite:
      fd = sceOpen(path, kCreate);
      break;
    case kOpenAppend: {
      // An existing file keeps its contents; a missing one is created.
      const int probe = sceOpen(path, SCE_RDONLY);
      if (probe >= 0) sceClose(probe);
      fd = sceOpen(path, probe >= 0 ? SCE_RDWR : kCreate);
      break;
    }
    default:
      return nullptr;
  }
  if (fd < 0) return nullptr;

  const int size = sceLseek(fd, 0, SCE_SEEK_END);
  if (size < 0 || (mode != kOpenAppend && sceLseek(fd, 0, SCE_SEEK_SET) != 0)) {
    sceClose(fd);
    return nullptr;
  }
  auto* file = new SceFile(fd, size, mode == kOpenAppend ? size : 0);
  if (file == nullptr) sceClose(fd);
  return file;
}

SceFile::~SceFile() { sceClose(descriptor_); }

int32_t SceFile::Read(int32_t count, void* destination) {
  const int32_t n = std::min(count, size_ - position_);
  if (n <= 0) return 0;
  const int got = sceRead(descriptor_, destination, n);
  if (got <= 0) return 0;
  position_ += got;
  return got;
}

int32_t SceFile::Write(int32_t count, const void* source) {
  if (count <= 0) return 0;
  const int put = sceWrite(descriptor_, source, count);
  if (put <= 0) return 0;
  position_ += put;
  size_ = std::max(size_, position_);
  return put;
}

int32_t SceFile::Seek(int32_t whence, int32_t offset) {
  int64_t target;
  switch (whence) {
    case kSeekSet: target = offset; break;
    case kSeekCur: target = int64_t{position_} + offset; break;
    case kSeekEnd: target = int64_t{size_} + offset; break;
    default: return -1;
  }
  position_ = static_cast<int32_t>(std::clamp<int64_t>(target, 0, size_));
  return sceLseek(descriptor_, position_, SCE_SEEK_SET);
}
