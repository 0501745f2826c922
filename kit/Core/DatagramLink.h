// The kit's UDP sockets as the platform gives them: the root transport
// (kit/Plugins/RootTransport.h) opens, polls and closes its ports through
// this one interface, whichever machine it runs on. Each platform layer
// defines DatagramLink::Platform(): on the console it is the network
// module's link, on a host POSIX sockets.
#pragma once
#include <cstdint>
#include <vector>

namespace Kit {

class DatagramLink {
 public:
  // What one receive gives: the bytes, the sender, and the socket it came on.
  struct Datagram {
    int socket = 0;
    uint32_t address = 0;  // IPv4, host order
    uint32_t port = 0;
    std::vector<uint8_t> data;
  };
  // OpenSocket's code for a port that another socket holds: the only refusal
  // worth trying the next port for.
  static constexpr int kErrPortInUse = -0x7001;
  // The link is not up (no network module, no sockets).
  static constexpr int kErrNotReady = -0x7002;

  virtual ~DatagramLink() = default;

  // Binds a UDP socket to port on the station's address and starts receiving
  // on it: the socket (> 0) or a negative code.
  virtual int OpenSocket(uint16_t port) = 0;
  virtual void CloseSocket(int socket) = 0;
  // Sends one datagram; negative when the link refuses it.
  virtual int SendTo(int socket, const uint8_t* data, int size, uint32_t address, uint16_t port) = 0;
  // One datagram from any open socket: 1 when one came within timeoutMs
  // (0: only what is there now), 0 when none, negative on a fault.
  virtual int ReceiveAny(Datagram* out, int timeoutMs) = 0;
  // The station's IPv4 address (host order), the one its URLs carry.
  virtual uint32_t LocalAddress() = 0;

  // The platform's link, one for the process.
  static DatagramLink& Platform();
};

}  // namespace Kit
