// What the headless UI run programs share: the draw buffer's 512 x 448
// picture as a checksum or a PNG.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/gs/Gs.h"
#include "console/host/png/PngWriter.h"
#include "render/device/RenderDevice.h"

namespace uirun {

constexpr int kWidth = 512, kHeight = 448;

inline uint32_t Pixel(int x, int y) {
  return console::gs::ReadPixel((PS2RenderDevice::kDrawBuffer >> 11) * 32, 8, console::gs::PSMCT32, x, y) & 0xFFFFFF;
}

// FNV-1a over the draw buffer's pixels.
inline uint32_t PictureChecksum() {
  uint32_t hash = 2166136261u;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int b = 0; b < 3; ++b) hash = (hash ^ ((Pixel(x, y) >> (8 * b)) & 0xFF)) * 16777619u;
  return hash;
}

// The draw buffer as PNG at path; on failure prints why under program.
inline bool WritePicture(const char* path, const char* program) {
  console::host::Image image;
  image.width = kWidth;
  image.height = kHeight;
  image.pixels.resize(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) image.pixels[static_cast<size_t>(y) * kWidth + x] = Pixel(x, y) | 0xFF000000u;
  console::HostString error;
  if (console::host::PngWriter().Write(image, path, &error)) return true;
  std::fprintf(stderr, "%s: %s\n", program, error.c_str());
  return false;
}

}  // namespace uirun
