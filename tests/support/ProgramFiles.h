#pragma once
// What tests that run the built programs share: running them, where the
// build put them and their disc, and the screenshots they write read back as RGBA pixels.
// Users link libpng.

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace support {

// The folder of the running test executable (bin/ of the build).
inline std::filesystem::path BinDir() {
  std::array<char, 4096> self{};
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  return std::filesystem::path(std::string(self.data(), n > 0 ? static_cast<size_t>(n) : 0)).parent_path();
}

// A shell command's standard output (with its errors where the command
// sends them there) and its exit status: -1 when it could not start or did
// not end by exiting.
struct CommandRun {
  std::string output;
  int status = -1;
};

// Fills run (or the CommandRun part of a larger record).
inline void RunCommand(const std::string& command, CommandRun& run) {
  run = CommandRun();
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return;
  std::array<char, 4096> buf{};
  for (size_t got; (got = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;) run.output.append(buf.data(), got);
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

inline CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  RunCommand(command, run);
  return run;
}

// The disc folder the build lays out beside bin/.
inline std::filesystem::path BuiltDisc() { return BinDir().parent_path() / "disc"; }
// The quick disc beside it: the sample disc but for its campaign, whose maps
// hand on by themselves a few seconds in (the sample's last until the
// player reaches their exits) and whose game flow "game" has no title (the
// loader's), with "title" the same missions behind the title: the data of
// the runs that play a game flow through.
inline std::filesystem::path QuickDisc() { return BinDir().parent_path() / "quickdisc"; }

// A picture as RGBA pixels, rows top to bottom; empty when unreadable.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* At(uint32_t x, uint32_t y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  // The colour (not the alpha) at x, y equals the other picture's there.
  bool Same(const Picture& other, uint32_t x, uint32_t y) const {
    return std::equal(At(x, y), At(x, y) + 3, other.At(x, y));
  }
};

inline Picture ReadPicture(const std::filesystem::path& path) {
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.string().c_str())) return picture;
  image.format = PNG_FORMAT_RGBA;
  picture.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) return Picture();
  picture.width = image.width;
  picture.height = image.height;
  return picture;
}

// A --frame-crc log ("VBLANK CRC" lines) as VBlank -> CRC-32; false at
// the first line that is not one, or for an empty log.
inline bool ReadCrcLog(const std::filesystem::path& path, std::map<int, uint32_t>& out) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    int vblank = 0;
    std::string crc;
    if (!(words >> vblank >> crc) || crc.size() != 8) return false;
    out[vblank] = static_cast<uint32_t>(std::stoul(crc, nullptr, 16));
  }
  return !out.empty();
}

}  // namespace support
