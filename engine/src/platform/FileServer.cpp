#include "platform/FileServer.h"

#include <cstring>
#include <new>

#include "console/host/Interrupts.h"
#include "console/host/Memory.h"
#include "console/host/RunStatus.h"
#include "console/host/Scheduler.h"
#include "console/sif/Sif.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"

namespace {

constexpr int kOpenSendSize = 260;
constexpr int kPathField = 256;

// What crosses the SIF stays in EE main memory for the whole run: the two
// status arrays the IOP writes into, one send buffer per command (so a call
// that returns at once never has its buffer overwritten while it is pending)
// and the RPC client data. Every part is aligned to 64 bytes.
struct ClientShared {
  alignas(64) RemoteStatus fileStatus[FileServerClient::kNumFiles];
  alignas(64) RemoteStatus requestStatus[FileServerClient::kNumRequests];
  alignas(64) uint8_t initSend[8];
  alignas(64) uint8_t openSend[kOpenSendSize];
  alignas(64) uint8_t readSend[20];
  alignas(64) uint8_t cancelSend[4];
  alignas(64) uint8_t closeSend[4];
  alignas(64) uint8_t freeSend[4];
  alignas(64) sceSifClientData client;
};

ClientShared* g_shared = nullptr;
FileServerClient* g_client = nullptr;

// Allocated once, at the first start of a client, and kept for the run.
ClientShared* Shared() {
  if (g_shared == nullptr) {
    void* block = console::EeArenaAlloc(sizeof(ClientShared), 64);
    if (block == nullptr) {
      vrk::ReportError("ERROR: file server client: no EE memory for its status records\n");
      return nullptr;
    }
    std::memset(block, 0, sizeof(ClientShared));
    g_shared = new (block) ClientShared;
  }
  return g_shared;
}

void PutI32(uint8_t* p, int32_t value) {
  auto v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// The record seen through the uncached mirror: the IOP's DMA writes it behind
// the data cache's back.
RemoteStatus* Uncached(RemoteStatus* record) {
  return console::FromAddr<RemoteStatus>(console::ToAddr(record) | console::kEeUncached);
}

// The state word is written last by the IOP: once it is read, the rest of the
// record (and the data it reports) is there.
int32_t StateOf(const RemoteStatus* s) { return __atomic_load_n(&s->state, __ATOMIC_ACQUIRE); }

void SetState(RemoteStatus* s, int32_t state) { __atomic_store_n(&s->state, state, __ATOMIC_RELEASE); }

void ResetRecord(RemoteStatus* s) {
  s->size = 0;
  s->iopAddress = 0;
  s->retries = 0;
  s->previousRetries = 0;
  SetState(s, RemoteStatus::kReset);
}

// Spins while the record says busy, letting the IOP work meanwhile.
void SpinWhileBusy(const RemoteStatus* s) {
  while (StateOf(s) == RemoteStatus::kBusy) console::SpinHook();
}

// The handle's view of a record's state: 0 busy, 1 done, 2 failed.
int32_t HandleState(const RemoteStatus* s) {
  switch (StateOf(s)) {
    case RemoteStatus::kBusy: return 0;
    case RemoteStatus::kDone: return 1;
    default: return 2;
  }
}

void* AllocObject(size_t size, const vrk::MemCategory& category) {
  vrk::Alloc::EnsureInit();
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), category);
}

void FreeObject(void* p) {
  if (p) vrk::Alloc::s_defAllocator->Free(p);
}

// Whether count bytes at p lie in EE main memory through one view.
bool InEeMainRange(uintptr_t p, int32_t count) {
  uint64_t last = uint64_t{p} + static_cast<uint32_t>(count) - 1;
  return last <= 0xFFFFFFFFu && console::InEeMain(static_cast<uint32_t>(p)) &&
         console::InEeMain(static_cast<uint32_t>(last)) && (p >> 28) == (last >> 28);
}

}  // namespace

// ---------------------------------------------------------------------------
// RemoteFile

RemoteFile::RemoteFile(int32_t slot, RemoteStatus* status) : slot_(slot), status_(status) {}

int32_t RemoteFile::GetMode() { return mode_; }

int32_t RemoteFile::GetOpenState() { return HandleState(status_); }

int32_t RemoteFile::WaitOpen() {
  SpinWhileBusy(status_);
  return status_->size;
}

