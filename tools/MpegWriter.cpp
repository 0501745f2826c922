#include "tools/MpegWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tools {
namespace {

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      acc_ = static_cast<uint8_t>(acc_ << 1 | ((value >> i) & 1));
      if (++count_ == 8) Flush();
    }
  }
  // Zero bits up to the next byte.
  void Align() {
    while (count_ != 0) Put(0, 1);
  }
  void StartCode(uint8_t code) {
    Align();
    out_.insert(out_.end(), {0, 0, 1, code});
  }

 private:
  void Flush() {
    out_.push_back(acc_);
    acc_ = 0;
    count_ = 0;
  }
  std::vector<uint8_t>& out_;
  uint8_t acc_ = 0;
  int count_ = 0;
};

// The standard's default intra quantiser matrix, row by row.
constexpr uint8_t kIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40,
    22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};
// The zigzag scan: the raster position of each coefficient in coding order.
constexpr uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                                 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                                 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// dct_dc_size codes (value, length) for sizes 0..11: luminance, chrominance.
constexpr uint16_t kDcLumaCode[12][2] = {{4, 3},  {0, 2},  {1, 2},   {5, 3},   {6, 3},   {14, 4},
                                         {30, 5}, {62, 6}, {126, 7}, {254, 8}, {510, 9}, {511, 9}};
constexpr uint16_t kDcChromaCode[12][2] = {{0, 2},  {1, 2},   {2, 2},   {6, 3},   {14, 4},   {30, 5},
                                           {62, 6}, {126, 7}, {254, 8}, {510, 9}, {1022, 10}, {1023, 10}};

uint8_t ClampByte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// The 8x8 forward DCT (orthonormal; F[0] is 8 times the mean).
void ForwardDct(const uint8_t* block, int stride, double* out) {
  static double basis[8][8];
  static bool ready = false;
  if (!ready) {
    for (int u = 0; u < 8; ++u)
      for (int x = 0; x < 8; ++x)
        basis[u][x] = (u == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * u * M_PI / 16);
    ready = true;
  }
  double rows[64];
  for (int y = 0; y < 8; ++y)
    for (int u = 0; u < 8; ++u) {
      double s = 0;
      for (int x = 0; x < 8; ++x) s += basis[u][x] * block[y * stride + x];
      rows[y * 8 + u] = s;
    }
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) {
      double s = 0;
      for (int y = 0; y < 8; ++y) s += basis[v][y] * rows[y * 8 + u];
      out[v * 8 + u] = s;
    }
}

struct Planes {
  uint32_t width, height;  // padded to whole macroblocks
  std::vector<uint8_t> y, cb, cr;
};

// BT.601 studio range, chroma averaged over 2x2 pixels. Pixels past the
// picture repeat its edge.
Planes ToPlanes(const uint8_t* rgb, uint32_t w, uint32_t h) {
  Planes p;
  p.width = (w + 15) & ~15u;
  p.height = (h + 15) & ~15u;
  p.y.resize(p.width * p.height);
  p.cb.resize(p.y.size() / 4);
  p.cr.resize(p.y.size() / 4);
  std::vector<double> cb(p.y.size()), cr(p.y.size());
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint8_t* s = rgb + 3 * (std::min(y, h - 1) * w + std::min(x, w - 1));
      const double r = s[0], g = s[1], b = s[2];
      p.y[y * p.width + x] = ClampByte(16 + (65.738 * r + 129.057 * g + 25.064 * b) / 256);
      cb[y * p.width + x] = 128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256;
      cr[y * p.width + x] = 128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256;
    }
  const uint32_t cw = p.width / 2;
  for (uint32_t y = 0; y < p.height / 2; ++y)
    for (uint32_t x = 0; x < cw; ++x) {
      const uint32_t i = 2 * y * p.width + 2 * x;
      p.cb[y * cw + x] = ClampByte((cb[i] + cb[i + 1] + cb[i + p.width] + cb[i + p.width + 1]) / 4);
      p.cr[y * cw + x] = ClampByte((cr[i] + cr[i + 1] + cr[i + p.width] + cr[i + p.width + 1]) / 4);
    }
  return p;
}

