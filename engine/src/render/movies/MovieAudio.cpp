#include "render/movies/MovieAudio.h"

#include <algorithm>
#include <cstring>

#include "console/core/Address.h"
#include "console/sif/Sif.h"
#include "console/spu2/Libsd.h"
#include "console/spu2/SdRemote.h"
#include "foundation/DebugOutput.h"
#include "render/movies/MovieDecoder.h"
#include "render/movies/MoviePlayer.h"

namespace MovieAudio {
namespace {

constexpr int16_t kChannel = 0;

struct State {
  int32_t mode = 0;
  uint8_t* silence = nullptr;   // EE memory, for SIF DMA
  uint8_t* iopBuffer = nullptr; // IOP memory
  uint64_t sent = 0;            // bytes written to the IOP buffer
  uint64_t played = 0;          // bytes the SPU2 has taken from it
  uint32_t lastPosition = 0;
  bool started = false;
  uint8_t header[MovieDecoder::kAudioHeaderBytes] = {};
};

State g_state;

// Copies n bytes of EE memory to the IOP buffer at offset (no wrap).
bool SendToIop(const uint8_t* from, uint32_t offset, uint32_t n) {
  sceSifDmaData transfer{console::ToAddr(from), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_state.iopBuffer)) + offset,
                         static_cast<int>(n), 0};
  if (sceSifSetDma(&transfer, 1) != 0) return true;
  vrk::ReportError("movie: the sound could not be sent to the IOP\n");
  return false;
}

// Sends one unit from the audio ring (two pieces where it wraps) or silence.
bool SendUnit() {
  const uint32_t offset = static_cast<uint32_t>(g_state.sent % kIopBufferBytes);
  if (MovieDecoder::AudioRingFill() >= kUnitBytes) {
    const uint8_t* ring = MovieDecoder::AudioRing();
    const uint32_t at = MovieDecoder::AudioReadPosition();
    const uint32_t first = std::min(kUnitBytes, MovieDecoder::AudioRingSize() - at);
    if (!SendToIop(ring + at, offset, first)) return false;
    if (first < kUnitBytes && !SendToIop(ring, offset + first, kUnitBytes - first)) return false;
    MovieDecoder::ConsumeAudio(kUnitBytes);
  } else if (MovieDecoder::IsEnd() || g_state.started) {
    // Nothing to play: silence rather than the buffer's old sound.
    if (!SendToIop(g_state.silence, offset, kUnitBytes)) return false;
  } else {
    return false;
  }
  g_state.sent += kUnitBytes;
  return true;
}

}  // namespace

bool Init() {
  g_state = State{};
  g_state.silence = static_cast<uint8_t*>(AllocMovieMemory(64, kSilenceBytes));
  if (!g_state.silence) return false;
  std::memset(g_state.silence, 0, kSilenceBytes);
  return sceSdRemoteInit() == 0;
}

bool Prepare(int32_t mode, const uint8_t* header) {
  g_state.mode = mode;
  if (header) std::memcpy(g_state.header, header, sizeof g_state.header);
  if (mode == MovieDecoder::kAudioNone) return true;
  if (mode != MovieDecoder::kAudioPcm) {
    vrk::ReportError("movie: sound mode %d is not played\n", mode);
    return false;
  }
  g_state.iopBuffer = static_cast<uint8_t*>(sceSifAllocIopHeap(kIopBufferBytes));
  if (!g_state.iopBuffer) {
    vrk::ReportError("movie: no IOP memory for the sound\n");
    return false;
  }
  return true;
}

bool IsReady() { return g_state.mode != MovieDecoder::kAudioPcm || g_state.sent >= kIopBufferBytes; }

void Start() {
  if (g_state.mode != MovieDecoder::kAudioPcm || !g_state.iopBuffer) return;
  // Whatever the preroll did not fill plays as silence.
  while (g_state.sent < kIopBufferBytes && SendToIop(g_state.silence, static_cast<uint32_t>(g_state.sent), kUnitBytes))
    g_state.sent += kUnitBytes;
  for (int core = 0; core < 2; ++core) {
    sceSdRemoteSetParam(static_cast<uint16_t>(iop::kSdMasterVolL | core), 0x3FFF);
    sceSdRemoteSetParam(static_cast<uint16_t>(iop::kSdMasterVolR | core), 0x3FFF);
  }
  sceSdRemoteSetParam(iop::kSdInputVolL, 0x7FFF);
  sceSdRemoteSetParam(iop::kSdInputVolR, 0x7FFF);
  // The input heard dry on core 0, and core 0 heard on core 1.
  sceSdRemoteSetParam(iop::kSdMixRouting, iop::kMmixDataDryL | iop::kMmixDataDryR);
  sceSdRemoteSetParam(iop::kSdMixRouting | 1, iop::kMmixInputDryL | iop::kMmixInputDryR);
  sceSdRemoteBlockTrans(kChannel, iop::kSdBlockWrite | iop::kSdBlockLoop, g_state.iopBuffer,
                        kIopBufferBytes / kUnitBytes * kUnitBytes);
  g_state.lastPosition = 0;
  g_state.played = 0;
  g_state.started = true;
}

void Feed() {
  if (g_state.mode != MovieDecoder::kAudioPcm || !g_state.iopBuffer) return;
  if (!g_state.started) {
    while (g_state.sent < kIopBufferBytes && SendUnit()) {
    }
    return;
  }
  const uint32_t position = sceSdRemoteBlockTransStatus(kChannel);
  g_state.played += (position + kIopBufferBytes - g_state.lastPosition) % kIopBufferBytes;
  g_state.lastPosition = position;
  // The units behind the SPU2's place are free again.
  while (g_state.sent + kUnitBytes <= g_state.played + kIopBufferBytes && SendUnit()) {
  }
}

void Stop() {
  if (g_state.mode == MovieDecoder::kAudioPcm && g_state.iopBuffer) {
    sceSdRemoteSetParam(iop::kSdInputVolL, 0);
    sceSdRemoteSetParam(iop::kSdInputVolR, 0);
    sceSdRemoteBlockTrans(kChannel, iop::kSdBlockStop, nullptr, 0);
    sceSifFreeIopHeap(g_state.iopBuffer);
  }
  g_state = State{};
}

uint64_t BytesSent() { return g_state.sent; }

}  // namespace MovieAudio
