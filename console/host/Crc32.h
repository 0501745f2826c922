// CRC-32 (the IEEE polynomial as zlib and PNG use it) of bytes and of
// pictures: the frame checksums that headless runs log to compare runs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/host/Display.h"

namespace console::host {

// Continues crc (0 to start) over size bytes.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

// The CRC-32 of a picture's pixels as bytes R, G, B, A, rows top to bottom
// (the bytes of an 8-bit RGBA PNG's rows).
uint32_t ImageCrc32(const Image& image);

}  // namespace console::host
