// Movie streams: the program-stream demultiplexer fed in pieces (the first
// byte picks their size), with audio packets refused now and then as a full
// ring refuses them, then the MPEG decoder over the video it gave.
#include <algorithm>
#include <vector>

#include "console/ipu/Mpeg.h"
#include "console/ipu/ProgramStream.h"
#include "fuzz/FuzzTarget.h"

namespace {

struct Sink {
  std::vector<uint8_t> video;
  size_t audio = 0;
  uint32_t calls = 0;
};

struct Source {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

int32_t Read(void* context, uint8_t* buffer, uint32_t max) {
  auto* s = static_cast<Source*>(context);
  if (s->at == s->bytes->size()) return -1;
  const size_t n = std::min<size_t>(max, s->bytes->size() - s->at);
  std::copy_n(s->bytes->data() + s->at, n, buffer);
  s->at += n;
  return static_cast<int32_t>(n);
}

}  // namespace

VX_FUZZ_TARGET(movie_demux) {
  if (size == 0) return;
  const size_t pieces[4] = {1u << 30, 1, 777, 16384};
  const size_t piece = pieces[data[0] & 3];
  Sink sink;
  console::ipu::DemuxCallbacks callbacks;
  callbacks.context = &sink;
  callbacks.video = [](void* c, const uint8_t* d, uint32_t n) {
    auto* s = static_cast<Sink*>(c);
    if (s->video.size() + n > (1u << 20)) return false;
    s->video.insert(s->video.end(), d, d + n);
    return true;
  };
  callbacks.audio = [](void* c, const uint8_t*, uint32_t n) {
    auto* s = static_cast<Sink*>(c);
    s->audio += n;
    return ++s->calls % 3 != 0;
  };
  console::ipu::ProgramStreamDemuxer demuxer(callbacks, 0);
  std::vector<uint8_t> pending;
  size_t at = 1;
  // Each pass takes new bytes or a refused packet again; a demultiplexer
  // that neither consumed nor ended would loop here, and the fuzzer says so.
  for (int refusedInARow = 0; refusedInARow < 4;) {
    const size_t n = std::min(piece, size - at);
    pending.insert(pending.end(), data + at, data + at + n);
    at += n;
    uint32_t used = 0;
    const auto status = demuxer.Feed(pending.data(), static_cast<uint32_t>(pending.size()), &used);
    if (used > pending.size()) __builtin_trap();
    pending.erase(pending.begin(), pending.begin() + used);
    if (status == console::ipu::DemuxStatus::Error || status == console::ipu::DemuxStatus::End) break;
    refusedInARow = status == console::ipu::DemuxStatus::Refused ? refusedInARow + 1 : 0;
    if (status == console::ipu::DemuxStatus::NeedData && at == size) break;
  }

  uint32_t width = 0, height = 0;
  if (!console::ipu::FindSequenceSize(sink.video.data(), static_cast<uint32_t>(sink.video.size()), &width, &height))
    return;
  alignas(16) static uint8_t work[8192];
  console::ipu::MpegDecoder* decoder = console::ipu::CreateMpegDecoder(work, sizeof work, width, height);
  if (!decoder) return;
  std::vector<uint8_t> picture(console::ipu::PictureBytes(width, height, console::ipu::PixelFormat::Rgba32));
  Source source{&sink.video};
  for (int i = 0; i < 8; ++i) {
    const auto format = (i & 1) ? console::ipu::PixelFormat::Rgba16 : console::ipu::PixelFormat::Rgba32;
    if (console::ipu::DecodeMpegPicture(decoder, Read, &source, picture.data(), static_cast<uint32_t>(picture.size()),
                                        format) != console::ipu::DecodeStatus::Picture)
      break;
  }
  console::ipu::DeleteMpegDecoder(decoder);
}
