#include "render/movies/MovieDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "console/core/Console.h"
#include "console/dma/Dmac.h"
#include "console/gs/Gif.h"
#include "console/gs/Gs.h"
#include "console/ipu/Mpeg.h"
#include "console/ipu/ProgramStream.h"
#include "foundation/DebugOutput.h"
#include "render/movies/MovieDma.h"
#include "render/movies/MoviePlayer.h"

namespace MovieDecoder {
namespace {

namespace ipu = console::ipu;
namespace gs = console::gs;
namespace dma = console::dma;

// Audio blocks that a full ring drops, by mode.
constexpr uint32_t kAudioBlockPcm = 1024;
constexpr uint32_t kAudioBlockPcmSilence = 512;

struct State {
  Params params;
  uint32_t width = 0, height = 0;
  bool inputEnded = false;  // no more file bytes (end or read error)
  bool streamEnded = false; // the program end code, or a stream error
  bool failed = false;
  uint8_t* staging = nullptr;
  uint32_t stagingFill = 0;
  uint8_t* bitstream = nullptr;
  uint64_t bitstreamRead = 0, bitstreamWrite = 0;
  bool bitstreamFull = false;
  uint8_t* audioRing = nullptr;
  uint32_t audioSize = 0, audioWrite = 0, audioFill = 0;
  uint32_t audioRefused = 0;  // the size of a packet the full ring refused
  uint8_t audioHeader[kAudioHeaderBytes] = {};
  uint32_t audioHeaderFill = 0;
  void* workArea = nullptr;
  ipu::MpegDecoder* mpeg = nullptr;
  uint8_t* pictures[2] = {};
  uint8_t* packets[2] = {};
  uint32_t nextPicture = 0;
  ipu::ProgramStreamDemuxer demuxer;
};

State* g_state = nullptr;
alignas(State) unsigned char g_stateMemory[sizeof(State)];

bool Fail(const char* text) {
  vrk::ReportError("movie: %s\n", text);
  if (g_state) g_state->failed = true;
  return false;
}

ipu::PixelFormat Format() { return Is16Bit() ? ipu::PixelFormat::Rgba16 : ipu::PixelFormat::Rgba32; }

bool OnVideo(void*, const uint8_t* data, uint32_t size) {
  State& s = *g_state;
  if (size > kBitstreamBytes - (s.bitstreamWrite - s.bitstreamRead)) {
    s.bitstreamFull = true;
    return false;
  }
  const uint32_t at = static_cast<uint32_t>(s.bitstreamWrite % kBitstreamBytes);
  const uint32_t first = std::min(size, kBitstreamBytes - at);
  std::memcpy(s.bitstream + at, data, first);
  std::memcpy(s.bitstream, data + first, size - first);
  s.bitstreamWrite += size;
  return true;
}

bool OnAudio(void*, const uint8_t* data, uint32_t size) {
  State& s = *g_state;
  // The stream's first bytes are its header; the samples follow.
  const uint32_t header = std::min(size, kAudioHeaderBytes - s.audioHeaderFill);
  const uint32_t samples = size - header;
  if (samples > s.audioSize - s.audioFill) {
    s.audioRefused = samples;
    return false;
  }
  std::memcpy(s.audioHeader + s.audioHeaderFill, data, header);
  s.audioHeaderFill += header;
  for (uint32_t done = 0; done < samples;) {
    const uint32_t n = std::min(samples - done, s.audioSize - s.audioWrite);
    std::memcpy(s.audioRing + s.audioWrite, data + header + done, n);
    s.audioWrite = (s.audioWrite + n) % s.audioSize;
    done += n;
  }
  s.audioFill += samples;
  return true;
}

// Drops the oldest whole audio blocks until `need` bytes fit.
void DiscardAudio(uint32_t need) {
  State& s = *g_state;
  const uint32_t block = s.params.audioMode == kAudioPcmSilence ? kAudioBlockPcmSilence : kAudioBlockPcm;
  while (s.audioSize - s.audioFill < need && s.audioFill >= block) s.audioFill -= block;
  if (s.audioSize - s.audioFill < need) s.audioFill = 0;
}

// The decoder's bitstream source: the video ring, filled from the file when
// it runs dry.
int32_t ReadBitstream(void*, uint8_t* buffer, uint32_t max) {
  State& s = *g_state;
  if (s.bitstreamRead == s.bitstreamWrite) Fill(false);
  const uint64_t available = s.bitstreamWrite - s.bitstreamRead;
  if (available == 0) return s.streamEnded || (s.inputEnded && s.stagingFill == 0) ? -1 : 0;
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(available, max));
  const uint32_t at = static_cast<uint32_t>(s.bitstreamRead % kBitstreamBytes);
  const uint32_t first = std::min(n, kBitstreamBytes - at);
  std::memcpy(buffer, s.bitstream + at, first);
  std::memcpy(buffer + first, s.bitstream, n - first);
  s.bitstreamRead += n;
  s.bitstreamFull = false;
  return static_cast<int32_t>(n);
}

void PutQword(uint8_t*& at, uint64_t lo, uint64_t hi) {
  std::memcpy(at, &lo, 8);
  std::memcpy(at + 8, &hi, 8);
  at += 16;
}

void PutGifTag(uint8_t*& at, uint32_t nloop, bool eop, gs::GifFormat format, uint32_t nreg, uint64_t regs) {
  gs::GifTag tag;
  tag.nloop = nloop;
  tag.eop = eop;
  tag.flg = format;
  tag.nreg = nreg;
  tag.regs = regs;
  gs::EncodeGifTag(tag, at);
  at += 16;
}

uint32_t PacketBytes(uint32_t columns) { return columns * 8 * 16; }

// The upload packet of a picture buffer: per column, the transfer registers
// and an image tag, then the column's pixels by reference; the last column
// ends the chain.
void BuildUploadPacket(uint8_t* packet, const uint8_t* picture) {
  State& s = *g_state;
  const uint32_t columns = ipu::MacroblocksAcross(s.width);
  const uint32_t rows = ipu::MacroblocksAcross(s.height) * ipu::kMacroblockSize;
  const uint32_t columnBytes = ipu::MacroblocksAcross(s.height) * ipu::MacroblockBytes(Format());
  const uint64_t psm = Is16Bit() ? gs::PSMCT16 : gs::PSMCT32;
  const uint64_t bufferWidth = (columns * ipu::kMacroblockSize + 63) / 64;
  uint8_t* at = packet;
  for (uint32_t c = 0; c < columns; ++c) {
    const bool last = c + 1 == columns;
    PutQword(at, dma::MakeTag(dma::kTagCnt, 6, 0), 0);
    PutGifTag(at, 4, false, gs::GifFormat::Packed, 1, gs::kGifAd);
    PutQword(at, uint64_t{kPictureBlock} << 32 | bufferWidth << 48 | psm << 56, gs::BITBLTBUF);
    PutQword(at, uint64_t{c * ipu::kMacroblockSize} << 32, gs::TRXPOS);
    PutQword(at, ipu::kMacroblockSize | uint64_t{rows} << 32, gs::TRXREG);
    PutQword(at, 0, gs::TRXDIR);
    PutGifTag(at, columnBytes / 16, last, gs::GifFormat::Image, 0, 0);
    PutQword(at, dma::MakeTag(last ? dma::kTagRefe : dma::kTagRef, columnBytes / 16,
                              MovieDma::DmaAddress(picture + c * columnBytes)),
             0);
  }
}

bool AllocateBuffers() {
  State& s = *g_state;
  s.staging = static_cast<uint8_t*>(AllocMovieMemory(64, kStagingBytes));
  s.bitstream = static_cast<uint8_t*>(AllocMovieMemory(64, kBitstreamBytes));
  s.audioSize = s.params.audioMode == 2 ? kAudioRingAdpcm : kAudioRingPcm;
  s.audioRing = static_cast<uint8_t*>(AllocMovieMemory(64, s.audioSize));
  return s.staging && s.bitstream && s.audioRing;
}

// Fills until the first sequence header has arrived; false when the stream
// ends or fails first.
bool ReadPictureSize() {
  State& s = *g_state;
  for (;;) {
    const uint64_t have = s.bitstreamWrite - s.bitstreamRead;
    // The header lies in the ring's first bytes, which have not wrapped yet.
    if (have > 0 && ipu::FindSequenceSize(s.bitstream, static_cast<uint32_t>(std::min<uint64_t>(have, kBitstreamBytes)),
                                          &s.width, &s.height))
      return true;
    if (s.failed) return false;
    if (s.streamEnded || (s.inputEnded && s.stagingFill == 0) || s.bitstreamFull)
      return Fail("the stream holds no MPEG sequence header");
    if (!Fill(true)) console::SpinHook();
  }
}

bool CreateDecoder() {
  State& s = *g_state;
  if (s.width < ipu::kMacroblockSize || s.width > ipu::kMaxPictureWidth || s.height < ipu::kMacroblockSize ||
      s.height > ipu::kMaxPictureHeight) {
    char text[96];
    std::snprintf(text, sizeof text, "picture size %u x %u is outside 16 x 16 ... %u x %u", s.width, s.height,
                  ipu::kMaxPictureWidth, ipu::kMaxPictureHeight);
    return Fail(text);
  }
  const uint32_t workBytes = s.width * s.height * 9 / 2 + 10240;
  s.workArea = AllocMovieMemory(128, workBytes);
  if (!s.workArea) return Fail("no memory for the decoder's work area");
  s.mpeg = ipu::CreateMpegDecoder(s.workArea, workBytes, s.width, s.height);
  if (!s.mpeg) return Fail("the MPEG decoder could not be created");
  const uint32_t pictureBytes = ipu::PictureBytes(s.width, s.height, Format());
  const uint32_t columns = ipu::MacroblocksAcross(s.width);
  for (int i = 0; i < (s.params.doubleBuffer ? 2 : 1); ++i) {
    s.pictures[i] = static_cast<uint8_t*>(AllocMovieMemory(64, pictureBytes));
    s.packets[i] = static_cast<uint8_t*>(AllocMovieMemory(64, PacketBytes(columns)));
    if (!s.pictures[i] || !s.packets[i]) return Fail("no memory for the picture buffers");
    BuildUploadPacket(s.packets[i], s.pictures[i]);
  }
  return true;
}

}  // namespace

