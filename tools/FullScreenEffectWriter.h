// Writer of "fsfx" full-screen effect chunks: a 32-bit byte count, then the
// compressed 7296-byte state block. The writer's compression is the plain
// form of the format: every byte a difference from the one before (mod 256),
// sent in literal groups of at most 127 differences after a header byte of
// their count; runs (header 0x80 + count, then one repeated difference) are
// the reader's to handle but never needed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ChunkFileWriter.h"

namespace tools {

inline constexpr uint32_t kFsfxBlockBytes = 7296;

// The difference groups of block, literal groups only.
std::vector<uint8_t> CompressFsfxLiterals(const std::vector<uint8_t>& block);
// A chunk body: the size of data, then data.
std::vector<uint8_t> WriteFsfxBody(const std::vector<uint8_t>& data);
// An "fsfx" resource of that name holding block.
ChunkFileResource FsfxResource(const std::string& name, const std::vector<uint8_t>& block);

}  // namespace tools
