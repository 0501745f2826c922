// The IPU's MPEG decoding as the movie player uses it: MPEG-1/2 video
// decoded picture by picture and colour-converted into a macroblock buffer.
//
// The buffer holds the picture as columns of macroblocks: column 0 (pixels
// 0-15 of every row, top to bottom) first, then column 1, and so on; inside a
// macroblock the 16 x 16 pixels go row by row. So one column is one
// rectangle of 16 x height pixels that can go to GS memory in one image
// transfer. Pixels are GS PSMCT32 (bytes R, G, B, A, alpha 0x80) or PSMCT16
// (5 bits each of R, G, B and the alpha bit set).
//
// The decoder state lives in a work area the caller provides; the decoding
// itself is libmpeg2's, with its C code paths (the same bits on every
// machine).
#pragma once
#include <cstdint>

namespace console::ipu {

enum class PixelFormat : uint8_t { Rgba32, Rgba16 };

inline constexpr uint32_t kMacroblockSize = 16;
// The largest picture the decoder takes (the console's largest video modes).
inline constexpr uint32_t kMaxPictureWidth = 720;
inline constexpr uint32_t kMaxPictureHeight = 576;

inline constexpr uint32_t MacroblockBytes(PixelFormat format) { return format == PixelFormat::Rgba32 ? 1024 : 512; }
inline constexpr uint32_t MacroblocksAcross(uint32_t pixels) { return (pixels + kMacroblockSize - 1) / kMacroblockSize; }
// Bytes of a macroblock buffer for a picture of that size.
inline constexpr uint32_t PictureBytes(uint32_t width, uint32_t height, PixelFormat format) {
  return MacroblocksAcross(width) * MacroblocksAcross(height) * MacroblockBytes(format);
}

// The picture size of the first sequence header in data (12-bit width and
// height); false when there is none in those bytes.
bool FindSequenceSize(const uint8_t* data, uint32_t size, uint32_t* width, uint32_t* height);

// The smallest work area CreateMpegDecoder takes.
uint32_t MpegWorkAreaMinimum();

// Where DecodeMpegPicture takes its bitstream from: copies up to max bytes to
// buffer and gives the count; 0 when none are there now; negative when the
// stream has ended.
using BitstreamRead = int32_t (*)(void* context, uint8_t* buffer, uint32_t max);

enum class DecodeStatus : uint8_t {
  Picture,   // a picture was written to the buffer
  NeedData,  // the source has no bytes now; call again when it has
  End,       // the stream has ended and every picture is out
  Error,     // bad stream (reported on stderr); the decoder stays stopped
};

struct MpegDecoder;

// A decoder for pictures of width x height (each 16 ... the maximum) in the
// work area; null (reported) when the area is too small or the size bad.
MpegDecoder* CreateMpegDecoder(void* workArea, uint32_t workSize, uint32_t width, uint32_t height);
// Releases what libmpeg2 holds; the work area is the caller's again.
void DeleteMpegDecoder(MpegDecoder* decoder);
// Back to the state after creation (the next bytes start a new stream).
void ResetMpegDecoder(MpegDecoder* decoder);

// Decodes until the next picture is out and writes it to out (outBytes, at
// least PictureBytes of the decoder's size and format).
DecodeStatus DecodeMpegPicture(MpegDecoder* decoder, BitstreamRead read, void* context, void* out, uint32_t outBytes,
                               PixelFormat format);
// True once the stream's last picture has come out.
bool MpegIsEnd(const MpegDecoder* decoder);
uint32_t MpegPicturesDecoded(const MpegDecoder* decoder);

}  // namespace console::ipu
