// Animation streams: long animations read from a file while they play.
// Reels whose channels are of the stream type read their values from the
// stream their player has bound; the animation manager keeps the open
// streams by weak handle and advances them every update. What a stream
// holds and how it reads its file belong to the stream class; this base is
// what reels and the manager call.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"

namespace vrk {

struct ChannelSamplePos;

class AnimStream : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemAnimReel;

  // Advances playback by dt; 1 while the stream plays, else 0.
  virtual int32_t Update(float dt) = 0;
  // The value of a channel of the stream for the player at pos.
  virtual float Sample(uint32_t channel, void* state, const ChannelSamplePos* pos) = 0;
};

}  // namespace vrk
