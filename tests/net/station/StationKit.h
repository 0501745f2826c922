// What the test station's roles share: the network module's link, texts as
// bytes, peer addresses, and a station running the kit (its core, the
// network object with the root transport listening on a port).
#pragma once
#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/core/Clock.h"
#include "kit/Core/Core.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/Thread.h"
#include "kit/PlayStation2/TarnLink.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/RootTransport.h"

namespace station {

inline Kit::TarnLink& Link() { return Kit::TarnLink::Instance(); }

inline std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

inline uint32_t Peer(const char* text) {
  in_addr a{};
  if (::inet_pton(AF_INET, text, &a) != 1) {
    std::fprintf(stderr, "station: bad address %s\n", text);
    std::exit(2);
  }
  return ntohl(a.s_addr);
}

// The LAN discovery stream: type 6, port 1.
constexpr uint8_t kLanType = 6;
constexpr uint8_t kLanPort = 1;

// The kit roles: the network object in slot 1, a kit core for the
// scheduler's receive job, the root transport listening on the port.
class KitStation {
 public:
  KitStation(const char* key, const char* mode) : threads_(std::strcmp(mode, "thread") == 0) {
    core_ = Kit::Core::Acquire();
    Kit::RootTransport::UseThreads(threads_);
    network_ = Kit::Network::AcquireInstance();
    network_->GetChecksumSeeds().SetFromText(kLanType, key);
  }
  ~KitStation() {
    Kit::Network::ReleaseInstance();
    Kit::Core::Release();
  }
  Kit::RootTransport& Root() { return network_->GetRootTransport(); }
  bool Listen(uint16_t port) {
    if (!Root().StartListen(port)) return false;
    std::printf("listening\n");
    std::fflush(stdout);
    return true;
  }
  // Lets packets arrive for ms: on the transport thread while this one
  // sleeps, or inside the scheduler's dispatch.
  void Serve(uint32_t ms) {
    if (threads_) {
      Kit::Thread::Sleep(ms);
    } else {
      Kit::Scheduler::Dispatch(core_->GetScheduler(), ms, 0);
    }
  }
  // Serves for the whole of ms (one dispatch may return as soon as a job ran).
  void ServeFor(uint32_t ms) {
    const uint64_t start = console::ClockCycles();
    const uint64_t span = static_cast<uint64_t>(ms) * (console::kEeClockHz / 1000);
    do {
      Serve(1);
    } while (console::ClockCycles() - start < span);
  }
  bool SendLan(uint16_t port, const std::vector<uint8_t>& payload, uint32_t to, uint16_t toPort) {
    Kit::PacketOut packet(Kit::RUDPPacketType::kUser, 0, payload.data(), static_cast<uint32_t>(payload.size()));
    packet.SetDestination(to, toPort);
    return Root().Send(port, kLanType, kLanPort, kLanPort, packet);
  }

 private:
  bool threads_;
  Kit::Core* core_;
  Kit::Network* network_;
};

// The RUDP roles (RudpRoles.cpp), with the network up: argv as the
// station's (role, port, ...).
int RudpRole(int argc, char** argv);

}  // namespace station
