// The "modldata" type is the model-set streamer. Start-up creates it with
// the negation of the region-loading switch, which is always on, so it
// streams.
#pragma once
#include "world/models/ModelSetStreamer.h"

namespace vrk {

inline void CreateModelDataType(bool disabled) { ModelSetStreamer::Create(disabled); }
inline void DestroyModelDataType() { ModelSetStreamer::Destroy(); }

}  // namespace vrk
