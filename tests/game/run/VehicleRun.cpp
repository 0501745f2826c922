// vehicle_run: skirmish plays the sample level twice with a pad script that
// boards the car, drives it, fires its gun until it overheats, launches,
// sounds the horn and leaves. Each run must log those steps in that order
// and the two runs must log the same frame checksums; the car must be left
// on its wheels on the yard floor, neither sunk through it nor up on the
// buggy it drives into. The log and the verdict go to standard output; the
// status is 0 when all hold.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/ProgramFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr int kVBlanks = 800;
// What the log must show, in order.
constexpr const char* kSteps[] = {
    "vehicle yard_car_1: hero enters seat 0",
    "player hero: Idle -> Vehicle",
    "vehicle yard_car_1: gun overheats",
    "vehicle yard_car_1: launches",
    "vehicle yard_car_1: sounds the horn",
    "vehicle yard_car_1: the occupant leaves seat 0",
    "player hero: Vehicle -> ",
};

struct Run {
  std::string log;
  std::string crc;
  int status = -1;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Run Play(const fs::path& pad, int index) {
  Run run;
  const fs::path host = fs::temp_directory_path() / ("vx_vehicle_run_" + std::to_string(getpid()) + "_" + std::to_string(index));
  fs::remove_all(host);
  fs::create_directories(host / "proj" / "vx2");  // where the game writes its log
  const fs::path crc = host / "frames.crc";
  const std::string command = "timeout 120 '" + (support::BinDir() / "skirmish").string() + "' --disc '" +
                              support::BuiltDisc().string() + "' --host '" + host.string() + "' --vblanks " +
                              std::to_string(kVBlanks) + " --pad-script '" + pad.string() + "' --frame-crc '" +
                              crc.string() + "' level=sample 2>&1";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buf{};
    for (size_t got; (got = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;) run.log.append(buf.data(), got);
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  run.crc = ReadFile(crc);
  fs::remove_all(host);
  return run;
}

// The first step missing from the log (in order), or null.
const char* MissingStep(const std::string& log) {
  size_t at = 0;
  for (const char* step : kSteps) {
    at = log.find(step, at);
    if (at == std::string::npos) return step;
  }
  return nullptr;
}

// The car's height when the occupant leaves (from the leave line), or a
// value far below the yard when the line is missing.
constexpr const char* kLeaveLine = "vehicle yard_car_1: the occupant leaves seat 0 at ";
// The yard floor is at height 0; a car under it has sunk through. On its
// wheels the car rides at 2.5; one higher has climbed the buggy it drives
// into, or lies tipped over.
constexpr float kLowestCar = -1.0f;
constexpr float kHighestCar = 3.0f;

float LeaveHeight(const std::string& log) {
  const size_t at = log.find(kLeaveLine);
  float x = 0.0f, y = 0.0f, z = -1e9f;
  if (at != std::string::npos) std::sscanf(log.c_str() + at + std::strlen(kLeaveLine), "%f %f %f", &x, &y, &z);
  return z;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vehicle_run PAD_SCRIPT\n");
    return 2;
  }
  const fs::path pad = fs::absolute(argv[1]);
  const Run first = Play(pad, 1);
  const Run second = Play(pad, 2);
  std::fputs(first.log.c_str(), stdout);
  bool ok = true;
  for (const Run* run : {&first, &second}) {
    if (run->status != 0) {
      std::printf("vehicle_run: skirmish ended with status %d\n", run->status);
      ok = false;
    }
    if (const char* step = MissingStep(run->log)) {
      std::printf("vehicle_run: the log lacks \"%s\" (in order)\n", step);
      ok = false;
    }
    if (const float z = LeaveHeight(run->log); !(z >= kLowestCar)) {
      std::printf("vehicle_run: the car is left at height %.1f, under the yard floor\n", z);
      ok = false;
    } else if (!(z <= kHighestCar)) {
      std::printf("vehicle_run: the car is left at height %.1f, off its wheels\n", z);
      ok = false;
    }
  }
  if (first.crc.empty() || first.crc != second.crc) {
    std::printf("vehicle_run: the two runs' frame checksums differ (%zu and %zu bytes)\n", first.crc.size(),
                second.crc.size());
    ok = false;
  }
  std::printf("vehicle_run: %s\n", ok ? "passed" : "FAILED");
  return ok ? 0 : 1;
}
