// The kit's datagram sockets on the console: the network module's link.
#include "kit/Core/DatagramLink.h"

#include "console/net/Inet.h"
#include "console/net/NetDevice.h"
#include "kit/PlayStation2/TarnLink.h"

namespace Kit {
namespace {

class TarnDatagramLink final : public DatagramLink {
 public:
  int OpenSocket(uint16_t port) override {
    TarnLink& link = TarnLink::Instance();
    if (!link.IsReady()) return kErrNotReady;
    const int socket = link.CreateSocket(port);
    if (socket == iop::kInetErrHost) return kErrPortInUse;  // the host refused the bind
    if (socket <= 0) return socket;
    const int polling = link.StartPolling(socket);
    if (polling < 0) {
      link.CloseSocket(socket);
      return polling;
    }
    return socket;
  }
  void CloseSocket(int socket) override { TarnLink::Instance().CloseSocket(socket); }
  int SendTo(int socket, const uint8_t* data, int size, uint32_t address, uint16_t port) override {
    return TarnLink::Instance().SendTo(socket, data, size, address, port);
  }
  int ReceiveAny(Datagram* out, int timeoutMs) override {
    TarnLink::Datagram d;
    const int got = TarnLink::Instance().ReceiveAny(&d, timeoutMs);
    if (got == 1) {
      out->socket = d.socket;
      out->address = d.address;
      out->port = d.port;
      out->data = std::move(d.data);
    }
    return got;
  }
  uint32_t LocalAddress() override {
    uint32_t address = 0, netmask = 0;
    console::net::InterfaceAddress(&address, &netmask);
    return address;
  }
};

}  // namespace

DatagramLink& DatagramLink::Platform() {
  static TarnDatagramLink link;
  return link;
}

}  // namespace Kit
