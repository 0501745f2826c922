#include "platform/FileServer.h"

#include <cstring>
#include <new>

#include "console/core/Console.h"
#include "console/core/Memory.h"
#include "console/core/RunStatus.h"
#include "console/sif/Sif.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"

namespace {

using discio::StatusRecord;

// What crosses the SIF stays in EE main memory for the whole run: the two
// status arrays the IOP writes into, one send buffer per command (so a call
// that returns at once never has its buffer overwritten while it is pending)
// and the RPC client data. Every part is aligned to 64 bytes.
struct ClientShared {
  alignas(64) uint8_t fileStatus[discio::kNumFiles][StatusRecord::kSize];
  alignas(64) uint8_t requestStatus[discio::kNumRequests][StatusRecord::kSize];
  alignas(64) uint8_t initSend[discio::InitCommand::kSize];
  alignas(64) uint8_t openSend[discio::OpenCommand::kSize];
  alignas(64) uint8_t readSend[discio::ReadCommand::kSize];
  alignas(64) uint8_t cancelSend[discio::WordCommand::kSize];
  alignas(64) uint8_t closeSend[discio::WordCommand::kSize];
  alignas(64) uint8_t freeSend[discio::WordCommand::kSize];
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

// The record seen through the uncached mirror: the IOP's DMA writes it behind
// the data cache's back.
uint8_t* Uncached(uint8_t* record) {
  return console::FromAddr<uint8_t>(console::ToAddr(record) | console::kEeUncached);
}

uint32_t* StateWord(const uint8_t* record) {
  return reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(record) + StatusRecord::kStateAt);
}

// The state word is written last by the IOP: once it is read, the rest of the
// record (and the data it reports) is there.
int32_t StateOf(const uint8_t* record) {
  return static_cast<int32_t>(discio::wire::FromLittle(__atomic_load_n(StateWord(record), __ATOMIC_ACQUIRE)));
}

void SetState(uint8_t* record, int32_t state) {
  __atomic_store_n(StateWord(record), discio::wire::ToLittle(static_cast<uint32_t>(state)), __ATOMIC_RELEASE);
}

StatusRecord ReadRecord(const uint8_t* record) {
  const int32_t state = StateOf(record);
  StatusRecord r = StatusRecord::Decode(record);
  r.state = state;
  return r;
}

void ResetRecord(uint8_t* record) {
  discio::wire::PutI32(record + StatusRecord::kSizeAt, 0);
  discio::wire::PutI32(record + StatusRecord::kIopAddressAt, 0);
  discio::wire::PutU16(record + StatusRecord::kRetriesAt, 0);
  discio::wire::PutU16(record + StatusRecord::kPreviousRetriesAt, 0);
  SetState(record, discio::kStateReset);
}

int32_t SizeOf(const uint8_t* record) { return ReadRecord(record).size; }

// Spins while the record says busy, letting the IOP work meanwhile.
void SpinWhileBusy(const uint8_t* record) {
  while (StateOf(record) == discio::kStateBusy) console::SpinHook();
}

// The handle's view of a record's state: 0 busy, 1 done, 2 failed.
int32_t HandleState(const uint8_t* record) {
  switch (StateOf(record)) {
    case discio::kStateBusy: return 0;
    case discio::kStateDone: return 1;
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

}  // namespace

// ---------------------------------------------------------------------------
// RemoteFile

RemoteFile::RemoteFile(int32_t slot, uint8_t* status) : slot_(slot), status_(status) {}

int32_t RemoteFile::GetMode() { return mode_; }

int32_t RemoteFile::GetOpenState() { return HandleState(status_); }

int32_t RemoteFile::WaitOpen() {
  SpinWhileBusy(status_);
  return SizeOf(status_);
}

AsyncRequest* RemoteFile::Read(int32_t offset, int32_t count, void* destination) {
  FileServerClient* client = g_client;
  if (client == nullptr) return nullptr;
  // A negative 32-bit destination asks for an IOP buffer; any other is where
  // the IOP's DMA writes the data, which must be EE main memory.
  auto where = reinterpret_cast<uintptr_t>(destination);
  if (where > 0xFFFFFFFFu || (where < 0x80000000u && count > 0 && !console::InEeMainRange(where, count))) {
    vrk::ReportError("ERROR: file server: read of %d bytes into %p refused: not EE main memory\n", count,
                     destination);
    return nullptr;
  }
  const auto destinationWord = static_cast<int32_t>(static_cast<uint32_t>(where));

  RemoteRequest* request = client->AllocRequest();
  if (request == nullptr) return nullptr;
  SetState(request->status_, discio::kStateBusy);
  // The data cache over the destination needs no write-back here: the host's
  // memory is coherent with the SIF's copies.
  uint8_t* send = g_shared->readSend;
  discio::ReadCommand{slot_, request->id_, offset, count, destinationWord}.Encode(send);
  if (!client->CallRpc(discio::kRead, send, discio::ReadCommand::kSize, nullptr, 0, FileServerClient::kNoWait)) {
    // Left busy, the request would never end: it fails instead.
    vrk::ReportError("ERROR: file server: read request refused by the SIF\n");
    SetState(request->status_, discio::kStateFailed);
  }
  return request;
}

AsyncRequest* RemoteFile::Write(int32_t, int32_t, const void*) { return nullptr; }

void RemoteFile::Close() {
  FileServerClient* client = g_client;
  if (client == nullptr) return;
  uint8_t* send = g_shared->closeSend;
  discio::WordCommand{slot_}.Encode(send);
  client->CallRpc(discio::kClose, send, discio::WordCommand::kSize, nullptr, 0, FileServerClient::kWait);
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

RemoteRequest::RemoteRequest(int32_t id, uint8_t* status) : id_(id), status_(status) {}

int32_t RemoteRequest::GetState() { return HandleState(status_); }

int32_t RemoteRequest::GetSize() { return SizeOf(status_); }

discio::StatusRecord RemoteRequest::GetStatus() const { return ReadRecord(status_); }

bool RemoteRequest::Cancel() {
  FileServerClient* client = g_client;
  if (client == nullptr || StateOf(status_) != discio::kStateBusy) return true;
  uint8_t* send = g_shared->cancelSend;
  discio::WordCommand{id_}.Encode(send);
  return client->CallRpc(discio::kCancel, send, discio::WordCommand::kSize, nullptr, 0, FileServerClient::kNoWait);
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
    : freeFiles_(discio::kNumFiles, kCategory), freeRequests_(discio::kNumRequests, kCategory) {
  ClientShared* shared = g_shared;
  for (int i = 0; i < discio::kNumFiles; ++i) {
    if (auto* f = new (kCategory) RemoteFile(i, Uncached(shared->fileStatus[i]))) freeFiles_.Add(f);
  }
  for (int i = 0; i < discio::kNumRequests; ++i) {
    if (auto* r = new (kCategory) RemoteRequest(i, Uncached(shared->requestStatus[i]))) freeRequests_.Add(r);
  }
  discio::InitCommand{console::ToAddr(shared->fileStatus), console::ToAddr(shared->requestStatus)}.Encode(
      shared->initSend);
  CallRpc(discio::kInit, shared->initSend, discio::InitCommand::kSize, nullptr, 0, kWait);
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
  uint8_t* status = Uncached(g_shared->fileStatus[file->GetSlot()]);
  SetState(status, discio::kStateBusy);
  uint8_t* send = g_shared->openSend;
  discio::OpenCommand::Encode(send, file->GetSlot(), path);
  if (!CallRpc(discio::kOpen, send, discio::OpenCommand::kSize, nullptr, 0, kNoWait)) {
    vrk::ReportError("ERROR: file server: open request refused by the SIF\n");
    SetState(status, discio::kStateFailed);
  }
  return file;
}

void FileServerClient::FreeIopBuffer(int32_t iopAddress) {
  discio::WordCommand{iopAddress}.Encode(g_shared->freeSend);
  CallRpc(discio::kFreeIopBuffer, g_shared->freeSend, discio::WordCommand::kSize, nullptr, 0, kNoWait);
  for (uint8_t* record : g_shared->requestStatus) {
    uint8_t* field = Uncached(record) + StatusRecord::kIopAddressAt;
    if (discio::wire::GetI32(field) == iopAddress) discio::wire::PutI32(field, 0);
  }
}

int32_t FileServerClient::GetIopBuffer(RemoteRequest* request) {
  return request != nullptr ? ReadRecord(request->status_).iopAddress : 0;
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
  int bound = sceSifBindRpc(&shared->client, discio::kServerId, 0);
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