AsyncRequest* RemoteFile::Read(int32_t offset, int32_t count, void* destination) {
  FileServerClient* client = g_client;
  if (client == nullptr) return nullptr;
  // A negative 32-bit destination asks for an IOP buffer; any other is where
  // the IOP's DMA writes the data, which must be EE main memory.
  auto where = reinterpret_cast<uintptr_t>(destination);
  if (where > 0xFFFFFFFFu || (where < 0x80000000u && count > 0 && !InEeMainRange(where, count))) {
    vrk::ReportError("ERROR: file server: read of %d bytes into %p refused: not EE main memory\n", count,
                     destination);
    return nullptr;
  }
  const auto destinationWord = static_cast<int32_t>(static_cast<uint32_t>(where));

  RemoteRequest* request = client->AllocRequest();
  if (request == nullptr) return nullptr;
  SetState(request->status_, RemoteStatus::kBusy);
  // The data cache over the destination needs no write-back here: the host's
  // memory is coherent with the SIF's copies.
  uint8_t* send = g_shared->readSend;
  PutI32(send, slot_);
  PutI32(send + 4, request->id_);
  PutI32(send + 8, offset);
  PutI32(send + 12, count);
  PutI32(send + 16, destinationWord);
  if (!client->CallRpc(FileServerClient::kRead, send, 20, nullptr, 0, FileServerClient::kNoWait)) {
    // Left busy, the request would never end: it fails instead.
    vrk::ReportError("ERROR: file server: read request refused by the SIF\n");
    SetState(request->status_, RemoteStatus::kFailed);
  }
  return request;
}

AsyncRequest* RemoteFile::Write(int32_t, int32_t, const void*) { return nullptr; }

void RemoteFile::Close() {
  FileServerClient* client = g_client;
  if (client == nullptr) return;
  uint8_t* send = g_shared->closeSend;
  PutI32(send, slot_);
  client->CallRpc(FileServerClient::kClose, send, 4, nullptr, 0, FileServerClient::kWait);
  ResetRecord(status_);
  client->ReleaseFile(this);
}

void* RemoteFile::operator new(size_t size, const vrk::MemCategory& category) noexcept {
  return AllocObject(size, category);
}
void RemoteFile::operator delete(void* p) noexcept { FreeObject(p); }
void RemoteFile::operator delete(void* p, const vrk::MemCategory&) noexcept { FreeObject(p); }

// ---------------------------------------------------------------------------
// RemoteRequest

RemoteRequest::RemoteRequest(int32_t id, RemoteStatus* status) : id_(id), status_(status) {}

int32_t RemoteRequest::GetState() { return HandleState(status_); }

int32_t RemoteRequest::GetSize() { return status_->size; }

bool RemoteRequest::Cancel() {
  FileServerClient* client = g_client;
  if (client == nullptr || StateOf(status_) != RemoteStatus::kBusy) return true;
  uint8_t* send = g_shared->cancelSend;
  PutI32(send, id_);
  return client->CallRpc(FileServerClient::kCancel, send, 4, nullptr, 0, FileServerClient::kNoWait);
}

void RemoteRequest::Wait() {
  SpinWhileBusy(status_);
  ResetRecord(status_);
  if (g_client != nullptr) g_client->ReleaseRequest(this);
}

void* RemoteRequest::operator new(size_t size, const vrk::MemCategory& category) noexcept {
  return AllocObject(size, category);
}
void RemoteRequest::operator delete(void* p) noexcept { FreeObject(p); }
void RemoteRequest::operator delete(void* p, const vrk::MemCategory&) noexcept { FreeObject(p); }

// ---------------------------------------------------------------------------
// FileServerClient

FileServerClient::FileServerClient()
    : freeFiles_(kNumFiles, kCategory), freeRequests_(kNumRequests, kCategory) {
  ClientShared* shared = g_shared;
  for (int i = 0; i < kNumFiles; ++i) {
    if (auto* f = new (kCategory) RemoteFile(i, Uncached(&shared->fileStatus[i]))) freeFiles_.Add(f);
  }
  for (int i = 0; i < kNumRequests; ++i) {
    if (auto* r = new (kCategory) RemoteRequest(i, Uncached(&shared->requestStatus[i])))
      freeRequests_.Add(r);
  }
  PutI32(shared->initSend, static_cast<int32_t>(console::ToAddr(shared->fileStatus)));
  PutI32(shared->initSend + 4, static_cast<int32_t>(console::ToAddr(shared->requestStatus)));
  CallRpc(kInit, shared->initSend, 8, nullptr, 0, kWait);
}

