// Writer for the class data of lens-flare creature classes: the tune
// record of a "lightlensflare" class (the flare record) or of a
// "sunlensflare" class (the flare record, then the glare). Texture paths
// follow the record's words; the loader points their words at them.
#pragma once
#include <string>

#include "tools/TuneDataWriter.h"

namespace tools {

struct LensFlareDesc {
  float fadeOutTime = 0.5f;  // seconds
  float fadeInTime = 0.5f;   // seconds
  float red = 1.0f, green = 1.0f, blue = 1.0f;  // 0 to 1
  std::string texture;
  int32_t blend = 1;  // 1: additive
  float width = 1.0f, height = 1.0f;
  float recheckInterval = 0.5f;  // seconds
  int32_t sky = 0;
};

struct SunLensFlareDesc {
  LensFlareDesc flare;
  std::string glareTexture;  // empty: none
  float glareRed = 1.0f, glareGreen = 1.0f, glareBlue = 1.0f;
  float glareScale = 1.0f;
  float glareThreshold = 0.9f;
};

TuneRecord LensFlareRecord(const LensFlareDesc& desc);
TuneRecord SunLensFlareRecord(const SunLensFlareDesc& desc);

}  // namespace tools
