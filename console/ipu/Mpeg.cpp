#include "console/ipu/Mpeg.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <new>

extern "C" {
#include <mpeg2.h>
}

namespace console::ipu {

struct MpegDecoder {
  mpeg2dec_t* dec = nullptr;
  uint32_t width = 0, height = 0;
  uint32_t pictures = 0;
  bool flushed = false;  // the end code has gone in after the source ended
  bool ended = false;    // the last picture is out
  bool failed = false;
  uint8_t input[4096];
};

namespace {

constexpr uint8_t kSequenceEnd[4] = {0, 0, 1, 0xB7};

void Report(const char* text, uint32_t a = 0, uint32_t b = 0) {
  std::fprintf(stderr, "console: IPU: ");
  std::fprintf(stderr, text, a, b);
  std::fprintf(stderr, "\n");
}

mpeg2dec_t* OpenLibrary() {
  // The library's C paths only, so that pictures have the same bits on
  // every host. Set before the first decoder and kept.
  static const bool once = (mpeg2_accel(0), true);
  (void)once;
  return mpeg2_init();
}

uint8_t Clamp(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// ITU-R BT.601 studio range to RGB, in 8.8 fixed point as the IPU's colour
// conversion does it.
void ToRgb(int y, int cb, int cr, uint8_t* rgb) {
  const int32_t c = 298 * (y - 16), d = cb - 128, e = cr - 128;
  rgb[0] = Clamp((c + 409 * e + 128) >> 8);
  rgb[1] = Clamp((c - 100 * d - 208 * e + 128) >> 8);
  rgb[2] = Clamp((c + 516 * d + 128) >> 8);
}

// Writes the decoded picture as macroblock columns.
void Convert(const MpegDecoder& d, const mpeg2_info_t* info, uint8_t* out, PixelFormat format) {
  const mpeg2_sequence_t* seq = info->sequence;
  uint8_t* const* planes = info->display_fbuf->buf;
  const uint32_t columns = MacroblocksAcross(d.width), rows = MacroblocksAcross(d.height);
  const uint32_t pixelBytes = format == PixelFormat::Rgba32 ? 4 : 2;
  for (uint32_t mx = 0; mx < columns; ++mx) {
    for (uint32_t my = 0; my < rows; ++my) {
      uint8_t* mb = out + (mx * rows + my) * MacroblockBytes(format);
      for (uint32_t y = 0; y < 16; ++y) {
        // Rows past the coded picture repeat its last row.
        const uint32_t py = std::min(my * 16 + y, seq->height - 1);
        for (uint32_t x = 0; x < 16; ++x) {
          const uint32_t px = std::min(mx * 16 + x, seq->width - 1);
          uint8_t rgb[3];
          ToRgb(planes[0][py * seq->width + px], planes[1][(py / 2) * seq->chroma_width + px / 2],
                planes[2][(py / 2) * seq->chroma_width + px / 2], rgb);
          uint8_t* p = mb + (y * 16 + x) * pixelBytes;
          if (format == PixelFormat::Rgba32) {
            p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = 0x80;
          } else {
            const uint16_t v = static_cast<uint16_t>((rgb[0] >> 3) | (rgb[1] >> 3) << 5 | (rgb[2] >> 3) << 10 | 0x8000);
            p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
          }
        }
      }
    }
  }
}

DecodeStatus Fail(MpegDecoder* d, const char* text, uint32_t a = 0, uint32_t b = 0) {
  Report(text, a, b);
  d->failed = true;
  return DecodeStatus::Error;
}

}  // namespace

bool FindSequenceSize(const uint8_t* data, uint32_t size, uint32_t* width, uint32_t* height) {
  for (uint32_t i = 0; i + 7 <= size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1 || data[i + 3] != 0xB3) continue;
    *width = static_cast<uint32_t>(data[i + 4]) << 4 | data[i + 5] >> 4;
    *height = static_cast<uint32_t>(data[i + 5] & 15) << 8 | data[i + 6];
    return true;
  }
  return false;
}

uint32_t MpegWorkAreaMinimum() { return sizeof(MpegDecoder); }

MpegDecoder* CreateMpegDecoder(void* workArea, uint32_t workSize, uint32_t width, uint32_t height) {
  if (!workArea || workSize < sizeof(MpegDecoder) ||
      reinterpret_cast<uintptr_t>(workArea) % alignof(MpegDecoder) != 0) {
    Report("decoder work area of %u bytes is too small or misaligned (%u needed)", workSize,
           static_cast<uint32_t>(sizeof(MpegDecoder)));
    return nullptr;
  }
  if (width < kMacroblockSize || width > kMaxPictureWidth || height < kMacroblockSize ||
      height > kMaxPictureHeight) {
    Report("picture size %u x %u is outside what the decoder takes", width, height);
    return nullptr;
  }
  mpeg2dec_t* dec = OpenLibrary();
  if (!dec) {
    Report("the MPEG library could not start a decoder");
    return nullptr;
  }
  auto* d = new (workArea) MpegDecoder;
  d->dec = dec;
  d->width = width;
  d->height = height;
  return d;
}

void DeleteMpegDecoder(MpegDecoder* decoder) {
  if (!decoder) return;
  mpeg2_close(decoder->dec);
  decoder->~MpegDecoder();
}

void ResetMpegDecoder(MpegDecoder* d) {
  mpeg2_reset(d->dec, 1);
  d->pictures = 0;
  d->flushed = d->ended = d->failed = false;
}

DecodeStatus DecodeMpegPicture(MpegDecoder* d, BitstreamRead read, void* context, void* out, uint32_t outBytes,
                               PixelFormat format) {
  if (d->failed) return DecodeStatus::Error;
  if (d->ended) return DecodeStatus::End;
  if (!out || outBytes < PictureBytes(d->width, d->height, format))
    return Fail(d, "picture buffer of %u bytes is too small for the picture (%u)", outBytes,
                PictureBytes(d->width, d->height, format));
  const mpeg2_info_t* info = mpeg2_info(d->dec);
  for (;;) {
    const mpeg2_state_t state = mpeg2_parse(d->dec);
    switch (state) {
      case STATE_BUFFER: {
        if (d->flushed) {
          d->ended = true;
          return DecodeStatus::End;
        }
        const int32_t n = read(context, d->input, sizeof d->input);
        if (n == 0) return DecodeStatus::NeedData;
        if (n < 0) {
          // Whatever the stream left unfinished comes out at its end code.
          d->flushed = true;
          mpeg2_buffer(d->dec, const_cast<uint8_t*>(kSequenceEnd), const_cast<uint8_t*>(kSequenceEnd) + 4);
        } else {
          mpeg2_buffer(d->dec, d->input, d->input + std::min<uint32_t>(static_cast<uint32_t>(n), sizeof d->input));
        }
        break;
      }
      case STATE_SEQUENCE:
        if (info->sequence->picture_width != d->width || info->sequence->picture_height != d->height)
          return Fail(d, "the stream's pictures are %u x %u, not the size the decoder was made for",
                      info->sequence->picture_width, info->sequence->picture_height);
        if (info->sequence->chroma_width * 2 != info->sequence->width ||
            info->sequence->chroma_height * 2 != info->sequence->height)
          return Fail(d, "only 4:2:0 pictures can be decoded (chroma %u x %u)", info->sequence->chroma_width,
                      info->sequence->chroma_height);
        break;
      case STATE_SLICE:
      case STATE_END:
      case STATE_INVALID_END:
        if (info->display_fbuf && info->sequence) {
          Convert(*d, info, static_cast<uint8_t*>(out), format);
          ++d->pictures;
          // The last picture comes with the sequence end code (the stream's
          // own, or ours once the source is spent): a movie is one sequence.
          if (d->flushed || state != STATE_SLICE) d->ended = true;
          return DecodeStatus::Picture;
        }
        if (state != STATE_SLICE) {
          d->ended = true;
          return DecodeStatus::End;
        }
        break;
      case STATE_INVALID:
        return Fail(d, "the MPEG stream is not valid (after %u pictures)", d->pictures);
      default:
        break;
    }
  }
}

bool MpegIsEnd(const MpegDecoder* d) { return d->ended; }
uint32_t MpegPicturesDecoded(const MpegDecoder* d) { return d->pictures; }

}  // namespace console::ipu
