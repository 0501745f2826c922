#include "console/host/png/PngWriter.h"

#include <png.h>

#include <cstdio>

namespace console::host {

bool PngWriter::Write(const Image& image, const char* path, HostString* error) {
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != static_cast<size_t>(image.width) * image.height) {
    if (error) *error = "empty or malformed image";
    return false;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  // Written beside and renamed into place: whoever watches the folder
  // (a test reading the newest picture) never opens half a picture.
  const HostString part = HostString(path) + ".part";
  if (!png_image_write_to_file(&png, part.c_str(), 0, image.pixels.data(), image.width * 4, nullptr)) {
    if (error) *error = png.message[0] ? png.message : "cannot write the file";
    std::remove(part.c_str());
    return false;
  }
  if (std::rename(part.c_str(), path) != 0) {
    if (error) *error = "cannot rename the written picture into place";
    std::remove(part.c_str());
    return false;
  }
  return true;
}

}  // namespace console::host