bool Create(const Params& params) {
  Stop();
  g_state = new (g_stateMemory) State;
  State& s = *g_state;
  s.params = params;
  if (params.pixelFormat < 256 || params.pixelFormat > 259) s.params.pixelFormat = kPixel32;
  if (params.inputMode != kInputProgramStream || params.decodeMode != kDecodeMpeg)
    return Fail("only program streams of MPEG video are played");
  if (params.audioMode != kAudioNone && params.audioMode != kAudioPcm && params.audioMode != kAudioPcmSilence)
    return Fail("only PCM movie sound is played");
  if (!params.read || !params.refill) return Fail("no read callbacks");
  if (!AllocateBuffers()) return Fail("no memory for the stream buffers");
  ipu::DemuxCallbacks callbacks;
  callbacks.video = OnVideo;
  callbacks.audio = params.audioMode == kAudioNone ? nullptr : OnAudio;
  s.demuxer = ipu::ProgramStreamDemuxer(callbacks, params.audioChannel);
  params.refill(params.context);
  return ReadPictureSize() && CreateDecoder();
}

bool Fill(bool wait) {
  if (!g_state || g_state->failed) return false;
  State& s = *g_state;
  bool took = false;
  for (;;) {
    if (!s.inputEnded && !s.streamEnded && s.stagingFill < kStagingBytes) {
      const int32_t n = s.params.read(s.params.context, s.staging + s.stagingFill, kStagingBytes - s.stagingFill);
      if (n < 0) s.inputEnded = true;
      else s.stagingFill += std::min<uint32_t>(static_cast<uint32_t>(n), kStagingBytes - s.stagingFill);
    }
    if (s.streamEnded) s.stagingFill = 0;
    ipu::DemuxStatus status = ipu::DemuxStatus::NeedData;
    if (s.stagingFill > 0) {
      uint32_t used = 0;
      status = s.demuxer.Feed(s.staging, s.stagingFill, &used);
      std::memmove(s.staging, s.staging + used, s.stagingFill - used);
      s.stagingFill -= used;
      took |= used > 0;
    }
    switch (status) {
      case ipu::DemuxStatus::Error: {
        char text[192];
        std::snprintf(text, sizeof text, "bad movie stream %s", s.demuxer.Error());
        s.streamEnded = true;
        return Fail(text);
      }
      case ipu::DemuxStatus::End:
        s.streamEnded = true;
        return took;
      case ipu::DemuxStatus::Refused:
        if (s.audioRefused) {
          // The sound is ahead of the pictures: reading waits while it plays,
          // unless the decoder has run out of video, when the oldest sound
          // gives way so that the pictures can go on.
          const uint32_t need = s.audioRefused;
          s.audioRefused = 0;
          if (s.bitstreamRead != s.bitstreamWrite) return took;
          DiscardAudio(need);
          continue;
        }
        return took;  // the bitstream ring is full until the decoder reads
      case ipu::DemuxStatus::NeedData:
        break;
    }
    if (s.stagingFill == kStagingBytes) {
      s.streamEnded = true;
      return Fail("bad movie stream: a packet is larger than the staging buffer");
    }
    if (s.inputEnded || s.streamEnded) {
      if (s.stagingFill == 0) return took;
      s.stagingFill = 0;
      s.streamEnded = true;
      return Fail("bad movie stream: it ends inside a packet");
    }
    if (!wait || took) return took;
    // Waiting: let the file stream deliver.
    s.params.refill(s.params.context);
    console::SpinHook();
  }
}