void EncodeBlock(BitWriter& bits, const uint8_t* block, int stride, bool chroma, int& predictor, int qscale) {
  double f[64];
  ForwardDct(block, stride, f);
  // DC at 8-bit precision: the coefficient over 8, coded as the difference
  // from the component's predictor.
  const int dc = static_cast<int>(std::clamp(std::lround(f[0] / 8), 0L, 255L));
  const int diff = dc - predictor;
  predictor = dc;
  int size = 0;
  for (int a = std::abs(diff); a != 0; a >>= 1) ++size;
  const uint16_t* code = chroma ? kDcChromaCode[size] : kDcLumaCode[size];
  bits.Put(code[0], code[1]);
  if (size > 0) bits.Put(static_cast<uint32_t>(diff > 0 ? diff : diff + (1 << size) - 1), size);
  int run = 0;
  for (int i = 1; i < 64; ++i) {
    const int n = kZigzag[i];
    const long level = std::clamp(std::lround(16 * f[n] / (kIntraMatrix[n] * qscale)), -2047L, 2047L);
    if (level == 0) {
      ++run;
      continue;
    }
    bits.Put(1, 6);  // escape
    bits.Put(static_cast<uint32_t>(run), 6);
    bits.Put(static_cast<uint32_t>(level) & 0xFFF, 12);
    run = 0;
  }
  bits.Put(2, 2);  // end of block
}

void WriteSequenceHeaders(BitWriter& bits, const MpegOptions& o) {
  bits.StartCode(0xB3);
  bits.Put(o.width, 12);
  bits.Put(o.height, 12);
  bits.Put(1, 4);  // square pixels
  bits.Put(o.frameRateCode, 4);
  bits.Put(37500, 18);  // 15 Mbit/s in 400 bit/s units
  bits.Put(1, 1);
  bits.Put(112, 10);  // VBV buffer in 16 KiB units
  bits.Put(0, 3);     // not constrained, default matrices
  bits.StartCode(0xB5);
  bits.Put(1, 4);      // sequence extension
  bits.Put(0x48, 8);   // Main Profile at Main Level
  bits.Put(1, 1);      // progressive
  bits.Put(1, 2);      // 4:2:0
  bits.Put(0, 4);      // size extensions
  bits.Put(0, 12);     // bit rate extension
  bits.Put(1, 1);
  bits.Put(0, 8);      // VBV extension
  bits.Put(1, 1);      // low delay: no B-pictures
  bits.Put(0, 7);      // frame rate extension
}

void WritePictureHeaders(BitWriter& bits, uint32_t index) {
  bits.StartCode(0xB8);  // a closed group of pictures per picture
  bits.Put(0, 1);
  bits.Put(0, 5);
  bits.Put(0, 6);
  bits.Put(1, 1);
  bits.Put(0, 6);
  bits.Put(0, 6);
  bits.Put(1, 1);  // closed
  bits.Put(0, 1);
  bits.StartCode(0x00);
  bits.Put(index % 1024, 10);
  bits.Put(1, 3);  // I-picture
  bits.Put(0xFFFF, 16);
  bits.Put(0, 1);
  bits.StartCode(0xB5);
  bits.Put(8, 4);       // picture coding extension
  bits.Put(0xFFFF, 16); // no motion vectors
  bits.Put(0, 2);       // 8-bit DC
  bits.Put(3, 2);       // frame picture
  bits.Put(0, 1);       // top field first
  bits.Put(1, 1);       // frame DCT only
  bits.Put(0, 4);       // concealment, linear quantiser, intra table 0, zigzag
  bits.Put(0, 1);       // repeat first field
  bits.Put(1, 1);       // 4:2:0 chroma type
  bits.Put(1, 1);       // progressive frame
  bits.Put(0, 1);       // no composite display
}

}  // namespace

MpegEncoder::MpegEncoder(const MpegOptions& options) : options_(options) {
  options_.quantiser = std::clamp<uint32_t>(options_.quantiser, 1, 31);
}

