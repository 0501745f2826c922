#include "vrkSound/ps2/SampleUpload.h"

#include <algorithm>
#include <cstring>

#include "audiodrv/SoundProtocol.h"
#include "foundation/DebugOutput.h"
#include "vrkSound/ps2/SoundDriverLink.h"
#include "vrkSound/ps2/SpuRam.h"
#include "vrkSound/ps2/Voices.h"

namespace vrk {
namespace {

using audiodrv::UploadHeader;

SndSample g_records[kSndSampleRecords];
SndSample* g_pool = nullptr;
SndSample* g_first = nullptr;
uint32_t g_nextId = 0;  // never reset: ids stay unique across start-ups
bool g_poolBuilt = false;

// One upload piece: header and data. PostMessage copies it into the out-ring.
alignas(64) uint8_t g_piece[UploadHeader::kMaxPayload];

// Samples without memory (address 0 after a shutdown) hold no address.
bool Contains(const SndSample* s, uint32_t address) {
  return s->address != 0 && s->address != SndSample::kDumped && s->size > 0 && s->address <= address && address - s->address < static_cast<uint32_t>(s->size);
}

}  // namespace

void SND_InitSamples() {
  // Built once: later start-ups keep the records that listed samples (which
  // outlive a shutdown) still hold.
  if (g_poolBuilt) return;
  for (uint32_t i = 0; i < kSndSampleRecords; ++i)
    g_records[i].poolLink = i + 1 < kSndSampleRecords ? &g_records[i + 1] : nullptr;
  g_pool = &g_records[0];
  g_poolBuilt = true;
}

SndSample* SND_AllocSampleRecord() {
  SndSample* record = g_pool;
  if (record == nullptr || record->poolLink == nullptr) ReportError("Sample struct mem fuckup.\n");
  if (record == nullptr) return nullptr;
  g_pool = record->poolLink;
  record->poolLink = nullptr;
  return record;
}

void SND_FreeSample(SndSample* sample) {
  if (sample == nullptr) return;
  sample->poolLink = g_pool;
  g_pool = sample;
}

SndSample* SND_NewSample(uint32_t address, int bytes, uint32_t user) {
  if (address == 0) return nullptr;
  SND_InitSamples();
  SndSample* s = SND_AllocSampleRecord();
  if (s == nullptr) return nullptr;
  *s = {address, bytes, user, g_nextId++, 0, 0, g_first, nullptr, nullptr};
  if (g_first) g_first->prev = s;
  g_first = s;
  return s;
}

SndSample* SND_CreateSample(const void* data, int bytes, uint32_t user) {
  const uint32_t address = SND_AllocSRAM(bytes);
  if (address == 0) return nullptr;
  SndSample* s = SND_NewSample(address, bytes, user);
  if (s == nullptr) {
    SND_FreeSRAM(address);
    return nullptr;
  }
  SND_UploadSoundData(address, data, bytes);
  return s;
}

void SND_UploadSoundData(uint32_t address, const void* data, int bytes) {
  if (address == 0 || bytes <= 0 || data == nullptr) return;
  SndSample* owner = g_first;
  while (owner != nullptr && !Contains(owner, address)) owner = owner->next;
  if (owner == nullptr) return;
  // The module takes whole 16-byte lines; the padding is zeros, never bytes
  // from behind the caller's data.
  uint32_t left = (static_cast<uint32_t>(bytes) + 15) & ~15u;
  uint32_t given = static_cast<uint32_t>(bytes);
  const auto* from = static_cast<const uint8_t*>(data);
  EeSndRpc& link = GetSoundLink();
  while (left != 0) {
    const uint32_t chunk = std::min(left, UploadHeader::kMaxData);
    UploadHeader{address, owner->id}.Encode(g_piece);
    const uint32_t copied = std::min(chunk, given);
    std::memcpy(g_piece + UploadHeader::kSize, from, copied);
    std::memset(g_piece + UploadHeader::kSize + copied, 0, chunk - copied);
    // Counted before posting: the post pumps the link, which may bring an
    // earlier piece's answer.
    ++owner->pending;
    owner->resident = 0;
    link.PostMessage(audiodrv::SNDMSG_UPLOAD, g_piece, UploadHeader::kSize + chunk);
    address += chunk;
    from += copied;
    given -= copied;
    left -= chunk;
  }
}

void SND_DumpSample(SndSample* s) {
  if (s == nullptr) return;
  if (s->address == SndSample::kDumped) {
    // The record is back in the pool (or handed out again): leave it be.
    ReportError("Sample allready freed!\n!\n");
    return;
  }
  if (SND_IsInitialised()) {
    for (int voice = 0; voice < kSndVoices; ++voice) {
      const SndVoice& v = SND_GetVoice(voice);
      if (v.sample == s && v.playing != 0) SND_StopVoice(voice);
    }
    if (s->address != 0) SND_FreeSRAM(s->address);
  }
  s->id = SndSample::kDumped;
  s->address = SndSample::kDumped;
  if (s->prev) s->prev->next = s->next;
  else g_first = s->next;
  if (s->next) s->next->prev = s->prev;
  s->next = s->prev = nullptr;
  SND_FreeSample(s);
}

SndSample* SND_FindSample(uint32_t id) {
  for (SndSample* s = g_first; s != nullptr; s = s->next)
    if (s->id == id) return s;
  return nullptr;
}

void SND_SampleUploaded(uint32_t tag) {
  SndSample* s = SND_FindSample(tag);
  if (s == nullptr) return;
  if (s->pending > 0) --s->pending;
  if (s->pending == 0) s->resident = 1;
}

void SND_SetSampleSramKind(SndSample* sample, int kind) {
  if (sample != nullptr) SND_SetSramKind(sample->address, kind);
}

void SND_ReleaseSampleMemory() {
  for (SndSample* s = g_first; s != nullptr; s = s->next) {
    if (s->address != 0) SND_FreeSRAM(s->address);
    s->address = 0;
  }
}

SndSample* SND_FirstSample() { return g_first; }

}  // namespace vrk
