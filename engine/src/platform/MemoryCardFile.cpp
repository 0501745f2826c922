#include "platform/MemoryCardFile.h"

#include "console/cdvd/Cdvd.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "platform/FileSystem.h"

namespace {

// Where the stamps lie in a listing entry.
constexpr int32_t kCreatedOffset = 0;
constexpr int32_t kModifiedOffset = 8;

uint8_t ToBcd(int v) { return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }
int FromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

int32_t OpenFlags(int32_t mode) { return mode == kOpenWrite ? McOpen::kCreateWrite : McOpen::kRead; }

void LockCards(bool lock) {
  if (FileSystem* fs = GetFileSystem()) fs->LockMemoryCards(lock);
}

}  // namespace

// ---- MemoryCardFileDevice ----

MemoryCardFileDevice::MemoryCardFileDevice(int32_t port, int32_t slot, const char* folder)
    : port_(port), slot_(slot), folder_(folder) {}

vrk::String MemoryCardFileDevice::Join(const char* name) const {
  vrk::String path = folder_;
  path += name ? name : "";
  return path;
}

bool MemoryCardFileDevice::ConvertCardTime(const uint8_t* stamp, FileDate& date) {
  // {reserved, second, minute, hour, day, month (1-12), year (u16)}
  const int second = stamp[1], minute = stamp[2], hour = stamp[3], day = stamp[4], month = stamp[5];
  const int year = stamp[6] | stamp[7] << 8;
  if (second > 59 || minute > 59 || hour > 23 || day < 1 || day > 31 || month < 1 || month > 12 || year < 1900 ||
      year > 9999)
    return false;
  sceCdCLOCK clock{0, ToBcd(second), ToBcd(minute), ToBcd(hour), 0, ToBcd(day), ToBcd(month), ToBcd(year % 100)};
  sceScfGetLocalTimefromRTC(&clock);
  // The clock keeps two digits of the year: the century follows the shift,
  // which is less than a day.
  int localYear = year - year % 100 + FromBcd(clock.year);
  if (localYear > year + 1) localYear -= 100;
  if (localYear < year - 1) localYear += 100;
  date.year = static_cast<uint16_t>(localYear);
  date.month = static_cast<uint8_t>(FromBcd(clock.month) - 1);
  date.day = static_cast<uint8_t>(FromBcd(clock.day));
  date.seconds = static_cast<uint32_t>(FromBcd(clock.hour) * 3600 + FromBcd(clock.minute) * 60 + FromBcd(clock.second));
  return true;
}

bool MemoryCardFileDevice::GetTime(const char* name, int32_t stampOffset, FileDate& date) {
  if (detached_) return false;
  vrk::Alloc::EnsureInit();
  auto* table = static_cast<uint8_t*>(vrk::Alloc::s_systemHeap->AllocAligned(64, 64));
  if (table == nullptr) return false;
  const vrk::String path = Join(name);
  const int32_t n = WaitForResult(McGetDir::Create(port_, slot_, path.CStr(), 0, 1,
                                                   reinterpret_cast<sceMcTblGetDir*>(table)).Get());
  bool ok = n == 1;
  if (ok && !ConvertCardTime(table + stampOffset, date)) {
    vrk::ReportError("Memory card: \"%s\" has a time stamp that is no date\n", path.CStr());
    ok = false;
  }
  vrk::Alloc::s_systemHeap->Free(table);
  return ok;
}

bool MemoryCardFileDevice::GetCreationTime(const char* name, FileDate& date) {
  return GetTime(name, kCreatedOffset, date);
}

bool MemoryCardFileDevice::GetModificationTime(const char* name, FileDate& date) {
  return GetTime(name, kModifiedOffset, date);
}

bool MemoryCardFileDevice::DeleteFile(const char* name) {
  if (detached_) return false;
  return WaitForResult(McDelete::Create(port_, slot_, Join(name).CStr()).Get()) == 0;
}

AsyncFile* MemoryCardFileDevice::OpenAsync(const char* name, int32_t mode) {
  if (detached_ || (mode != kOpenRead && mode != kOpenWrite)) return nullptr;
  return MemoryCardFile::Open(port_, slot_, Join(name).CStr(), mode);
}

File* MemoryCardFileDevice::OpenFile(const char* name, int32_t mode) { return OpenCardFile(name, mode); }

