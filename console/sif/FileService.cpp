// The IOP side of the console's file service: one IOP thread that registers
// server files::kServerId and serves each call with the IOP's file calls, so
// that EE and IOP files share ioman's descriptors.
#include <cerrno>
#include <utility>

#include "console/core/internal/KernelObjects.h"
#include "console/iop/Ioman.h"
#include "console/iop/Kernel.h"
#include "console/sif/internal/FileService.h"
#include "console/sif/internal/PowerOn.h"
#include "console/sif/internal/SifCore.h"

namespace console::sif {
namespace {

using files::Answer;
using files::Request;

// More urgent than the modules' threads: an EE file call is served before
// their background work (every call completes within itself).
constexpr int kServicePriority = 16;

// Everything that crosses the SIF lies on the service thread's stack, in IOP
// memory; a machine reset takes it away with the thread.
struct Service {
  iop::sceSifQueueData queue;
  iop::sceSifServeData serve;
  alignas(16) uint8_t buffer[files::kBufferSize];
};

int32_t Open(const Request& r, const uint8_t* payload, int payloadSize) {
  // The path and its NUL, exactly as the head says.
  if (r.count < 1 || r.count != payloadSize || payload[r.count - 1] != '\0') return -EINVAL;
  return iop::open(reinterpret_cast<const char*>(payload), r.flags);
}

int32_t Mkdir(const Request& r, const uint8_t* payload, int payloadSize) {
  if (r.count < 1 || r.count != payloadSize || payload[r.count - 1] != '\0') return -EINVAL;
  return iop::mkdir(reinterpret_cast<const char*>(payload));
}

int32_t Write(const Request& r, const uint8_t* payload, int payloadSize) {
  if (r.count > files::kPieceSize || (r.count >= 0 && r.count != payloadSize)) return -EINVAL;
  return iop::write(r.fd, payload, r.count);
}

// Serves one call in place: the answer overwrites the request.
void* Serve(int fno, void* buffer, int size) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  Answer answer{-EINVAL};
  if (size >= Request::kSize) {
    const Request r = Request::Read(bytes);
    const uint8_t* payload = bytes + Request::kSize;
    const int payloadSize = size - Request::kSize;
    switch (fno) {
      case files::kOpen: answer.result = Open(r, payload, payloadSize); break;
      case files::kClose: answer.result = iop::close(r.fd); break;
      case files::kRead:
        if (r.count <= files::kPieceSize) answer.result = iop::read(r.fd, bytes + Answer::kSize, r.count);
        break;
      case files::kWrite: answer.result = Write(r, payload, payloadSize); break;
      case files::kLseek: answer.result = iop::lseek(r.fd, r.offset, r.whence); break;
      case files::kMkdir: answer.result = Mkdir(r, payload, payloadSize); break;
      default: answer.result = -ENOSYS; break;
    }
  }
  answer.Write(bytes);
  return buffer;
}

void ServiceThread(void*) {
  Service s;
  iop::sceSifInitRpc(0);
  iop::sceSifSetRpcQueue(&s.queue, iop::GetThreadId());
  iop::sceSifRegisterRpc(&s.serve, files::kServerId, Serve, s.buffer, nullptr, nullptr, &s.queue,
                         sizeof s.buffer);
  iop::sceSifRpcLoop(&s.queue);
}

}  // namespace

bool StartFileServiceLocked(KernelLock& lock) {
  ThreadSpec spec;
  spec.entry = ServiceThread;
  spec.priority = kServicePriority;
  spec.stackSize = sizeof(Service) + (64u << 10);
  int id = -1;
  return CreateThreadLocked(Cpu::Iop, std::move(spec), &id) == KResult::Ok &&
         StartThreadLocked(lock, Cpu::Iop, id, nullptr) == KResult::Ok;
}

void StartFileService() {
  bool started;
  {
    KernelSection k;
    started = StartFileServiceLocked(k.lock());
  }
  if (!started) Fatal("cannot start the IOP's file service");
}

}  // namespace console::sif
