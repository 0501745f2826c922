// The console's network device: one interface on the host's loopback, its
// address from the configuration it was brought up with (127.0.0.0/8, so
// that each station process binds its own), its states and status text,
// the cable, and the faults it injects into what it sends. Both CPUs reach
// it: the IOP's inet calls (Inet.h) and the EE's interface library
// (EzNet.h).
#pragma once
#include <cstdint>
#include <string>

#include "console/net/NetCnfFile.h"

namespace console::net {

// Interface states, as the EE library reports them.
enum InterfaceState : int {
  kStateUnplugged = 0, kStateConnecting = 1, kStateRetrying = 2, kStateConnected = 3,
  kStateDisconnecting = 4, kStateDisconnected = 5, kStateUnplugging = 6, kStateError = 7,
};
// Hardware link states.
enum LinkState : int { kLinkError = 0, kLinkUnplugged = 1, kLinkConnected = 2 };

// The interface's id and its flags (interface control code 8).
inline constexpr int kInterfaceId = 1;
inline constexpr int kInterfaceControlFlags = 8;
inline constexpr uint32_t kInterfaceFlagsUp = 0x1;

// Interface events for the inetctl handlers: 6 attached, 1 up, 3 down.
inline constexpr int kEventAttached = 6;
inline constexpr int kEventUp = 1;
inline constexpr int kEventDown = 3;
using EventHandler = void (*)(int code, int argument);

// Brings the interface up with a configuration: 0, or -1 with a report
// when its hardware has no host device or its address is not a loopback
// host address.
int InterfaceUp(const NetCnfEntry& entry);
void InterfaceDown();
// The state (advancing connect and disconnect with the console's clock)
// and its status text.
int GetInterfaceState(std::string* status);
int GetLinkState();
// The address sockets bind, and whether the interface is up.
bool InterfaceAddress(uint32_t* address, uint32_t* netmask);

// The cable: pulled, nothing is sent or received and the link reads 1.
void SetCablePlugged(bool plugged);
bool CablePlugged();

// Faults injected into sent datagrams (percentages, with a seed).
void SetFaults(int lossPercent, int duplicatePercent, int reorderPercent, uint64_t seed);

// Sends one datagram through the device: the cable, the faults, and a
// broadcast (255.255.255.255) fanned out to every other address of the
// interface's range. The bytes sent (or the length, when the device ate
// them), or -1 when the host refused the send.
int DeviceSend(int fd, const uint8_t* data, int length, uint32_t address, uint16_t port);
// Sends a datagram the reorder fault held back, if any.
void FlushHeld();
// Sends the held datagram now if it came from the host socket `fd`: called
// just before that socket is closed, so it is neither lost nor sent later
// through a descriptor the host has given to another socket.
void FlushHeldFrom(int fd);

// The inetctl handlers; at most 4. A removal returns once no other thread
// is still running a handler, so the caller may free what it touches.
bool AddEventHandler(EventHandler handler);
void RemoveEventHandler(EventHandler handler);

struct DeviceCounters {
  uint64_t sent = 0, lost = 0, duplicated = 0, reordered = 0, cableDropped = 0, oversized = 0;
};
DeviceCounters Counters();
void CountOversized();

// Power-on: interface down, cable and faults from the settings, no handlers.
void PowerOnNet();

std::string AddressText(uint32_t address);

}  // namespace console::net
