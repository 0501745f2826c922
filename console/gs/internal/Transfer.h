// Host -> local image data (Transfer.cpp), with the GS lock held.
#pragma once
#include <cstddef>

namespace console::gs {

// Takes `words` 64-bit words of image data, read from any address, into the
// open host -> local transfer (what HostToLocalLocked does for aligned words).
void HostToLocalBytesLocked(const void* data, size_t words);

}  // namespace console::gs
