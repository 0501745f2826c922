// Files on a memory card: the device of one card folder, its synchronous
// files and its asynchronous files with their requests. Every call goes
// through the memory-card operation queue.
//
// A file belongs to the card session it was opened in (GetMcSession). Once
// the cards are unmounted it is refused: its unfinished write is lost, every
// call on it fails (a close answers sceMcResNoCard) and its descriptor never
// reaches the card library again, where it could name a file opened since.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "foundation/String.h"
#include "platform/AsyncFile.h"
#include "platform/File.h"
#include "platform/FileDevice.h"
#include "platform/McOperation.h"

class MemoryCardFile;
class MemoryCardSyncFile;

// The device of one card folder: every name is joined to the folder before
// it reaches the card.
class MemoryCardFileDevice : public FileDevice {
 public:
  // folder: the card folder with its trailing '/'.
  MemoryCardFileDevice(int32_t port, int32_t slot, const char* folder);

  int32_t GetKind() override { return kKindMemoryCard; }
  bool GetCreationTime(const char* name, FileDate& date) override;
  bool GetModificationTime(const char* name, FileDate& date) override;
  bool DeleteFile(const char* name) override;
  // Modes 0 (read) and 1 (create or truncate, and write) only.
  AsyncFile* OpenAsync(const char* name, int32_t mode) override;
  // Mode 1 creates or truncates and writes; every other mode reads.
  File* OpenFile(const char* name, int32_t mode) override;
  // OpenFile with the card file's own type, whose Close tells whether a
  // save reached the card.
  MemoryCardSyncFile* OpenCardFile(const char* name, int32_t mode);

  const vrk::String& GetFolder() const { return folder_; }
  // The card has gone: every open and delete is refused from now on.
  void Detach() { detached_ = 1; }

  // The card's time stamp (Japan time) as a local date by the console's
  // time-zone settings; false for a stamp that is no date.
  static bool ConvertCardTime(const uint8_t* stamp, FileDate& date);

 private:
  vrk::String Join(const char* name) const;
  bool GetTime(const char* name, int32_t stampOffset, FileDate& date);

  int32_t port_;
  int32_t slot_;
  vrk::String folder_;
  uint8_t detached_ = 0;
};

// A file opened synchronously: each call waits for its operation.
class MemoryCardSyncFile : public File, public FileObject {
 public:
  // The descriptor belongs to the current card session.
  MemoryCardSyncFile(int32_t descriptor, int32_t mode, int32_t size);
  // Closes a live descriptor as Close does; the result is lost.
  ~MemoryCardSyncFile() override;

  // Flushes (write mode) and closes the descriptor: 0 when the file is on
  // the card whole, else the card's error (the card then keeps the file it
  // had). A file that failed earlier answers its first error; one already
  // closed answers 0 again.
  int32_t Close();

  int32_t GetPosition() override { return position_; }
  int32_t GetSize() override { return size_; }
  // Mode 0 only; 0 after a failure, which also closes the descriptor.
  int32_t Read(int32_t count, void* destination) override;
  // Modes other than 0 only.
  int32_t Write(int32_t count, const void* source) override;
  // -1 after a failure; otherwise the new position.
  int32_t Seek(int32_t whence, int32_t offset) override;

  bool IsFailed() const { return descriptor_ < 0; }

 private:
  // Runs a read or write operation: the bytes moved, 0 on failure.
  int32_t Transfer(McOperation* operation, int32_t count);
  // Records the first error and closes the descriptor, so that the card
  // library does not keep the file open (and in use) after it.
  void Fail(int32_t error);
  // Whether the descriptor is still good: a file of an earlier card session
  // is failed with sceMcResNoCard (its descriptor dropped, not closed).
  bool Live();

  int32_t descriptor_;
  uint32_t session_;
  int32_t mode_;
  int32_t size_;
  int32_t position_ = 0;
  int32_t error_ = 0;  // the first error, 0 while none
};

// One read or write of an asynchronous card file.
class MemoryCardRequest : public AsyncRequest, public FileObject {
 public:
  // seek: the positioning that went before, or null.
  MemoryCardRequest(MemoryCardFile* file, McOperation* seek, McOperation* operation, int32_t count);
  ~MemoryCardRequest() override;

  int32_t GetState() override;
  int32_t GetSize() override;
  bool Cancel() override;
  void Wait() override;

 private:
  McOperationRef seek_;
  McOperationRef operation_;
  vrk::RefPtr<MemoryCardFile> file_;
  int32_t count_;
};

// A file opened asynchronously: the open, the size and the rewind are queued
// one after the other; reads and writes are queued at once.
class MemoryCardFile : public AsyncFile, public vrk::RefObject {
 public:
  enum State : int32_t { kStateOpening = 0, kStateSizing = 1, kStateRewinding = 2, kStateOpen = 3, kStateFailed = 4 };

  // Queues the open; the object holds its own reference until Close.
  static MemoryCardFile* Open(int32_t port, int32_t slot, const char* name, int32_t mode);

  int32_t GetMode() override { return mode_; }
  int32_t GetOpenState() override;
  int32_t WaitOpen() override;
  AsyncRequest* Read(int32_t offset, int32_t count, void* destination) override;
  AsyncRequest* Write(int32_t offset, int32_t count, const void* source) override;
  // Queues flush and close of an open file without waiting, and drops the
  // file's own reference.
  void Close() override;

  int32_t GetState() const { return state_; }
  // The file refuses further work; a descriptor it still had is closed
  // (queued), so the card does not keep it.
  void MarkFailed();
  void MarkCancelled() { cancelled_ = 1; }
  // The first request locks the memory cards, the last one unlocks them.
  void AddRequest();
  void RemoveRequest();

 private:
  MemoryCardFile(int32_t port, int32_t slot, const char* name, int32_t mode);
  AsyncRequest* Transfer(int32_t offset, int32_t count, bool write, void* address);
  // Whether the file's card session is still the current one.
  bool Live() const;

  int32_t port_;
  int32_t slot_;
  vrk::String name_;
  int32_t mode_;
  int32_t state_ = kStateOpening;
  uint32_t session_;
  McOperationRef operation_;
  int32_t descriptor_ = -1;
  int32_t position_ = 0;
  int32_t size_ = 0;
  uint8_t cancelled_ = 0;
  int32_t requests_ = 0;
};