void MpegEncoder::AddPicture(const uint8_t* rgb) {
  std::vector<uint8_t> out;
  BitWriter bits(out);
  if (pictures_.empty()) WriteSequenceHeaders(bits, options_);
  WritePictureHeaders(bits, static_cast<uint32_t>(pictures_.size()));
  const Planes p = ToPlanes(rgb, options_.width, options_.height);
  const int qscale = static_cast<int>(2 * options_.quantiser);
  const uint32_t cw = p.width / 2;
  for (uint32_t row = 0; row < p.height / 16; ++row) {
    bits.StartCode(static_cast<uint8_t>(row + 1));
    bits.Put(options_.quantiser, 5);
    bits.Put(0, 1);
    int dc[3] = {128, 128, 128};
    for (uint32_t col = 0; col < p.width / 16; ++col) {
      bits.Put(1, 1);  // address increment 1
      bits.Put(1, 1);  // intra
      const uint8_t* y = p.y.data() + row * 16 * p.width + col * 16;
      for (int b = 0; b < 4; ++b) EncodeBlock(bits, y + (b / 2) * 8 * p.width + (b % 2) * 8, p.width, false, dc[0], qscale);
      const size_t c = row * 8 * cw + col * 8;
      EncodeBlock(bits, p.cb.data() + c, cw, true, dc[1], qscale);
      EncodeBlock(bits, p.cr.data() + c, cw, true, dc[2], qscale);
    }
  }
  bits.Align();
  pictures_.push_back(std::move(out));
}

std::vector<uint8_t> MpegEncoder::Stream() const {
  std::vector<uint8_t> out;
  for (const auto& p : pictures_) out.insert(out.end(), p.begin(), p.end());
  out.insert(out.end(), {0, 0, 1, 0xB7});
  return out;
}

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) { out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

void PackHeader(std::vector<uint8_t>& out, uint64_t scr) {
  std::vector<uint8_t> body;
  BitWriter bits(body);
  bits.Put(1, 2);
  bits.Put(static_cast<uint32_t>(scr >> 30) & 7, 3);
  bits.Put(1, 1);
  bits.Put(static_cast<uint32_t>(scr >> 15) & 0x7FFF, 15);
  bits.Put(1, 1);
  bits.Put(static_cast<uint32_t>(scr) & 0x7FFF, 15);
  bits.Put(1, 1);
  bits.Put(0, 9);
  bits.Put(1, 1);
  bits.Put(25000, 22);  // mux rate, 50 byte/s units
  bits.Put(3, 2);
  bits.Put(31, 5);
  bits.Put(0, 3);  // no stuffing
  out.insert(out.end(), {0, 0, 1, 0xBA});
  out.insert(out.end(), body.begin(), body.end());
}

void SystemHeader(std::vector<uint8_t>& out) {
  out.insert(out.end(), {0, 0, 1, 0xBB});
  Put16(out, 12);
  std::vector<uint8_t> body;
  BitWriter bits(body);
  bits.Put(1, 1);
  bits.Put(25000, 22);
  bits.Put(1, 1);
  bits.Put(1, 6);  // one audio stream
  bits.Put(0, 4);
  bits.Put(1, 1);
  bits.Put(1, 5);  // one video stream
  bits.Put(0, 1);
  bits.Put(0x7F, 7);
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), {0xE0, 0xE0, 0xE8, 0xBD, 0xC0, 0x20});  // buffer bounds: 232 KiB video, 4 KiB audio
}