MemoryCardSyncFile* MemoryCardFileDevice::OpenCardFile(const char* name, int32_t mode) {
  if (detached_) return nullptr;
  const int32_t fileMode = mode == kOpenWrite ? kOpenWrite : kOpenRead;
  const int32_t descriptor = WaitForResult(McOpen::Create(port_, slot_, Join(name).CStr(), OpenFlags(fileMode)).Get());
  if (descriptor < 0) return nullptr;
  int32_t size = WaitForResult(McSeek::Create(descriptor, 0, kSeekEnd).Get());
  if (size < 0)
    size = 0;
  else
    WaitForResult(McSeek::Create(descriptor, 0, kSeekSet).Get());
  auto* file = new MemoryCardSyncFile(descriptor, fileMode, size);
  if (file == nullptr) WaitForResult(McClose::Create(descriptor).Get());
  return file;
}

// ---- MemoryCardSyncFile ----

MemoryCardSyncFile::MemoryCardSyncFile(int32_t descriptor, int32_t mode, int32_t size)
    : descriptor_(descriptor), session_(GetMcSession()), mode_(mode), size_(size) {}

MemoryCardSyncFile::~MemoryCardSyncFile() { Close(); }

bool MemoryCardSyncFile::Live() {
  if (descriptor_ < 0) return false;
  if (session_ == GetMcSession()) return true;
  // The library that knew the descriptor has ended: the file's unfinished
  // work is gone with it.
  if (error_ == 0) error_ = sceMcResNoCard;
  descriptor_ = -1;
  return false;
}

int32_t MemoryCardSyncFile::Close() {
  if (!Live()) return error_;
  // The flush commits a write; the close ends the descriptor. Either failing
  // fails the file.
  const int32_t flushed = mode_ != kOpenRead ? WaitForResult(McFlush::Create(descriptor_).Get()) : 0;
  const int32_t closed = WaitForResult(McClose::Create(descriptor_).Get());
  descriptor_ = -1;
  if (error_ == 0) error_ = flushed < 0 ? flushed : closed < 0 ? closed : 0;
  return error_;
}

void MemoryCardSyncFile::Fail(int32_t error) {
  if (error_ == 0) error_ = error;
  if (Live()) WaitForResult(McClose::Create(descriptor_).Get());
  descriptor_ = -1;
}

int32_t MemoryCardSyncFile::Transfer(McOperation* operation, int32_t count) {
  const int32_t result = WaitForResult(operation);
  if (result < 0 || result > count) {
    if (result > count) vrk::ReportError("Memory card: %d bytes moved for %d asked\n", result, count);
    Fail(result < 0 ? result : sceMcResFailIo);
    return 0;
  }
  position_ += result;
  if (position_ > size_) size_ = position_;
  return result;
}

int32_t MemoryCardSyncFile::Read(int32_t count, void* destination) {
  if (!Live() || mode_ != kOpenRead || count <= 0) return 0;
  return Transfer(McRead::Create(descriptor_, destination, count).Get(), count);
}

int32_t MemoryCardSyncFile::Write(int32_t count, const void* source) {
  if (!Live() || mode_ == kOpenRead || count <= 0) return 0;
  return Transfer(McWriteOp::Create(descriptor_, source, count).Get(), count);
}

int32_t MemoryCardSyncFile::Seek(int32_t whence, int32_t offset) {
  if (!Live() || whence < kSeekSet || whence > kSeekEnd) return -1;
  const int32_t result = WaitForResult(McSeek::Create(descriptor_, offset, whence).Get());
  if (result < 0) {
    Fail(result);
    return -1;
  }
  position_ = result;
  return result;
}

// ---- MemoryCardRequest ----

MemoryCardRequest::MemoryCardRequest(MemoryCardFile* file, McOperation* seek, McOperation* operation, int32_t count)
    : seek_(seek), operation_(operation), file_(file), count_(count) {
  file_->AddRequest();
}

MemoryCardRequest::~MemoryCardRequest() { file_->RemoveRequest(); }

int32_t MemoryCardRequest::GetState() {
  if (McOperationQueue* queue = GetMcOperationQueue()) queue->Step();
  if (operation_ && operation_->IsPending()) return kBusy;
  const bool sought = !seek_ || seek_->GetResult() >= 0;
  if (operation_ && sought && operation_->GetResult() == count_) return kDone;
  file_->MarkFailed();
  return kFailed;
}

