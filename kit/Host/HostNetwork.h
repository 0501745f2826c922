// The host platform layer of the kit: threads, semaphores, the clock, memory,
// random bytes and UDP sockets of a POSIX process (kit/Core/Platform.h), for
// programs that run the kit natively (the back end) rather than on the
// console layer. This header holds the one setting a host program makes.
#pragma once
#include <cstdint>

namespace Kit::Host {

// The IPv4 address (host order) the kit's sockets bind to and its URLs carry;
// 127.0.0.1 until set. 0 binds every interface, and the URLs then carry the
// loopback address. Set before the first port opens.
void SetBindAddress(uint32_t address);
uint32_t GetBindAddress();

}  // namespace Kit::Host
