#include "console/net/NetDevice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "console/core/Clock.h"
#include "console/core/Settings.h"
#include "console/core/internal/Scheduler.h"

namespace console::net {
namespace {

// How long the interface takes to come up and to go down, on the console's clock.
constexpr uint64_t kConnectCycles = kEeClockHz / 20;     // 50 ms
constexpr uint64_t kDisconnectCycles = kEeClockHz / 50;  // 20 ms
constexpr int kMaxHandlers = 4;

struct Held {
  int fd = -1;
  std::vector<uint8_t> data;
  uint32_t address = 0;
  uint16_t port = 0;
};

struct Device {
  std::mutex mu;
  int state = kStateDisconnected;
  uint64_t since = 0;  // clock of the last state change
  uint32_t address = 0, netmask = 0;
  bool plugged = true;
  int loss = 0, duplicate = 0, reorder = 0;
  uint64_t rng = 1;
  bool holding = false;
  Held held;
  EventHandler handlers[kMaxHandlers] = {};
  // Handlers run outside the lock, on whichever thread moved the state on;
  // `calling` counts those runs so that a removal can wait for them.
  int calling = 0;
  std::condition_variable idle;
  DeviceCounters counters;
};

// How deep this thread is in handler calls (a handler may remove itself).
thread_local int t_telling = 0;

void ApplySettings(Device& d) {
  const Settings& s = GetSettings();
  d.plugged = !s.cableUnplugged;
  d.loss = s.netFaults.lossPercent;
  d.duplicate = s.netFaults.duplicatePercent;
  d.reorder = s.netFaults.reorderPercent;
  d.rng = s.netFaults.seed;
}

// Made at first use, after the console's flags are in force.
Device& D() {
  static Device* d = [] {
    auto* device = new Device;
    ApplySettings(*device);
    return device;
  }();
  return *d;
}

// splitmix64: the fault choices follow the seed alone.
uint64_t NextRandom(Device& d) {
  uint64_t z = (d.rng += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

bool Chance(Device& d, int percent) { return percent > 0 && static_cast<int>(NextRandom(d) % 100) < percent; }

const char* StatusText(int state) {
  static const char* const kTexts[] = {"Hardware unplugged", "Connecting", "Waiting to retry", "Connected",
                                       "Disconnecting", "Disconnected", "Hardware being unplugged", "Error"};
  return state >= 0 && state <= kStateError ? kTexts[state] : "Error";
}

// Moves connecting and disconnecting on with the clock; gives the events to
// send (after the lock is dropped).
std::vector<std::pair<int, int>> AdvanceLocked(Device& d) {
  std::vector<std::pair<int, int>> events;
  const uint64_t now = ClockCycles();
  if (d.state == kStateConnecting && d.plugged && now - d.since >= kConnectCycles) {
    d.state = kStateConnected;
    d.since = now;
    events.push_back({kEventAttached, kInterfaceId});
    events.push_back({kEventUp, kInterfaceId});
  } else if (d.state == kStateDisconnecting && now - d.since >= kDisconnectCycles) {
    d.state = kStateDisconnected;
    d.since = now;
    events.push_back({kEventDown, kInterfaceId});
  }
  return events;
}

void Tell(const std::vector<std::pair<int, int>>& events) {
  if (events.empty()) return;
  EventHandler handlers[kMaxHandlers];
  {
    std::lock_guard<std::mutex> lock(D().mu);
    std::copy(std::begin(D().handlers), std::end(D().handlers), handlers);
    ++D().calling;
  }
  ++t_telling;
  for (auto [code, argument] : events)
    for (EventHandler h : handlers)
      if (h) h(code, argument);
  --t_telling;
  std::lock_guard<std::mutex> lock(D().mu);
  if (--D().calling == 0) D().idle.notify_all();
}

int RawSend(int fd, const uint8_t* data, int length, uint32_t address, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(address);
  to.sin_port = htons(port);
  ssize_t n = ::sendto(fd, data, static_cast<size_t>(length), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof to);
  return n < 0 ? -1 : static_cast<int>(n);
}

// One datagram to one address or, for a broadcast, to every other address
// of the range (loopback has no broadcast).
int SendOut(Device& d, int fd, const uint8_t* data, int length, uint32_t address, uint16_t port) {
  if (address != 0xFFFFFFFFu) return RawSend(fd, data, length, address, port);
  const uint32_t net = d.address & d.netmask;
  const uint32_t hosts = ~d.netmask;
  int result = length;
  for (uint32_t h = 1; h < hosts && h <= 0xFFFF; ++h) {
    const uint32_t to = net | h;
    if (to != d.address && RawSend(fd, data, length, to, port) < 0) result = -1;
  }
  return result;
}

}  // namespace

std::string AddressText(uint32_t a) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
  return text;
}

int InterfaceUp(const NetCnfEntry& entry) {
  const Hardware hw = HardwareOf(entry.Vendor(), entry.Product());
  if (hw != Hardware::Ethernet) {
    std::printf("Hardware \"%s/%s\" is not supported or not connected.\n", entry.Vendor().c_str(),
                entry.Product().c_str());
    return -1;
  }
  const uint32_t address = entry.Address(), netmask = entry.Netmask();
  const bool loopback = (address >> 24) == 127 && (netmask >> 24) == 0xFF && (address & ~netmask) != 0 &&
                        (address & ~netmask) != ~netmask;
  if (!loopback) {
    std::printf("Network configuration \"%s\": address %s/%s is not a host address in 127.0.0.0/8.\n",
                entry.name.c_str(), AddressText(address).c_str(), AddressText(netmask).c_str());
    return -1;
  }
  std::lock_guard<std::mutex> lock(D().mu);
  Device& d = D();
  d.address = address;
  d.netmask = netmask;
  d.state = kStateConnecting;
  d.since = ClockCycles();
  return 0;
}

void InterfaceDown() {
  std::lock_guard<std::mutex> lock(D().mu);
  Device& d = D();
  if (d.state == kStateDisconnected || d.state == kStateError) return;
  d.state = kStateDisconnecting;
  d.since = ClockCycles();
}

int GetInterfaceState(std::string* status) {
  std::vector<std::pair<int, int>> events;
  int state;
  {
    std::lock_guard<std::mutex> lock(D().mu);
    events = AdvanceLocked(D());
    state = D().state;
  }
  Tell(events);
  if (status) *status = StatusText(state);
  return state;
}

int GetLinkState() {
  GetInterfaceState(nullptr);
  std::lock_guard<std::mutex> lock(D().mu);
  return D().plugged ? kLinkConnected : kLinkUnplugged;
}

bool InterfaceAddress(uint32_t* address, uint32_t* netmask) {
  GetInterfaceState(nullptr);
  std::lock_guard<std::mutex> lock(D().mu);
  if (D().state != kStateConnected) return false;
  *address = D().address;
  *netmask = D().netmask;
  return true;
}

void SetCablePlugged(bool plugged) {
  std::lock_guard<std::mutex> lock(D().mu);
  D().plugged = plugged;
}

bool CablePlugged() {
  std::lock_guard<std::mutex> lock(D().mu);
  return D().plugged;
}

void SetFaults(int lossPercent, int duplicatePercent, int reorderPercent, uint64_t seed) {
  std::lock_guard<std::mutex> lock(D().mu);
  Device& d = D();
  d.loss = lossPercent;
  d.duplicate = duplicatePercent;
  d.reorder = reorderPercent;
  d.rng = seed;
}

int DeviceSend(int fd, const uint8_t* data, int length, uint32_t address, uint16_t port) {
  std::lock_guard<std::mutex> lock(D().mu);
  Device& d = D();
  if (!d.plugged) {
    ++d.counters.cableDropped;
    return length;
  }
  ++d.counters.sent;
  if (Chance(d, d.loss)) {
    ++d.counters.lost;
    return length;
  }
  if (!d.holding && Chance(d, d.reorder)) {
    // Held back until the next datagram has gone.
    ++d.counters.reordered;
    d.holding = true;
    d.held = {fd, std::vector<uint8_t>(data, data + length), address, port};
    return length;
  }
  int result = SendOut(d, fd, data, length, address, port);
  if (Chance(d, d.duplicate)) {
    ++d.counters.duplicated;
    SendOut(d, fd, data, length, address, port);
  }
  if (d.holding) {
    d.holding = false;
    SendOut(d, d.held.fd, d.held.data.data(), static_cast<int>(d.held.data.size()), d.held.address, d.held.port);
  }
  return result;
}

void FlushHeld() {
  std::lock_guard<std::mutex> lock(D().mu);
  Device& d = D();
  if (!d.holding) return;
  d.holding = false;
  if (d.plugged)
    SendOut(d, d.held.fd, d.held.data.data(), static_cast<int>(d.held.data.size()), d.held.address, d.held.port);
}

void FlushHeldFrom(int fd) {
  std::lock_guard<std::mutex> lock(D().mu);
  Device& d = D();
  if (!d.holding || d.held.fd != fd) return;
  d.holding = false;
  if (d.plugged)
    SendOut(d, d.held.fd, d.held.data.data(), static_cast<int>(d.held.data.size()), d.held.address, d.held.port);
  d.held = {};
}

bool AddEventHandler(EventHandler handler) {
  std::lock_guard<std::mutex> lock(D().mu);
  for (EventHandler& h : D().handlers)
    if (!h) {
      h = handler;
      return true;
    }
  return false;
}

void RemoveEventHandler(EventHandler handler) {
  {
    std::lock_guard<std::mutex> lock(D().mu);
    for (EventHandler& h : D().handlers)
      if (h == handler) h = nullptr;
    // A handler removing itself cannot wait for its own call to end; a
    // headless console thread never runs beside another.
    if (D().calling == 0 || t_telling > 0 || (!IsRealtime() && Self() != nullptr)) return;
  }
  // Another thread may be inside the handler with a copy of the table:
  // the caller frees what the handler touches once this returns, so wait
  // for that call to end (the CPU given up meanwhile).
  BlockingHostCall release;
  std::unique_lock<std::mutex> lock(D().mu);
  D().idle.wait(lock, [] { return D().calling == 0; });
}

DeviceCounters Counters() {
  std::lock_guard<std::mutex> lock(D().mu);
  return D().counters;
}

void CountOversized() {
  std::lock_guard<std::mutex> lock(D().mu);
  ++D().counters.oversized;
}

void PowerOnNet() {
  std::lock_guard<std::mutex> lock(D().mu);
  Device& d = D();
  d.state = kStateDisconnected;
  d.since = 0;
  d.address = d.netmask = 0;
  ApplySettings(d);
  d.holding = false;
  d.held = {};
  for (EventHandler& h : d.handlers) h = nullptr;
  d.counters = {};
}

}  // namespace console::net
