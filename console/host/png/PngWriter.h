// Screenshots as PNG files (libpng).
#pragma once
#include "console/host/Display.h"

namespace console::host {

class PngWriter final : public ScreenshotWriter {
 public:
  bool Write(const Image& image, const char* path, HostString* error) override;
};

}  // namespace console::host
