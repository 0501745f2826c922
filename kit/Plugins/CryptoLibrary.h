// The host's crypto library, which the checksum and cookie code call.
#pragma once

namespace Kit {

// Starts the library and builds its digest tables once, before the program
// starts (while the address space is nearly empty) and again here on every
// use, which then costs nothing. Left to start itself on a first use under a
// tight address-space limit, it can be left half built and crash on its next
// call; a start that fails here ends the run as any other shortage of host
// memory does.
void StartCryptoLibrary();

}  // namespace Kit
