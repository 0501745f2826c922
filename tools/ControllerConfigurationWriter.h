// Writer of the tune record "controller_configuration": {pointer to the
// on-foot layouts, int32 count, pointer to the vehicle layouts, int32 count};
// each layout is 24 bytes {pointer to its button pairs, int32 count, pointer
// to its stick pairs, int32 count, pointer to its axis-button pairs, int32
// count}. A button or stick pair is two int32 {logical id, physical control
// (-1: unassigned)}; an axis-button pair is four int32 {negative id, positive
// id, axis, 0}. An empty list has a null pointer.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "tools/TuneDataWriter.h"

namespace tools {

struct ControllerLayout {
  std::vector<std::pair<int32_t, int32_t>> buttons;  // {logical id, physical button}
  std::vector<std::pair<int32_t, int32_t>> sticks;   // {logical id, physical axis}
  struct AxisButtons {
    int32_t negative;
    int32_t positive;
    int32_t axis;
  };
  std::vector<AxisButtons> axisButtons;
};

TuneRecord ControllerConfigurationRecord(const std::vector<ControllerLayout>& onFoot,
                                         const std::vector<ControllerLayout>& vehicle);
ChunkFileResource ControllerConfigurationResource(const std::vector<ControllerLayout>& onFoot,
                                                  const std::vector<ControllerLayout>& vehicle);

}  // namespace tools
