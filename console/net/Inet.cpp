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
#include <mutex>

#include "console/core/Wire.h"
#include "console/core/internal/Scheduler.h"
#include "console/iop/Kernel.h"
#include "console/net/NetDevice.h"

namespace console::net {
namespace {

struct Socket {
  int fd = -1;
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

int FdOf(int id) {
  if (id < 1 || id > iop::kInetMaxSockets) return -1;
  std::lock_guard<std::mutex> lock(T().mu);
  return T().sockets[id - 1].fd;
}

bool Aborted(int id) { return id >= 1 && id <= iop::kInetMaxSockets && T().sockets[id - 1].aborted.load(); }

// Waits until one of fds is readable or the time is up: the number ready.
// In real time the host waits with the IOP given up; headless the host is
// polled and the clock moves on 1 ms a turn (on a console thread).
int WaitReadable(pollfd* fds, int n, int timeoutMs) {
  if (IsRealtime() || Self() == nullptr) {
    BlockingHostCall release;
    return ::poll(fds, static_cast<nfds_t>(n), timeoutMs);
  }
  for (int waited = 0;; ++waited) {
    int ready = ::poll(fds, static_cast<nfds_t>(n), 0);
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
  std::lock_guard<std::mutex> lock(T().mu);
  for (Socket& s : T().sockets) {
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
    s.aborted = false;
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
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kInetErrHost;
  sockaddr_in local = console::net::Sockaddr(address, port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    std::fprintf(stderr, "inet: cannot bind %s:%u: %s\n", console::net::AddressText(address).c_str(), port,
                 std::strerror(errno));
    ::close(fd);
    return kInetErrHost;
  }
  auto& t = console::net::T();
  std::lock_guard<std::mutex> lock(t.mu);
  for (int i = 0; i < kInetMaxSockets; ++i) {
    if (t.sockets[i].fd >= 0) continue;
    t.sockets[i].fd = fd;
    t.sockets[i].aborted = false;
    return i + 1;
  }
  ::close(fd);
  return kInetErrTooMany;
}

int sceInetOpen(int id, int /*timeoutMs*/) { return FdOf(id) >= 0 ? 0 : kInetErrBadId; }

int sceInetClose(int id, int /*timeoutMs*/) {
  if (id < 1 || id > kInetMaxSockets) return kInetErrBadId;
  auto& t = console::net::T();
  std::lock_guard<std::mutex> lock(t.mu);
  console::net::Socket& s = t.sockets[id - 1];
  if (s.fd < 0) return kInetErrBadId;
  ::close(s.fd);
  s.fd = -1;
  s.aborted = false;
  return 0;
}

int sceInetRecvFrom(int id, void* buffer, int size, InetAddress* peer, uint32_t* flags, int timeoutMs) {
  const int fd = FdOf(id);
  if (fd < 0) return kInetErrBadId;
  if (size < 0 || (size > 0 && !buffer)) return kInetErrBadArgument;
  console::net::FlushHeld();
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int ready = console::net::WaitReadable(&p, 1, timeoutMs);
    if (console::net::Aborted(id)) {
      console::net::T().sockets[id - 1].aborted = false;
      return kInetErrAborted;
    }
    if (ready <= 0) return kInetErrTimedOut;
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    ssize_t n = ::recvfrom(fd, buffer, static_cast<size_t>(size), MSG_DONTWAIT | MSG_TRUNC,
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
  const int fd = FdOf(id);
  if (fd < 0) return kInetErrBadId;
  if (!peer || size < 0 || (size > 0 && !data) || peer->port > 0xFFFF) return kInetErrBadArgument;
  int n = console::net::DeviceSend(fd, static_cast<const uint8_t*>(data), size, peer->address,
                                   static_cast<uint16_t>(peer->port));
  return n < 0 ? kInetErrHost : n;
}

int sceInetSend(int, const void*, int, uint32_t*, int) {
  return kInetErrUnsupported;  // datagram sockets here are unconnected: sceInetSendTo
}

int sceInetAbort(int id, int /*flags*/) {
  if (FdOf(id) < 0) return kInetErrBadId;
  console::net::T().sockets[id - 1].aborted = true;
  return 0;
}

int sceInetControl(int id, int, void*, int) { return FdOf(id) < 0 ? kInetErrBadId : kInetErrUnsupported; }

int sceInetSetOption(int id, int, const void*, int) {
  // Options are accepted and have no effect on the host's sockets.
  return FdOf(id) < 0 ? kInetErrBadId : 0;
}

int sceInetPoll(InetPoll* records, int count, int timeoutMs) {
  if (count < 0 || count > kInetMaxSockets || (count > 0 && !records)) return kInetErrBadArgument;
  console::net::FlushHeld();
  pollfd fds[kInetMaxSockets];
  for (int i = 0; i < count; ++i) {
    fds[i] = {FdOf(records[i].id), static_cast<short>((records[i].events & kInetPollIn) ? POLLIN : 0), 0};
    records[i].revents = 0;
  }
  int ready = console::net::WaitReadable(fds, count, timeoutMs);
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
