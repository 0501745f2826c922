// The kit's datagram sockets on a host: non-blocking POSIX UDP sockets, read
// with poll() in turn so that no socket starves the others.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include "kit/Core/DatagramLink.h"
#include "kit/Host/HostNetwork.h"

namespace Kit {
namespace Host {
namespace {

std::atomic<uint32_t> s_bindAddress{INADDR_LOOPBACK};

}  // namespace

void SetBindAddress(uint32_t address) { s_bindAddress = address; }
uint32_t GetBindAddress() { return s_bindAddress; }

}  // namespace Host

namespace {

// Datagrams are at most 1024 bytes on the wire; a larger one is cut short
// by nobody here, it is read whole and dropped.
constexpr size_t kReadBytes = 2048;

class PosixDatagramLink final : public DatagramLink {
 public:
  int OpenSocket(uint16_t port) override {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(Host::GetBindAddress());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      const int error = errno;
      ::close(fd);
      return error == EADDRINUSE ? kErrPortInUse : -error;
    }
    std::lock_guard<std::mutex> hold(lock_);
    sockets_.push_back(fd);
    // Socket 0 is a valid descriptor but not a valid kit socket: shift by one.
    return fd + 1;
  }

  void CloseSocket(int socket) override {
    const int fd = socket - 1;
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = sockets_.begin(); it != sockets_.end(); ++it) {
      if (*it == fd) {
        sockets_.erase(it);
        ::close(fd);
        return;
      }
    }
  }

  int SendTo(int socket, const uint8_t* data, int size, uint32_t address, uint16_t port) override {
    if (size < 0) return -EINVAL;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    const ssize_t n = ::sendto(socket - 1, data, static_cast<size_t>(size), MSG_NOSIGNAL,
                               reinterpret_cast<sockaddr*>(&a), sizeof a);
    return n < 0 ? -errno : static_cast<int>(n);
  }

  int ReceiveAny(Datagram* out, int timeoutMs) override {
    std::vector<int> fds;
    size_t start;
    {
      std::lock_guard<std::mutex> hold(lock_);
      fds = sockets_;
      start = next_++;
    }
    if (fds.empty()) return 0;
    std::vector<pollfd> polled(fds.size());
    for (size_t i = 0; i < fds.size(); ++i) polled[i] = {fds[(start + i) % fds.size()], POLLIN, 0};
    const int ready = ::poll(polled.data(), polled.size(), timeoutMs < 0 ? 0 : timeoutMs);
    if (ready < 0) return errno == EINTR ? 0 : -errno;
    for (const pollfd& p : polled) {
      if ((p.revents & (POLLIN | POLLERR)) == 0) continue;
      for (;;) {
        uint8_t bytes[kReadBytes];
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t n =
            ::recvfrom(p.fd, bytes, sizeof bytes, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (n < 0) break;  // nothing more here (or an ICMP error, which says nothing)
        if (static_cast<size_t>(n) > sizeof bytes) continue;  // oversize: drop it
        out->socket = p.fd + 1;
        out->address = ntohl(from.sin_addr.s_addr);
        out->port = ntohs(from.sin_port);
        out->data.assign(bytes, bytes + n);
        return 1;
      }
    }
    return 0;
  }

  uint32_t LocalAddress() override {
    const uint32_t a = Host::GetBindAddress();
    return a == INADDR_ANY ? INADDR_LOOPBACK : a;
  }

 private:
  std::mutex lock_;
  std::vector<int> sockets_;
  size_t next_ = 0;
};

}  // namespace

DatagramLink& DatagramLink::Platform() {
  static auto* link = new PosixDatagramLink;  // lives as long as the process
  return *link;
}

}  // namespace Kit
