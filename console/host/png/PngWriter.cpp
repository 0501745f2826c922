#include "console/host/png/PngWriter.h"

#include <png.h>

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
  if (!png_image_write_to_file(&png, path, 0, image.pixels.data(), image.width * 4, nullptr)) {
    if (error) *error = png.message[0] ? png.message : "cannot write the file";
    return false;
  }
  return true;
}

}  // namespace console::host
