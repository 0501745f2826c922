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
  uint32_t bufferBytes = 0;     // the IOP buffer's size for the mode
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

bool Playing(int32_t mode) { return mode == MovieDecoder::kAudioPcm || mode == MovieDecoder::kAudioPcmSilence; }

// Bytes of the audio ring one unit carries: all of it in mode 1, the left
// half in mode 3 (the right half is silence).
uint32_t AudioPerUnit() { return g_state.mode == MovieDecoder::kAudioPcmSilence ? kUnitBytes / 2 : kUnitBytes; }

// Sends one unit from the audio ring (two pieces where it wraps, and
// silence after it in mode 3), or silence.
bool SendUnit() {
  const uint32_t offset = static_cast<uint32_t>(g_state.sent % g_state.bufferBytes);
  const uint32_t audio = AudioPerUnit();
  if (MovieDecoder::AudioRingFill() >= audio) {
    const uint8_t* ring = MovieDecoder::AudioRing();
    const uint32_t at = MovieDecoder::AudioReadPosition();
    const uint32_t first = std::min(audio, MovieDecoder::AudioRingSize() - at);
    if (!SendToIop(ring + at, offset, first)) return false;
    if (first < audio && !SendToIop(ring, offset + first, audio - first)) return false;
    if (audio < kUnitBytes && !SendToIop(g_state.silence, offset + audio, kUnitBytes - audio)) return false;
    MovieDecoder::ConsumeAudio(audio);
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
  if (!Playing(mode)) {
    vrk::ReportError("movie: sound mode %d is not played\n", mode);
    return false;
  }
  g_state.bufferBytes = mode == MovieDecoder::kAudioPcmSilence ? kIopBufferBytesSilence : kIopBufferBytes;
  g_state.iopBuffer = static_cast<uint8_t*>(sceSifAllocIopHeap(g_state.bufferBytes));
  if (!g_state.iopBuffer) {
    vrk::ReportError("movie: no IOP memory for the sound\n");
    return false;
  }
  return true;
}

bool IsReady() { return !Playing(g_state.mode) || g_state.sent >= g_state.bufferBytes; }

void Start() {
  if (!Playing(g_state.mode) || !g_state.iopBuffer) return;
  // Whatever the preroll did not fill plays as silence.
  while (g_state.sent < g_state.bufferBytes &&
         SendToIop(g_state.silence, static_cast<uint32_t>(g_state.sent), kUnitBytes))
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
                        g_state.bufferBytes / kUnitBytes * kUnitBytes);
  g_state.lastPosition = 0;
  g_state.played = 0;
  g_state.started = true;
}

void Feed() {
  if (!Playing(g_state.mode) || !g_state.iopBuffer) return;
  const uint32_t size = g_state.bufferBytes;
  if (!g_state.started) {
    while (g_state.sent < size && SendUnit()) {
    }
    return;
  }
  const uint32_t position = sceSdRemoteBlockTransStatus(kChannel);
  g_state.played += (position + size - g_state.lastPosition) % size;
  g_state.lastPosition = position;
  // The units behind the SPU2's place are free again.
  while (g_state.sent + kUnitBytes <= g_state.played + size && SendUnit()) {
  }
}

void Stop() {
  if (Playing(g_state.mode) && g_state.iopBuffer) {
    sceSdRemoteSetParam(iop::kSdInputVolL, 0);
    sceSdRemoteSetParam(iop::kSdInputVolR, 0);
    sceSdRemoteBlockTrans(kChannel, iop::kSdBlockStop, nullptr, 0);
    sceSifFreeIopHeap(g_state.iopBuffer);
  }
  g_state = State{};
}

uint64_t BytesSent() { return g_state.sent; }

}  // namespace MovieAudio