int32_t MemoryCardRequest::GetSize() {
  return operation_ && !operation_->IsPending() && operation_->GetResult() == count_ ? count_ : 0;
}

bool MemoryCardRequest::Cancel() {
  file_->MarkCancelled();
  return true;
}

void MemoryCardRequest::Wait() {
  if (operation_) WaitForResult(operation_.Get());
  delete this;
}

// ---- MemoryCardFile ----

MemoryCardFile::MemoryCardFile(int32_t port, int32_t slot, const char* name, int32_t mode)
    : port_(port), slot_(slot), name_(name), mode_(mode), session_(GetMcSession()) {}

bool MemoryCardFile::Live() const { return session_ == GetMcSession(); }

MemoryCardFile* MemoryCardFile::Open(int32_t port, int32_t slot, const char* name, int32_t mode) {
  auto* file = new (kFileCategory) MemoryCardFile(port, slot, name, mode);
  if (file == nullptr) return nullptr;
  file->AddRef();  // the file's own reference, dropped by Close
  file->operation_ = McOpen::Create(port, slot, name, OpenFlags(mode));
  if (!file->operation_) file->state_ = kStateFailed;
  return file;
}

int32_t MemoryCardFile::GetOpenState() {
  if (McOperationQueue* queue = GetMcOperationQueue()) queue->Step();
  if (state_ == kStateOpen && !Live()) MarkFailed();
  while (state_ < kStateOpen) {
    if (!Live()) {
      // Opened in a card session that has ended: nothing of it may reach
      // the library that runs now.
      operation_.Reset();
      MarkFailed();
      break;
    }
    if (operation_ && operation_->IsPending()) return kOpening;
    const int32_t result = operation_ ? operation_->GetResult() : McOperation::kRefused;
    if (result < 0) {
      operation_.Reset();
      MarkFailed();
      break;
    }
    switch (state_) {
      case kStateOpening:
        descriptor_ = result;
        operation_ = McSeek::Create(descriptor_, 0, kSeekEnd);
        state_ = kStateSizing;
        break;
      case kStateSizing:
        size_ = result;
        position_ = result;
        operation_ = McSeek::Create(descriptor_, 0, kSeekSet);
        state_ = kStateRewinding;
        break;
      default:
        position_ = 0;
        operation_.Reset();
        state_ = kStateOpen;
        break;
    }
  }
  return state_ == kStateOpen ? kOpen : kOpenFailed;
}

int32_t MemoryCardFile::WaitOpen() {
  while (GetOpenState() == kOpening) FileSpin();
  return state_ == kStateOpen ? size_ : 0;
}

AsyncRequest* MemoryCardFile::Transfer(int32_t offset, int32_t count, bool write, void* address) {
  if (cancelled_ || state_ != kStateOpen || !Live() || offset < 0 || count < 0)
    return new MemoryCardRequest(this, nullptr, nullptr, count);
  McOperationRef seek;
  if (offset != position_) seek = McSeek::Create(descriptor_, offset, kSeekSet);
  McOperationRef op = write ? McWriteOp::Create(descriptor_, address, count) : McRead::Create(descriptor_, address, count);
  position_ = offset + count;
  return new MemoryCardRequest(this, seek.Get(), op.Get(), count);
}

AsyncRequest* MemoryCardFile::Read(int32_t offset, int32_t count, void* destination) {
  return Transfer(offset, count, false, destination);
}

AsyncRequest* MemoryCardFile::Write(int32_t offset, int32_t count, const void* source) {
  return Transfer(offset, count, true, const_cast<void*>(source));
}

void MemoryCardFile::Close() {
  // An open still on its way finishes first, so that its descriptor is
  // closed too.
  WaitOpen();
  if (state_ == kStateOpen && Live()) {
    McFlush::Create(descriptor_);
    McClose::Create(descriptor_);
    descriptor_ = -1;
  }
  Release();
}

void MemoryCardFile::MarkFailed() {
  if (descriptor_ >= 0 && Live()) McClose::Create(descriptor_);
  descriptor_ = -1;
  state_ = kStateFailed;
}

void MemoryCardFile::AddRequest() {
  if (requests_++ == 0) LockCards(true);
}

void MemoryCardFile::RemoveRequest() {
  if (--requests_ == 0) LockCards(false);
}
