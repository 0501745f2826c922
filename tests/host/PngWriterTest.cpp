// The host back ends: PNG screenshots hold the picture exactly; a bad target
// or image is refused with a message; the null back ends show and write
// nothing and say so.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/host/null/NullDisplay.h"
#include "console/host/png/PngWriter.h"

namespace console::host {
namespace {

Image Gradient(int w, int h) {
  Image img;
  img.width = w, img.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.pixels.push_back(0xFF000000u | uint32_t(y * 16) << 8 | uint32_t(x * 4));
  return img;
}

TEST(PngWriter, FileHoldsThePicture) {
  Image img = Gradient(64, 8);
  auto path = std::filesystem::temp_directory_path() / ("png_writer_" + std::to_string(getpid()) + ".png");
  PngWriter writer;
  HostString error;
  ASSERT_TRUE(writer.Write(img, path.c_str(), &error)) << error;
  png_image in{};
  in.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&in, path.string().c_str()));
  in.format = PNG_FORMAT_RGBA;
  std::vector<uint32_t> back(static_cast<size_t>(in.width) * in.height);
  ASSERT_TRUE(png_image_finish_read(&in, nullptr, back.data(), 0, nullptr));
  std::filesystem::remove(path);
  EXPECT_EQ(static_cast<int>(in.width), img.width);
  EXPECT_EQ(static_cast<int>(in.height), img.height);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), img.pixels.begin(), img.pixels.end()));
}

TEST(PngWriter, RefusesBadTargetsAndImages) {
  PngWriter writer;
  HostString error;
  EXPECT_FALSE(writer.Write(Gradient(4, 4), "/nonexistent-dir/x.png", &error));
  EXPECT_FALSE(error.empty());
  Image torn = Gradient(4, 4);
  torn.pixels.pop_back();
  for (const Image& bad : {Image{}, torn}) {
    error.clear();
    auto path = std::filesystem::temp_directory_path() / ("png_bad_" + std::to_string(getpid()) + ".png");
    EXPECT_FALSE(writer.Write(bad, path.c_str(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST(NullBackends, WriteAndShowNothing) {
  HostString error;
  auto path = std::filesystem::temp_directory_path() / ("null_shot_" + std::to_string(getpid()) + ".png");
  EXPECT_FALSE(TheNullScreenshotWriter().Write(Gradient(4, 4), path.c_str(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(path));
  testing::internal::CaptureStderr();
  static bool closed = false;
  EXPECT_FALSE(TheNullWindow().Open("x", [] { closed = true; }, [] { closed = true; }));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no window"), std::string::npos);
  EXPECT_FALSE(TheNullWindow().IsOpen());
  EXPECT_FALSE(closed);
}

}  // namespace
}  // namespace console::host
