// SPU2 register writes, queued as the sound library's batch records and
// shipped once per frame in the frame message, with both cores' reverb
// modes. The frame step adds the frame's global writes (effect return
// volumes, effect sends, key-offs, key-ons) before it flushes.
#pragma once
#include <cstdint>

#include "console/spu2/Libsd.h"

namespace vrk {

inline constexpr uint32_t kSndQueueRecords = 512;

// Batch functions: a parameter register, a switch register (a 24-bit voice
// mask), an address register.
inline constexpr uint16_t kSndBatchParam = iop::kSdBatchParam;
inline constexpr uint16_t kSndBatchSwitch = iop::kSdBatchSwitch;
inline constexpr uint16_t kSndBatchAddr = iop::kSdBatchAddr;

// Voice masks, one word per core, bit n for voice n of that core: written by
// the voice operations, sent (and the key masks cleared) by SND_Update.
struct SndVoiceMasks {
  uint32_t keyOn[2] = {0, 0};
  uint32_t keyOff[2] = {0, 0};
  uint32_t effectSend[2] = {0, 0};
};
SndVoiceMasks& SND_VoiceMasks();

// Appends one record; a full queue is first sent (and waited for), so the
// record starts a fresh one.
void SND_QueueCommand(uint16_t function, uint16_t entry, uint32_t value);
// Records queued and not yet sent.
uint32_t SND_QueuedCommands();
// Sends the queue as one frame message and empties it; with wait, returns
// once the module has run the batch.
void SND_FlushCommands(bool wait);
// The per-frame driver step (only when the driver is initialised): takes the
// module's answers, queues the frame's global writes and flushes. The step
// is not used.
void SND_Update(float step);

// A core's effect mode (0 ... 5 or 9; others, and other cores, ignored) and
// effect return volume (0 ... 0x7FFF), sent with every frame.
void SND_SetReverbType(int core, uint32_t mode);
void SND_SetReverbDepth(int core, int volume);

// Queues full master volume on both cores: the start-up setting.
void SND_QueueMasterVolumes();

}  // namespace vrk
