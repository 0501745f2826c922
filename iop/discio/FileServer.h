// The IOP file server: serves SIF RPC server 0x40 for the EE's file client,
// keeps up to 16 open files, queues opens and reads, runs them on a worker
// thread (reads grouped by file and by rising offset) and delivers data and
// 16-byte status records into EE memory by SIF DMA, data first.
//
// Everything the server keeps lives in one block of IOP system memory (its
// DMA sources and the RPC receive buffer must lie in IOP memory, and a
// module's static data can lie anywhere in the host's address space).
#pragma once
#include <cstdint>

#include "console/sif/SifIop.h"
#include "iop/discio/FileServerProtocol.h"

namespace discio {

inline constexpr int kIopBufferSize = kMaxIopRead;
inline constexpr int kNumIopBuffers = 4;
inline constexpr int kIopBufferBlock = kIopBufferSize * kNumIopBuffers;  // 0x22000
// A driver error the server retries: the disc could not be read this time.
inline constexpr int kTransientError = -5;
// Attempts at one step (an open, a seek, one piece) before the server gives
// up and reports failure: a file that shrank after it was opened never reads
// its missing piece, however often it is asked.
inline constexpr int kMaxAttempts = 32;

enum RequestKind : uint8_t { kKindNone = 0, kKindOpen = 1, kKindRead = 2 };

struct Request {
  uint8_t kind;
  int8_t slot;
  int8_t id;
  uint8_t cancelled;
  int32_t offset;
  int32_t count;
  int32_t destination;  // EE address, or negative for an IOP buffer
};
static_assert(sizeof(Request) == 16);

struct Slot {
  int32_t fd;    // -1 when closed
  int32_t size;
  char path[kMaxPath + 1];
};

// A ring of 64 record pointers with a counting semaphore; it cannot
// overflow, since only the 64 records circulate.
class RequestQueue {
 public:
  bool Init();
  Request* Take();  // waits for a record
  Request* Poll();  // null when empty
  void Put(Request* r);

 private:
  Request* ring_[kNumRequests];
  int read_;
  int write_;
  int countSema_;
};

struct DmaRecord {
  uint32_t statusAddress;  // EE address of the status record to write
  uint32_t dataAddress;    // EE address for a data piece
  StatusRecord status;
  const uint8_t* data;     // the piece in IOP memory, null when none
  uint32_t dataLength;
  alignas(16) uint8_t wire[StatusRecord::kSize];
};

class FileServer {
 public:
  // The module entry: 0 keeps the module resident, 1 lets it go.
  static int Start();

  static void WorkerThread(void* arg);
  static void RpcThread(void* arg);
  static void* Dispatch(int function, void* buffer, int size);

  // The command handlers (RPC thread).
  void Init(const uint8_t* buffer);
  void Open(const uint8_t* buffer);
  void Read(const uint8_t* buffer);
  void Cancel(const uint8_t* buffer);
  void Close(const uint8_t* buffer);
  void FreeIopBuffer(const uint8_t* buffer);

  // The worker's side.
  static int CompareRequests(const Request* a, const Request* b);
  static void SortRequests(Request** list, int count);
  void CompleteRequest(Request* r);
  void ProcessRequest(Request* r);
  void DoOpen(const Request& r);
  void DoReadToIopBuffer(const Request& r);
  void DoReadToEe(const Request& r);

  DmaRecord* TakeDmaRecord(uint32_t statusAddress);
  void SendStatus(DmaRecord* d);
  static void CountRetry(StatusRecord& s);

  uint8_t* IopBuf_Malloc(int32_t size);
  void IopBuf_Free(uint32_t address);
  void IopBuf_Init();

 private:
  uint32_t FileStatusAddress(int slot) const { return fileStatus_ + StatusRecord::kSize * slot; }
  uint32_t RequestStatusAddress(int id) const { return requestStatus_ + StatusRecord::kSize * id; }
  void SendFailure(uint32_t statusAddress);
  bool SeekForRead(DmaRecord* d, int fd, int64_t position, int& attempts);

  Request records_[kNumRequests];
  Slot slots_[kNumFiles];
  RequestQueue freeQueue_;
  RequestQueue pendingQueue_;
  int slotSema_;
  DmaRecord dma_[2];
  int nextDma_;
  uint8_t* bounce_[2];
  uint8_t* iopBuffers_;  // the lent-buffer block, null until the first Init
  bool iopBufferFree_[kNumIopBuffers];
  uint32_t fileStatus_;     // EE addresses from Init (0 until then)
  uint32_t requestStatus_;
  unsigned int lastDma_;
  iop::sceSifServeData serve_;
  iop::sceSifQueueData queue_;
  alignas(16) uint8_t receive_[kLargestCommand];
  alignas(64) uint8_t bounceStore_[2][kPieceSize];
};

}  // namespace discio
