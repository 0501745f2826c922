// The EE's client of the IOP file server (SIF RPC server 0x40): one global
// FileServerClient hands out RemoteFile handles for open files (16 slots) and
// RemoteRequest handles for reads in flight (64 ids). The IOP answers every
// open and read through a 16-byte status record in EE memory, written by SIF
// DMA after the data it reports; the EE reads the records through the
// uncached mirror and writes one only to reset it, to mark it busy before a
// command, and to clear a given-back IOP buffer address.
//
// Calling order: StartFileServerClient once; Open -> poll GetOpenState or
// WaitOpen -> any number of Read -> for each request: poll GetState, read
// GetSize (and GetIopBuffer for IOP-buffer reads), Wait -> Close. Only the EE
// main thread uses the client.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "platform/AsyncFile.h"

struct sceSifClientData;

// A status record as the IOP writes it: 16 bytes, little-endian.
struct RemoteStatus {
  // state values
  static constexpr int32_t kReset = 0;  // written only by the EE
  static constexpr int32_t kBusy = 1;
  static constexpr int32_t kDone = 2;
  static constexpr int32_t kFailed = 3;

  int32_t state;
  // Open: the file size. Read to EE memory: bytes delivered so far (the total
  // once done). Read into an IOP buffer: bytes read.
  int32_t size;
  int32_t iopAddress;  // read into an IOP buffer: the buffer's IOP address
  uint16_t retries;
  uint16_t previousRetries;
};
static_assert(sizeof(RemoteStatus) == 16, "the IOP writes 16-byte status records");

class RemoteRequest;

class RemoteFile : public AsyncFile {
 public:
  RemoteFile(int32_t slot, RemoteStatus* status);

  int32_t GetMode() override;
  int32_t GetOpenState() override;
  int32_t WaitOpen() override;
  // A negative destination (kIopBufferDestination) reads into an IOP buffer
  // of at most 0x8800 bytes; any other must be EE main memory for count bytes.
  AsyncRequest* Read(int32_t offset, int32_t count, void* destination) override;
  AsyncRequest* Write(int32_t offset, int32_t count, const void* source) override;  // null: read only
  void Close() override;
  ~RemoteFile() override = default;

  int32_t GetSlot() const { return slot_; }
  void SetMode(int32_t mode) { mode_ = mode; }

  static void* operator new(size_t size, const vrk::MemCategory& category) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const vrk::MemCategory&) noexcept;

 private:
  int32_t mode_ = 0;
  int32_t slot_;
  console::Ptr32<RemoteStatus> status_;  // the uncached view of the slot's record
};

class RemoteRequest : public AsyncRequest {
 public:
  RemoteRequest(int32_t id, RemoteStatus* status);

  int32_t GetState() override;
  int32_t GetSize() override;
  bool Cancel() override;
  void Wait() override;
  ~RemoteRequest() override = default;

  int32_t GetId() const { return id_; }
  // The request's status record (uncached view), for its retry counters.
  const RemoteStatus* GetStatus() const { return status_.get(); }

  static void* operator new(size_t size, const vrk::MemCategory& category) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const vrk::MemCategory&) noexcept;

 private:
  friend class RemoteFile;
  friend class FileServerClient;
  int32_t id_;
  console::Ptr32<RemoteStatus> status_;  // the uncached view of the id's record
};

// The destination that asks for a read into an IOP buffer.
inline void* const kIopBufferDestination = reinterpret_cast<void*>(uintptr_t{0x80000000u});

class FileServerClient {
 public:
  static constexpr vrk::MemCategory kCategory = 14;  // "vrkFile"
  static constexpr unsigned int kServerId = 0x40;
  static constexpr int kNumFiles = 16;
  static constexpr int kNumRequests = 64;
  static constexpr int kMaxPath = 255;
  static constexpr int32_t kMaxIopRead = 0x8800;

  // Commands.
  enum : int { kInit = 0, kOpen = 1, kRead = 2, kCancel = 3, kClose = 4, kFreeIopBuffer = 5 };
  // CallRpc modes.
  static constexpr int kWait = 0;
  static constexpr int kNoWait = 1;

  FileServerClient();
  ~FileServerClient();
  FileServerClient(const FileServerClient&) = delete;
  FileServerClient& operator=(const FileServerClient&) = delete;

  // Waits until the previous call has completed.
  void WaitRpc();
  // True when the SIF accepted the call.
  bool CallRpc(int function, void* sendBuffer, int sendSize, void* receiveBuffer, int receiveSize, int mode);

  // Starts opening path (its first 255 characters); null when all 16 slots
  // are taken.
  RemoteFile* Open(const char* path, int32_t mode);
  // Gives an IOP buffer back to the server; every request record that still
  // names it then reads 0.
  void FreeIopBuffer(int32_t iopAddress);
  int32_t GetIopBuffer(RemoteRequest* request);

  RemoteRequest* AllocRequest();
  void ReleaseRequest(RemoteRequest* request);
  RemoteFile* AllocFile();
  void ReleaseFile(RemoteFile* file);

  static void* operator new(size_t size, const vrk::MemCategory& category) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const vrk::MemCategory&) noexcept;

 private:
  vrk::Array<console::Ptr32<RemoteFile>> freeFiles_;
  vrk::Array<console::Ptr32<RemoteRequest>> freeRequests_;
};

// Binds to the file server and creates the client, if none exists. Called
// once the module "discio.IRX" has been loaded.
void StartFileServerClient();
// Deletes the client, if one exists.
void DestroyFileServerClient();
// The client, or null.
FileServerClient* GetFileServerClient();