// Writes the bytes of one stream as packs: each pack one packet.
class Packer {
 public:
  explicit Packer(std::vector<uint8_t>& out) : out_(out) {}
  void Write(uint8_t streamId, int channel, const uint8_t* data, size_t size) {
    while (size > 0) {
      const size_t start = out_.size();
      PackHeader(out_, packs_ * 1200);
      if (packs_++ == 0) SystemHeader(out_);
      const size_t room = kMoviePackBytes - (out_.size() - start) - 9 - (channel >= 0 ? 1 : 0);
      const size_t n = std::min(size, room);
      out_.insert(out_.end(), {0, 0, 1, streamId});
      Put16(out_, static_cast<uint32_t>(3 + (channel >= 0 ? 1 : 0) + n));
      out_.insert(out_.end(), {0x80, 0x00, 0x00});
      if (channel >= 0) out_.push_back(static_cast<uint8_t>(channel));
      out_.insert(out_.end(), data, data + n);
      data += n;
      size -= n;
    }
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t packs_ = 0;
};

// The sound stream: header, then 512-byte blocks of each channel's samples
// in turn (left then right for stereo).
std::vector<uint8_t> SoundStream(const std::vector<int16_t>& samples, uint32_t channels) {
  const size_t frames = samples.size() / channels;
  const size_t perBlock = kMovieAudioInterleave / 2;
  const size_t blocks = (frames + perBlock - 1) / perBlock;
  std::vector<uint8_t> out;
  out.insert(out.end(), {'S', 'S', 'h', 'd'});
  PutLe32(out, 24);
  PutLe32(out, 1);  // 16-bit little-endian PCM
  PutLe32(out, kMovieSampleRate);
  PutLe32(out, channels);
  PutLe32(out, kMovieAudioInterleave);
  PutLe32(out, 0xFFFFFFFF);
  PutLe32(out, 0xFFFFFFFF);
  out.insert(out.end(), {'S', 'S', 'b', 'd'});
  PutLe32(out, static_cast<uint32_t>(blocks * channels * kMovieAudioInterleave));
  for (size_t b = 0; b < blocks; ++b)
    for (uint32_t side = 0; side < channels; ++side)
      for (size_t i = 0; i < perBlock; ++i) {
        const size_t f = b * perBlock + i;
        const int16_t v = f < frames ? samples[channels * f + side] : 0;
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
      }
  return out;
}

}  // namespace

std::vector<uint8_t> MuxMovie(const MpegEncoder& video, const std::vector<int16_t>& samples, uint8_t audioChannel,
                              uint32_t channels) {
  channels = channels == 1 ? 1 : 2;
  const std::vector<uint8_t> sound = samples.empty() ? std::vector<uint8_t>() : SoundStream(samples, channels);
  const auto& pictures = video.Pictures();
  std::vector<uint8_t> out;
  Packer packer(out);
  size_t soundSent = 0;
  for (size_t i = 0; i < pictures.size(); ++i) {
    std::vector<uint8_t> bytes = pictures[i];
    if (i + 1 == pictures.size()) bytes.insert(bytes.end(), {0, 0, 1, 0xB7});
    packer.Write(0xE0, -1, bytes.data(), bytes.size());
    // The sound up to the end of this picture (all of it after the last).
    const size_t due = i + 1 == pictures.size()
                           ? sound.size()
                           : std::min(sound.size(), kMovieAudioHeaderBytes + (i + 1) * sound.size() / pictures.size());
    if (due > soundSent) packer.Write(0xBD, audioChannel, sound.data() + soundSent, due - soundSent);
    soundSent = std::max(soundSent, due);
  }
  out.insert(out.end(), {0, 0, 1, 0xB9});
  return out;
}

std::vector<uint8_t> WriteSolidMovie(uint32_t width, uint32_t height, const std::vector<uint32_t>& colours,
                                     uint32_t toneHz, uint32_t channels) {
  channels = channels == 1 ? 1 : 2;
  MpegOptions options;
  options.width = width;
  options.height = height;
  MpegEncoder encoder(options);
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (uint32_t c : colours) {
    for (size_t i = 0; i < rgb.size(); i += 3) {
      rgb[i] = static_cast<uint8_t>(c >> 16), rgb[i + 1] = static_cast<uint8_t>(c >> 8), rgb[i + 2] = static_cast<uint8_t>(c);
    }
    encoder.AddPicture(rgb.data());
  }
  // 30000/1001 pictures a second.
  const size_t frames = colours.size() * kMovieSampleRate * 1001 / 30000;
  std::vector<int16_t> samples(channels * frames);
  for (size_t f = 0; f < frames && toneHz != 0; ++f) {
    const auto v = static_cast<int16_t>(std::lround(6000 * std::sin(2 * M_PI * toneHz * f / kMovieSampleRate)));
    for (uint32_t c = 0; c < channels; ++c) samples[channels * f + c] = v;
  }
  return MuxMovie(encoder, samples, 0, channels);
}

}  // namespace tools
