#include "vrkSound/ps2/Spu2CommandQueue.h"

#include <initializer_list>

#include "audiodrv/SoundProtocol.h"
#include "console/spu2/Libsd.h"
#include "vrkSound/ps2/SoundDriverLink.h"
#include "vrkSound/ps2/Streams.h"
#include "vrkSound/ps2/Voices.h"

namespace vrk {

namespace {

using audiodrv::FrameUpdateHeader;
namespace wire = audiodrv::wire;

// The frame header and the records behind it: the frame message's payload,
// posted without copying.
struct CommandQueue {
  alignas(64) uint8_t bytes[FrameUpdateHeader::kSize + kSndQueueRecords * FrameUpdateHeader::kBatchRecordSize];
  uint32_t count = 0;
};
static_assert(kSndQueueRecords <= FrameUpdateHeader::kMaxBatch, "the module's frame buffer takes a full queue");

CommandQueue g_queue;
SndVoiceMasks g_masks;
uint32_t g_reverbType[2] = {0, 0};
uint32_t g_reverbDepth[2] = {0, 0};

constexpr uint16_t kMasterVolume = 0x3FFF;

bool IsCore(int core) { return core == 0 || core == 1; }

}  // namespace

SndVoiceMasks& SND_VoiceMasks() { return g_masks; }

uint32_t SND_QueuedCommands() { return g_queue.count; }

void SND_QueueCommand(uint16_t function, uint16_t entry, uint32_t value) {
  if (g_queue.count == kSndQueueRecords) SND_FlushCommands(true);
  uint8_t* record = g_queue.bytes + FrameUpdateHeader::kSize + g_queue.count * FrameUpdateHeader::kBatchRecordSize;
  wire::PutU16(record, function);
  wire::PutU16(record + 2, entry);
  wire::PutU32(record + 4, value);
  ++g_queue.count;
}

void SND_FlushCommands(bool wait) {
  FrameUpdateHeader header;
  header.reverbMode[0] = static_cast<int32_t>(g_reverbType[0]);
  header.reverbMode[1] = static_cast<int32_t>(g_reverbType[1]);
  header.batchCount = g_queue.count;
  header.Encode(g_queue.bytes);
  SND_ClearFrameDone();
  EeSndRpc& link = GetSoundLink();
  link.Pump();
  link.PostMessage(audiodrv::SNDMSG_FRAME, g_queue.bytes,
                   FrameUpdateHeader::kSize + g_queue.count * FrameUpdateHeader::kBatchRecordSize);
  if (wait) {
    while (link.IsOpen() && !SND_FrameDone()) link.Pump();
  }
  g_queue.count = 0;
}

void SND_Update(float /*step*/) {
  if (!SND_IsInitialised()) return;
  GetSoundLink().Pump();
  SND_ProcessVoiceStatus();
  SNDSTRM_Update();  // streams refill after the voice bookkeeping, before the frame's commands
  for (int core = 0; core < 2; ++core) {
    const uint32_t volume = g_reverbType[core] != 0 ? g_reverbDepth[core] : 0;
    SND_QueueCommand(kSndBatchParam, iop::kSdEffectVolR | core, volume);
    SND_QueueCommand(kSndBatchParam, iop::kSdEffectVolL | core, volume);
  }
  for (uint16_t reg : {iop::kSdMixEffectL, iop::kSdMixEffectR})
    for (int core = 0; core < 2; ++core) SND_QueueCommand(kSndBatchSwitch, reg | core, g_masks.effectSend[core]);
  // A voice keyed on this frame is not keyed off.
  for (int core = 0; core < 2; ++core) {
    g_masks.keyOff[core] &= ~g_masks.keyOn[core];
    if (g_masks.keyOff[core] != 0) SND_QueueCommand(kSndBatchSwitch, iop::kSdKeyOff | core, g_masks.keyOff[core]);
  }
  for (int core = 0; core < 2; ++core)
    if (g_masks.keyOn[core] != 0) SND_QueueCommand(kSndBatchSwitch, iop::kSdKeyOn | core, g_masks.keyOn[core]);
  for (int core = 0; core < 2; ++core) g_masks.keyOn[core] = g_masks.keyOff[core] = 0;
  SND_FlushCommands(false);
}

void SND_SetReverbType(int core, uint32_t mode) {
  if (IsCore(core) && (mode <= 5 || mode == 9)) g_reverbType[core] = mode;
}

void SND_SetReverbDepth(int core, int volume) {
  if (IsCore(core)) g_reverbDepth[core] = static_cast<uint32_t>(volume);
}

void SND_QueueMasterVolumes() {
  for (int core = 0; core < 2; ++core) {
    SND_QueueCommand(kSndBatchParam, iop::kSdMasterVolL | core, kMasterVolume);
    SND_QueueCommand(kSndBatchParam, iop::kSdMasterVolR | core, kMasterVolume);
  }
}

}  // namespace vrk
