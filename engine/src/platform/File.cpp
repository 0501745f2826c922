#include "platform/File.h"

#include <algorithm>
#include <cstring>

#include "console/core/Console.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"

void* FileObject::operator new(size_t size) noexcept {
  vrk::Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kFileCategory);
}

void FileObject::operator delete(void* p) noexcept {
  if (p) vrk::Alloc::s_defAllocator->Free(p);
}

void FileSpin() { console::SpinHook(); }

// ---- BufferedFile ----

BufferedFile::BufferedFile(AsyncFile* file, uint8_t* buffer) : file_(file), buffer_(buffer) {
  mode_ = file_->GetMode();
  size_ = std::max<int32_t>(file_->WaitOpen(), 0);
  if (mode_ == kOpenAppend) position_ = size_;
}

BufferedFile::~BufferedFile() {
  Flush();
  file_->Close();
  vrk::Alloc::s_systemHeap->Free(buffer_);
}

int32_t BufferedFile::Complete(AsyncRequest* request) {
  if (request == nullptr) return -1;
  int32_t state;
  while ((state = request->GetState()) == AsyncRequest::kBusy) FileSpin();
  const int32_t size = request->GetSize();
  request->Wait();
  return state == AsyncRequest::kDone ? size : -1;
}

bool BufferedFile::Flush() {
  if (!dirty_) return true;
  dirty_ = 0;
  // Only the bytes that hold file data go back, so the file never grows by
  // the unused tail of the buffer.
  const int32_t count = std::min(bufferEnd_, std::max(size_ - bufferOffset_, 0));
  if (count <= 0) return true;
  if (Complete(file_->Write(bufferOffset_, count, buffer_)) < 0) {
    vrk::ReportError("BufferedFile: writing %d bytes at offset %d failed\n", count, bufferOffset_);
    bufferValid_ = 0;
    return false;
  }
  return true;
}

bool BufferedFile::FillBuffer(bool forWrite) {
  const int64_t at = int64_t{position_} - bufferOffset_;
  if (bufferValid_ && at >= 0 && at < kBufferSize && (forWrite ? at <= bufferEnd_ : at < bufferEnd_))
    return true;
  if (!Flush()) return false;

  bufferOffset_ = position_;
  bufferEnd_ = 0;
  bufferValid_ = 1;
  if (bufferOffset_ >= size_) return forWrite;  // past the data: nothing to read

  const int32_t got = Complete(file_->Read(bufferOffset_, kBufferSize, buffer_));
  if (got < 0) {
    // A write may still go on: only the bytes it writes go back.
    if (!forWrite) vrk::ReportError("BufferedFile: reading the block at offset %d failed\n", bufferOffset_);
    return forWrite;
  }
  bufferEnd_ = std::min(got, kBufferSize);
  return forWrite || bufferEnd_ > 0;
}

int32_t BufferedFile::Read(int32_t count, void* destination) {
  if (mode_ != kOpenRead || count <= 0 || position_ >= size_) return 0;
  const int32_t n = std::min(count, size_ - position_);
  auto* out = static_cast<uint8_t*>(destination);
  int32_t done = 0;
  while (done < n) {
    if (!FillBuffer(false)) break;
    const int32_t at = position_ - bufferOffset_;
    const int32_t piece = std::min(n - done, bufferEnd_ - at);
    std::memcpy(out + done, buffer_ + at, static_cast<size_t>(piece));
    done += piece;
    position_ += piece;
  }
  return done;
}

int32_t BufferedFile::Write(int32_t count, const void* source) {
  if ((mode_ != kOpenWrite && mode_ != kOpenAppend) || count <= 0) return 0;
  // The file stays within 32-bit offsets.
  count = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX - int64_t{position_}));
  const auto* in = static_cast<const uint8_t*>(source);
  int32_t done = 0;
  while (done < count) {
    if (!FillBuffer(true)) break;
    const int32_t at = position_ - bufferOffset_;
    const int32_t piece = std::min(count - done, kBufferSize - at);
    std::memcpy(buffer_ + at, in + done, static_cast<size_t>(piece));
    dirty_ = 1;
    done += piece;
    position_ += piece;
    bufferEnd_ = std::max(bufferEnd_, at + piece);
    size_ = std::max(size_, position_);
  }
  return done;
}

int32_t BufferedFile::Seek(int32_t whence, int32_t offset) {
  int64_t target;
  switch (whence) {
    case kSeekSet: target = offset; break;
    case kSeekCur: target = int64_t{position_} + offset; break;
    case kSeekEnd: target = int64_t{size_} + offset; break;
    default: target = position_; break;
  }
  if (target < 1) target = 0;
  const bool past = target > size_;
  position_ = static_cast<int32_t>(past ? size_ : target);
  return past ? 1 : 0;
}

File* MakeBufferedFile(AsyncFile* file) {
  if (file == nullptr) return nullptr;
  int32_t state;
  while ((state = file->GetOpenState()) == AsyncFile::kOpening) FileSpin();
  if (state != AsyncFile::kOpen) return nullptr;
  if (file->GetMode() == kOpenRead && file->WaitOpen() == 0) return nullptr;

  vrk::Alloc::EnsureInit();
  auto* buffer = static_cast<uint8_t*>(
      vrk::Alloc::s_systemHeap->AllocAligned(BufferedFile::kBufferAlignment, BufferedFile::kBufferSize));
  auto* buffered = buffer ? new BufferedFile(file, buffer) : nullptr;
  if (buffered == nullptr) {
    vrk::ReportError("BufferedFile: no memory for a file buffer\n");
    if (buffer) vrk::Alloc::s_systemHeap->Free(buffer);
  }
  return buffered;
}
