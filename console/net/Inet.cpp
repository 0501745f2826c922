#include "console/net/Inet.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "console/core/Wire.h"
#include "console/core/internal/Scheduler.h"
#include "console/iop/Kernel.h"
#include "console/net/NetDevice.h"

namespace console::net {
namespace {

// A host socket, shared by the table and every call using it: a close
// empties the table's slot, and the descriptor is closed once the last call
// using it has returned, so no call ever reaches a descriptor number the
// host has reused for another socket. A datagram the reorder fault holds
// for it goes out first.
struct HostFd {
  explicit HostFd(int f) : fd(f) {}
  ~HostFd() {
    FlushHeldFrom(fd);
    ::close(fd);
  }
  HostFd(const HostFd&) = delete;
  HostFd& operator=(const HostFd&) = delete;
  const int fd;
};
using FdRef = std::shared_ptr<HostFd>;

struct Socket {
  FdRef host;
  std::atomic<bool> aborted{false};
};

struct Table {
  std::mutex mu;
  Socket sockets[iop::kInetMaxSockets];  // id i + 1
};

Table& T() {
  static Table* t = new Table;
  return *t;
}

// The socket's host descriptor, held for the caller's use (null for an id
// that names no open socket).
FdRef FdOf(int id) {
  if (id < 1 || id > iop::kInetMaxSockets) return nullptr;
  std::lock_guard<std::mutex> lock(T().mu);
  return T().sockets[id - 1].host;
}

bool Aborted(int id) { return id >= 1 && id <= iop::kInetMaxSockets && T().sockets[id - 1].aborted.load(); }

// Waits until one of the sockets `ids` is readable (events[i] asked) or
// the time is up: the number ready, revents in fds. In real time the host
// waits with the IOP given up, holding the sockets (a close shuts a socket
// down, which ends the wait); headless the host is polled and the clock
// moves on 1 ms a turn (on a console thread), the sockets held only while
// the host polls, so a socket closed meanwhile lets its port go at once.
int WaitReadable(const int* ids, const short* events, pollfd* fds, int n, int timeoutMs) {
  FdRef held[iop::kInetMaxSockets];
  auto pollOnce = [&](int ms) {
    for (int i = 0; i < n; ++i) {
      held[i] = FdOf(ids[i]);
      fds[i] = {held[i] ? held[i]->fd : -1, events[i], 0};
    }
    int ready;
    if (ms != 0) {
      BlockingHostCall release;
      ready = ::poll(fds, static_cast<nfds_t>(n), ms);
    } else {
      ready = ::poll(fds, static_cast<nfds_t>(n), 0);
    }
    for (int i = 0; i < n; ++i) held[i].reset();
    return ready;
  };
  if (IsRealtime() || Self() == nullptr) return pollOnce(timeoutMs);
  for (int waited = 0;; ++waited) {
    int ready = pollOnce(0);
    if (ready != 0 || waited >= timeoutMs) return ready;
    if (Self()->cpu == Cpu::Iop) iop::DelayThread(1000);
    else return ready;
  }
}

sockaddr_in Sockaddr(uint32_t address, uint32_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

}  // namespace

void CloseAllSockets() {
  FdRef closing[iop::kInetMaxSockets];
  std::lock_guard<std::mutex> lock(T().mu);
  for (int i = 0; i < iop::kInetMaxSockets; ++i) {
    closing[i] = std::move(T().sockets[i].host);
    T().sockets[i].aborted = false;
  }
}

}  // namespace console::net

namespace iop {

using console::net::FdOf;

int sceInetName2Address(uint32_t* address, const char* name, int /*timeoutMs*/) {
  if (!address || !name) return kInetErrBadArgument;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  int rc;
  {
    console::BlockingHostCall release;
    rc = ::getaddrinfo(name, nullptr, &hints, &found);
  }
  if (rc != 0 || !found) return kInetErrNoName;
  *address = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(found);
  return 0;
}

int sceInetAddress2String(char* text, int size, uint32_t address) {
  if (!text || size < 16) return kInetErrBadArgument;
  std::snprintf(text, static_cast<size_t>(size), "%s", console::net::AddressText(address).c_str());
  return 0;
}

int sceInetCreate(const uint8_t* param) {
  namespace wire = console::wire;
  if (!param || wire::GetI32(param + kInetParamTypeAt) != kInetTypeDatagram) return kInetErrUnsupported;
  uint32_t address = 0, netmask = 0;
  if (!console::net::InterfaceAddress(&address, &netmask)) return kInetErrNoInterface;
  const uint32_t wanted = wire::GetU32(param + kInetParamLocalAddressAt);
  const uint32_t port = wire::GetU32(param + kInetParamLocalPortAt);
  if ((wanted != 0 && wanted != address) || port > 0xFFFF) return kInetErrBadArgument;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kInetErrHost;
  sockaddr_in local = console::net::Sockaddr(address, port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    std::fprintf(stderr, "inet: cannot bind %s:%u: %s\n", console::net::AddressText(address).c_str(), port,
                 std::strerror(errno));
    ::close(fd);
    return kInetErrHost;
  }
  auto host = std::make_shared<console::net::HostFd>(fd);
  auto& t = console::net::T();
  std::lock_guard<std::mutex> lock(t.mu);
  for (int i = 0; i < kInetMaxSockets; ++i) {
    if (t.sockets[i].host) continue;
    t.sockets[i].host = std::move(host);
    t.sockets[i].aborted = false;
    return i + 1;
  }
  return kInetErrTooMany;
}

int sceInetOpen(int id, int /*timeoutMs*/) { return FdOf(id) ? 0 : kInetErrBadId; }

int sceInetClose(int id, int /*timeoutMs*/) {
  if (id < 1 || id > kInetMaxSockets) return kInetErrBadId;
  console::net::FdRef closing;
  {
    auto& t = console::net::T();
    std::lock_guard<std::mutex> lock(t.mu);
    console::net::Socket& s = t.sockets[id - 1];
    if (!s.host) return kInetErrBadId;
    closing = std::move(s.host);
    s.aborted = false;
  }
  console::net::FlushHeldFrom(closing->fd);
  // Ends a wait on the socket in another thread (an unconnected socket
  // answers ENOTCONN and is woken all the same); the descriptor closes as
  // the last call using it lets go.
  ::shutdown(closing->fd, SHUT_RDWR);
  return 0;
}

int sceInetRecvFrom(int id, void* buffer, int size, InetAddress* peer, uint32_t* flags, int timeoutMs) {
  if (!FdOf(id)) return kInetErrBadId;
  if (size < 0 || (size > 0 && !buffer)) return kInetErrBadArgument;
  console::net::FlushHeld();
  for (;;) {
    pollfd p{};
    const short in = POLLIN;
    int ready = console::net::WaitReadable(&id, &in, &p, 1, timeoutMs);
    if (console::net::Aborted(id)) {
      console::net::T().sockets[id - 1].aborted = false;
      return kInetErrAborted;
    }
    if (ready <= 0) return kInetErrTimedOut;
    const console::net::FdRef host = FdOf(id);
    if (!host) return kInetErrBadId;  // closed while it waited
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    ssize_t n = ::recvfrom(host->fd, buffer, static_cast<size_t>(size), MSG_DONTWAIT | MSG_TRUNC,
                           reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) return errno == EAGAIN ? kInetErrTimedOut : kInetErrHost;
    if (!console::net::CablePlugged()) continue;  // nothing arrives over a pulled cable
    if (peer) *peer = {ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
    if (flags) *flags = 0;
    return static_cast<int>(n);
  }
}

int sceInetRecv(int id, void* buffer, int size, uint32_t* flags, int timeoutMs) {
  return sceInetRecvFrom(id, buffer, size, nullptr, flags, timeoutMs);
}

int sceInetSendTo(int id, const void* data, int size, const InetAddress* peer, uint32_t* /*flags*/,
                  int /*timeoutMs*/) {
  const console::net::FdRef host = FdOf(id);
  if (!host) return kInetErrBadId;
  if (!peer || size < 0 || (size > 0 && !data) || peer->port > 0xFFFF) return kInetErrBadArgument;
  int n = console::net::DeviceSend(host->fd, static_cast<const uint8_t*>(data), size, peer->address,
                                   static_cast<uint16_t>(peer->port));
  return n < 0 ? kInetErrHost : n;
}

int sceInetSend(int, const void*, int, uint32_t*, int) {
  return kInetErrUnsupported;  // datagram sockets here are unconnected: sceInetSendTo
}

int sceInetAbort(int id, int /*flags*/) {
  if (!FdOf(id)) return kInetErrBadId;
  console::net::T().sockets[id - 1].aborted = true;
  return 0;
}

int sceInetControl(int id, int, void*, int) { return FdOf(id) ? kInetErrUnsupported : kInetErrBadId; }

int sceInetSetOption(int id, int, const void*, int) {
  // Options are accepted and have no effect on the host's sockets.
  return FdOf(id) ? 0 : kInetErrBadId;
}

int sceInetPoll(InetPoll* records, int count, int timeoutMs) {
  if (count < 0 || count > kInetMaxSockets || (count > 0 && !records)) return kInetErrBadArgument;
  console::net::FlushHeld();
  pollfd fds[kInetMaxSockets];
  int ids[kInetMaxSockets];
  short events[kInetMaxSockets];
  for (int i = 0; i < count; ++i) {
    ids[i] = records[i].id;
    events[i] = static_cast<short>((records[i].events & kInetPollIn) ? POLLIN : 0);
    records[i].revents = 0;
  }
  int ready = console::net::WaitReadable(ids, events, fds, count, timeoutMs);
  if (ready < 0) return kInetErrHost;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (fds[i].revents & (POLLIN | POLLERR)) records[i].revents = kInetPollIn;
    if (records[i].revents) ++n;
  }
  return n;
}

int sceInetGetInterfaceList(int* ids, int max) {
  uint32_t address, netmask;
  if (!console::net::InterfaceAddress(&address, &netmask)) return 0;
  if (max < 1 || !ids) return 0;
  ids[0] = console::net::kInterfaceId;
  return 1;
}

int sceInetInterfaceControl(int interfaceId, int code, void* data, int size) {
  if (interfaceId != console::net::kInterfaceId) return kInetErrBadId;
  if (code != console::net::kInterfaceControlFlags || size < 4 || !data) return kInetErrUnsupported;
  uint32_t address, netmask;
  const uint32_t flags = console::net::InterfaceAddress(&address, &netmask) ? console::net::kInterfaceFlagsUp : 0;
  console::wire::PutU32(static_cast<uint8_t*>(data), flags);
  return 0;
}

int sceInetCtlRegisterEventHandler(InetCtlHandler handler) {
  return handler && console::net::AddEventHandler(handler) ? 0 : kInetErrTooMany;
}

int sceInetCtlUnRegisterEventHandler(InetCtlHandler handler) {
  console::net::RemoveEventHandler(handler);
  return 0;
}

}  // namespace iop
