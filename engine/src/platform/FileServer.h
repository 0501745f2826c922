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
#include "iop/discio/FileServerProtocol.h"
#include "platform/AsyncFile.h"

struct sceSifClientData;

class RemoteRequest;

class RemoteFile : public AsyncFile {
 public:
  RemoteFile(int32_t slot, uint8_t* status);

  int32_t GetMode() override;
  int32_t GetOpenState() override;
  int32_t WaitOpen() override;
  // A negative destination (kIopBufferDestination) reads into an IOP buffer
  // of at most discio::kMaxIopRead bytes; any other must be EE main memory
  // for count bytes.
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
  console::Ptr32<uint8_t> status_;  // the uncached view of the slot's record
};

class RemoteRequest : public AsyncRequest {
 public:
  RemoteRequest(int32_t id, uint8_t* status);

  int32_t GetState() override;
  int32_t GetSize() override;
  bool Cancel() override;
  void Wait() override;
  ~RemoteRequest() override = default;

  int32_t GetId() const { return id_; }
  // The request's status record as it stands, for its retry counters.
  discio::StatusRecord GetStatus() const;
  // The EE address of the record (its uncached view).
  uint32_t GetStatusAddress() const { return status_.raw(); }

  static void* operator new(size_t size, const vrk::MemCategory& category) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const vrk::MemCategory&) noexcept;

 private:
  friend class RemoteFile;
  friend class FileServerClient;
  int32_t id_;
  console::Ptr32<uint8_t> status_;  // the uncached view of the id's record
};

// The destination that asks for a read into an IOP buffer.
inline void* const kIopBufferDestination =
    reinterpret_cast<void*>(uintptr_t{static_cast<uint32_t>(discio::kIopBufferDestination)});

class FileServerClient {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemVrkFile;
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

  // Starts opening path (its first discio::kMaxPath characters); null when
  // all discio::kNumFiles slots are taken.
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