FileServerClient::~FileServerClient() {
  for (console::Ptr32<RemoteFile>& f : freeFiles_) delete f.get();
  for (console::Ptr32<RemoteRequest>& r : freeRequests_) delete r.get();
}

void FileServerClient::WaitRpc() {
  while (sceSifCheckStatRpc(&g_shared->client) != 0) console::SpinHook();
}

bool FileServerClient::CallRpc(int function, void* sendBuffer, int sendSize, void* receiveBuffer, int receiveSize,
                               int mode) {
  WaitRpc();
  unsigned int sifMode = mode == kNoWait ? SIF_RPC_M_NOWAIT : 0;
  return sceSifCallRpc(&g_shared->client, function, sifMode, sendBuffer, sendSize, receiveBuffer, receiveSize,
                       nullptr, nullptr) == 0;
}

RemoteFile* FileServerClient::Open(const char* path, int32_t mode) {
  RemoteFile* file = AllocFile();
  if (file == nullptr) return nullptr;
  file->SetMode(mode);
  RemoteStatus* status = Uncached(&g_shared->fileStatus[file->GetSlot()]);
  SetState(status, RemoteStatus::kBusy);
  uint8_t* send = g_shared->openSend;
  std::memset(send, 0, kOpenSendSize);
  PutI32(send, file->GetSlot());
  if (path != nullptr) std::memcpy(send + 4, path, strnlen(path, kMaxPath));
  static_assert(4 + kPathField <= kOpenSendSize);
  if (!CallRpc(kOpen, send, kOpenSendSize, nullptr, 0, kNoWait)) {
    vrk::ReportError("ERROR: file server: open request refused by the SIF\n");
    SetState(status, RemoteStatus::kFailed);
  }
  return file;
}

void FileServerClient::FreeIopBuffer(int32_t iopAddress) {
  PutI32(g_shared->freeSend, iopAddress);
  CallRpc(kFreeIopBuffer, g_shared->freeSend, 4, nullptr, 0, kNoWait);
  for (RemoteStatus& record : g_shared->requestStatus) {
    RemoteStatus* s = Uncached(&record);
    if (s->iopAddress == iopAddress) s->iopAddress = 0;
  }
}

int32_t FileServerClient::GetIopBuffer(RemoteRequest* request) {
  return request != nullptr ? request->status_->iopAddress : 0;
}

RemoteRequest* FileServerClient::AllocRequest() {
  if (freeRequests_.IsEmpty()) return nullptr;
  RemoteRequest* r = freeRequests_.Back();
  freeRequests_.PopBack();
  return r;
}

void FileServerClient::ReleaseRequest(RemoteRequest* request) {
  if (request != nullptr) freeRequests_.Add(request);
}

RemoteFile* FileServerClient::AllocFile() {
  if (freeFiles_.IsEmpty()) return nullptr;
  RemoteFile* f = freeFiles_.Back();
  freeFiles_.PopBack();
  return f;
}

void FileServerClient::ReleaseFile(RemoteFile* file) {
  if (file != nullptr) freeFiles_.Add(file);
}

void* FileServerClient::operator new(size_t size, const vrk::MemCategory& category) noexcept {
  return AllocObject(size, category);
}
void FileServerClient::operator delete(void* p) noexcept { FreeObject(p); }
void FileServerClient::operator delete(void* p, const vrk::MemCategory&) noexcept { FreeObject(p); }

// ---------------------------------------------------------------------------

void StartFileServerClient() {
  if (g_client != nullptr) return;
  ClientShared* shared = Shared();
  if (shared == nullptr) return;
  int bound = sceSifBindRpc(&shared->client, FileServerClient::kServerId, 0);
  if (bound < 0) {
    // Without its file server the program can read nothing: it ends here.
    vrk::ReportError("ERROR: file server: bind to server 0x40 failed (%d)\n", bound);
    console::StopConsole(console::kExitRunError);
  }
  g_client = new (FileServerClient::kCategory) FileServerClient;
}

void DestroyFileServerClient() {
  FileServerClient* client = g_client;
  if (client == nullptr) return;
  g_client = nullptr;
  delete client;
}

FileServerClient* GetFileServerClient() { return g_client; }
