// The EE's file calls: SIF calls to the console's file service on the IOP
// (FileService.cpp), through one binding and one staging buffer in EE memory.
#include "console/sif/FileIo.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstring>

#include "console/core/Console.h"
#include "console/core/Memory.h"
#include "console/core/internal/Interrupts.h"
#include "console/ee/Kernel.h"
#include "console/iop/Ioman.h"
#include "console/sif/Sif.h"
#include "console/sif/internal/FileService.h"
#include "console/sif/internal/PowerOn.h"

namespace console::sif {
namespace {

using files::Answer;
using files::Request;

// What a call gives when the SIF refuses it.
constexpr int kLinkError = -EIO;

// The EE's client of the service. Its binding takes one call at a time and
// its staging buffer holds one call's data, so one EE thread at a time uses
// it, under its semaphore. The staging buffer has a send half and a receive
// half: an answer that never comes leaves the receive half's result as set
// before the call.
struct FileClient {
  sceSifClientData client;
  bool bound;
  int sema;        // EE semaphore, 0 until made
  uint8_t* stage;  // 2 * files::kBufferSize bytes of EE memory, kept for the process
  std::bitset<iop::kIoMaxFiles + 1> opened;  // descriptors the EE opened and has not closed

  uint8_t* Send() const { return stage; }
  uint8_t* Receive() const { return stage + files::kBufferSize; }
};

FileClient& Client() {
  static FileClient client{};  // static storage: no heap on any thread
  return client;
}

// One file call's hold on the client: its semaphore, then its binding and
// staging buffer, made on first use. error() is 0 when the call may go on.
class Session {
 public:
  Session() : c_(Client()) {
    // Only EE threads have an EE side of the SIF to call from.
    if (!OnEeThread()) {
      error_ = kLinkError;
      return;
    }
    // Interrupts off: no other EE thread runs between the test and the
    // making, so there is one semaphore.
    const int enabled = DI();
    if (c_.sema <= 0) {
      SemaParam p{};
      p.initCount = 1;
      p.maxCount = 1;
      c_.sema = CreateSema(&p);
    }
    if (enabled) EI();
    held_ = c_.sema > 0 && WaitSema(c_.sema) >= 0;
    error_ = held_ ? Ready() : -ENOMEM;
  }
  ~Session() {
    if (held_) SignalSema(c_.sema);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  int error() const { return error_; }
  uint8_t* Payload() const { return c_.Send() + Request::kSize; }
  const uint8_t* Received() const { return c_.Receive() + Answer::kSize; }

  // One call with `payload` bytes staged after its head; the answer's
  // result, with up to `data` bytes after the answer's head.
  int Call(int fno, const Request& r, int payload, int data) {
    r.Write(c_.Send());
    Answer{kLinkError}.Write(c_.Receive());
    const int rc = sceSifCallRpc(&c_.client, fno, 0, c_.Send(), Request::kSize + payload, c_.Receive(),
                                 Answer::kSize + data, nullptr, nullptr);
    if (rc == kSifErrNoServer) c_.bound = false;  // bind again on the next call
    return rc == 0 ? Answer::Read(c_.Receive()).result : kLinkError;
  }

  void Opened(int fd) {
    if (fd > 0 && fd <= iop::kIoMaxFiles) c_.opened.set(static_cast<size_t>(fd));
  }
  void Closed(int fd) {
    if (fd > 0 && fd <= iop::kIoMaxFiles) c_.opened.reset(static_cast<size_t>(fd));
  }

 private:
  int Ready() {
    if (!c_.stage) c_.stage = static_cast<uint8_t*>(EeArenaAlloc(2 * files::kBufferSize, 64));
    if (!c_.stage) return -ENOMEM;
    if (!c_.bound) {
      if (sceSifBindRpc(&c_.client, files::kServerId, 0) != 0) return kLinkError;
      c_.bound = true;
    }
    return 0;
  }

  FileClient& c_;
  bool held_ = false;
  int error_ = 0;
};

// Moves `count` bytes in pieces as large as the staging buffer; a short
// piece ends the transfer. At least one piece goes, so that a count of 0
// still has its descriptor checked. The bytes moved, or the first piece's
// error (a piece that claims more than it was given is a broken link).
template <class Piece>
int InPieces(int count, Piece piece) {
  int done = 0;
  do {
    const int n = std::min(count - done, files::kPieceSize);
    int moved = piece(done, n);
    if (moved > n) moved = kLinkError;
    if (moved < 0) return done > 0 ? done : moved;
    done += moved;
    if (moved < n) break;
  } while (done < count);
  return done;
}

// A read or write the EE side cannot stage: the service checks the
// descriptor first, as the IOP's calls do, then the arguments are refused.
int Refuse(Session& s, int fno, int fd) {
  Request r;
  r.fd = fd;
  const int checked = s.Call(fno, r, 0, 0);
  return checked < 0 ? checked : -EINVAL;
}

}  // namespace

void CloseEeFiles() {
  FileClient& c = Client();
  for (int fd = 1; fd <= iop::kIoMaxFiles; ++fd)
    if (c.opened.test(static_cast<size_t>(fd))) iop::close(fd);
  c.opened.reset();
  c.client = {};
  c.bound = false;
  c.sema = 0;
}

}  // namespace console::sif

using console::sif::Session;
using console::sif::files::Request;
namespace files = console::sif::files;

namespace {

// A call that carries a path: the path checked, then copied into the
// session's payload with its terminator; an open's descriptor is recorded.
int PathCall(files::Procedure fno, const char* name, Request r) {
  if (!name) return -EINVAL;
  const size_t length = std::strlen(name) + 1;
  if (length > static_cast<size_t>(files::kMaxPath) + 1) return -ENAMETOOLONG;
  Session s;
  if (s.error()) return s.error();
  std::memcpy(s.Payload(), name, length);
  r.count = static_cast<int32_t>(length);
  const int result = s.Call(fno, r, r.count, 0);
  if (fno == files::kOpen) s.Opened(result);
  return result;
}

}  // namespace

int sceOpen(const char* name, int flags, ...) {
  Request r;
  r.flags = flags;
  return PathCall(files::kOpen, name, r);
}

int sceClose(int fd) {
  Session s;
  if (s.error()) return s.error();
  Request r;
  r.fd = fd;
  const int result = s.Call(files::kClose, r, 0, 0);
  if (result == 0) s.Closed(fd);
  return result;
}

int sceRead(int fd, void* buffer, int count) {
  Session s;
  if (s.error()) return s.error();
  if (count < 0 || (count > 0 && !buffer)) return console::sif::Refuse(s, files::kRead, fd);
  auto* out = static_cast<uint8_t*>(buffer);
  return console::sif::InPieces(count, [&](int at, int n) {
    Request r;
    r.fd = fd;
    r.count = n;
    const int got = s.Call(files::kRead, r, 0, n);
    if (got > 0 && got <= n) std::memcpy(out + at, s.Received(), static_cast<size_t>(got));
    return got;
  });
}

int sceWrite(int fd, const void* buffer, int count) {
  Session s;
  if (s.error()) return s.error();
  if (count < 0 || (count > 0 && !buffer)) return console::sif::Refuse(s, files::kWrite, fd);
  const auto* in = static_cast<const uint8_t*>(buffer);
  return console::sif::InPieces(count, [&](int at, int n) {
    if (n > 0) std::memcpy(s.Payload(), in + at, static_cast<size_t>(n));
    Request r;
    r.fd = fd;
    r.count = n;
    return s.Call(files::kWrite, r, n, 0);
  });
}

int sceLseek(int fd, int offset, int whence) {
  Session s;
  if (s.error()) return s.error();
  Request r;
  r.fd = fd;
  r.offset = offset;
  r.whence = whence;
  return s.Call(files::kLseek, r, 0, 0);
}

int sceMkdir(const char* name, int /*mode*/) { return PathCall(files::kMkdir, name, Request()); }

int sceDevctl(const char* device, int command, void* /*arg*/, unsigned int /*argLength*/, void* /*buffer*/,
              unsigned int /*bufferLength*/) {
  console::DeliveryPoint();
  if (!device || std::strcmp(device, "dev9x:") != 0) return -ENODEV;
  // The expansion device has no power of its own to switch off here.
  return command == kDevctlDev9Shutdown ? 0 : -EINVAL;
}
