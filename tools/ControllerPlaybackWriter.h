// Writer of controller playback files: consecutive 84-byte records, one per
// frame (4 float axes, 16 float pressures, uint32 button mask; little-endian).
//
// Its text form (make_disc --playback) has one line per run of frames:
//   COUNT BUTTONS AXIS0 AXIS1 AXIS2 AXIS3
// COUNT frames hold the buttons ('-' for none, else names joined by '+':
// up down left right triangle cross circle square l1 l2 r1 r2 start select
// l3 r3) at full pressure, and the four stick axes (-1 ... 1). '#' starts a
// comment.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct ControllerFrame {
  float axes[4] = {};
  float pressures[16] = {};
  uint32_t mask = 0;
};

inline constexpr size_t kControllerRecordSize = 84;

// The game-button number of a name ("cross" 5), or -1.
int ControllerButtonNumber(const std::string& name);

std::vector<uint8_t> WriteControllerPlayback(const std::vector<ControllerFrame>& frames);
// Parses the text form; false with "line N: ..." in error.
bool ParseControllerPlaybackText(const std::string& text, std::vector<ControllerFrame>& frames,
                                 std::string* error);

}  // namespace tools
