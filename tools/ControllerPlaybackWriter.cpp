#include "tools/ControllerPlaybackWriter.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace tools {
namespace {

constexpr const char* kButtonNames[16] = {"up",     "down", "left", "right", "triangle", "cross", "circle", "square",
                                          "l1",     "l2",   "r1",   "r2",    "start",    "select", "l3",    "r3"};

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
}

void PutFloat(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  Put32(out, bits);
}

bool ParseFloat(const std::string& word, float& out) {
  char* end = nullptr;
  out = std::strtof(word.c_str(), &end);
  return !word.empty() && *end == '\0';
}

}  // namespace

int ControllerButtonNumber(const std::string& name) {
  for (int i = 0; i < 16; ++i)
    if (name == kButtonNames[i]) return i;
  return -1;
}

std::vector<uint8_t> WriteControllerPlayback(const std::vector<ControllerFrame>& frames) {
  std::vector<uint8_t> out;
  out.reserve(frames.size() * kControllerRecordSize);
  for (const ControllerFrame& f : frames) {
    for (float a : f.axes) PutFloat(out, a);
    for (float p : f.pressures) PutFloat(out, p);
    Put32(out, f.mask);
  }
  return out;
}

bool ParseControllerPlaybackText(const std::string& text, std::vector<ControllerFrame>& frames,
                                 std::string* error) {
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    auto fail = [&](const std::string& what) {
      if (error) *error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    if (w.size() != 6) return fail("a line is COUNT BUTTONS AXIS0 AXIS1 AXIS2 AXIS3");
    char* end = nullptr;
    const long count = std::strtol(w[0].c_str(), &end, 10);
    if (*end != '\0' || count < 1 || count > 1000000) return fail("COUNT is 1 ... 1000000");
    ControllerFrame frame;
    if (w[1] != "-") {
      std::istringstream names(w[1]);
      for (std::string name; std::getline(names, name, '+');) {
        const int b = ControllerButtonNumber(name);
        if (b < 0) return fail("unknown button \"" + name + "\"");
        frame.mask |= 1u << b;
        frame.pressures[b] = 1.0f;
      }
    }
    for (int a = 0; a < 4; ++a) {
      if (!ParseFloat(w[2 + a], frame.axes[a]) || frame.axes[a] < -1.0f || frame.axes[a] > 1.0f)
        return fail("axes are numbers -1 ... 1");
    }
    frames.insert(frames.end(), static_cast<size_t>(count), frame);
  }
  return true;
}

}  // namespace tools