bool DecodePicture(void** packet) {
  if (!g_state || !g_state->mpeg || g_state->failed) return false;
  State& s = *g_state;
  const uint32_t which = s.nextPicture;
  for (;;) {
    const ipu::DecodeStatus status = ipu::DecodeMpegPicture(s.mpeg, ReadBitstream, nullptr, s.pictures[which],
                                                            ipu::PictureBytes(s.width, s.height, Format()), Format());
    switch (status) {
      case ipu::DecodeStatus::Picture:
        if (packet) *packet = s.packets[which];
        if (s.params.doubleBuffer) s.nextPicture ^= 1;
        return true;
      case ipu::DecodeStatus::End:
        return false;
      case ipu::DecodeStatus::Error:
        return Fail("the movie's video could not be decoded");
      case ipu::DecodeStatus::NeedData:
        if (s.failed) return false;
        if (!Fill(true)) console::SpinHook();
        break;
    }
  }
}

bool IsEnd() { return g_state && g_state->mpeg && ipu::MpegIsEnd(g_state->mpeg); }

void Stop() {
  if (!g_state) return;
  if (g_state->mpeg) ipu::DeleteMpegDecoder(g_state->mpeg);
  g_state->~State();
  g_state = nullptr;
}

uint32_t Width() { return g_state ? g_state->width : 0; }
uint32_t Height() { return g_state ? g_state->height : 0; }
uint32_t PicturesDecoded() { return g_state && g_state->mpeg ? ipu::MpegPicturesDecoded(g_state->mpeg) : 0; }
bool Is16Bit() { return g_state && g_state->params.pixelFormat >= 258; }
const uint8_t* AudioHeader() { return g_state ? g_state->audioHeader : nullptr; }
uint8_t* AudioRing() { return g_state ? g_state->audioRing : nullptr; }
uint32_t AudioRingSize() { return g_state ? g_state->audioSize : 0; }
uint32_t AudioRingFill() { return g_state ? g_state->audioFill : 0; }
uint32_t AudioReadPosition() {
  return g_state ? (g_state->audioWrite + g_state->audioSize - g_state->audioFill) % g_state->audioSize : 0;
}
void ConsumeAudio(uint32_t bytes) {
  if (g_state) g_state->audioFill -= std::min(bytes, g_state->audioFill);
}

}  // namespace MovieDecoder
