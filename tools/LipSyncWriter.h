// The writer of "lipsync" chunks: a 16-byte header (version, frame size,
// data size, frame rate as 32-bit little-endian words), the 12-byte index
// table for version 1, then the frame data.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ChunkFileWriter.h"

namespace tools {

struct LipSyncChunk {
  uint32_t version = 0;
  uint32_t frameSize = 4;
  float frameRate = 30.0f;
  std::array<uint8_t, 12> index{};  // written for version 1 only
  std::vector<uint8_t> frames;
  // Written as the data size when set, else the size of frames.
  std::optional<uint32_t> dataSize;
};

std::vector<uint8_t> WriteLipSync(const LipSyncChunk& chunk);
ChunkFileResource LipSyncResource(const std::string& name, const LipSyncChunk& chunk);

}  // namespace tools
