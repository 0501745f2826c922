// Host time of one console frame of the sample level, headless, as `make
// run` plays it: skirmish boots in this process from the sample disc with
// level=sample and the disc's recorded pad input, its sound goes to a WAV
// file, and the frame loop runs until the level has been on screen a while.
// Each iteration is then one pass of the game's frame loop (update, draw,
// the render device's wait for the VBlank that shows the frame, the GS
// drawing it, VU1, the sound mixer and the IOP all included). The counters
// give the VBlanks per pass and the host time per console frame (one
// VBlank); the last line compares the median run with the console's frame.
// The GS draws large primitives in bands on helper threads, as it does in
// the programs. A second benchmark plays on with the GS on the drawing
// thread alone and times its drawing: the GS's cost per drawn frame on one
// core. A third alternates short slices of frames with the helper threads
// and without them on the host as it is, comparing the CPU time this process
// takes per console frame and the wall time per console frame: paired slices
// hold up when other work on the host comes and goes, which separate runs do
// not. A fourth does the same on a loaded host: it starts one busy-loop
// process per CPU beside itself.
//
// A process boots the console once, so the level is started on first use
// and the runs (repetitions included) measure successive frames of it.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <x86intrin.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/GameApplication.h"
#include "console/core/Clock.h"
#include "console/core/Settings.h"
#include "console/gs/Draw.h"
#include "console/gs/Gs.h"
#include "console/sif/Sif.h"
#include "console/spu2/Spu2.h"
#include "foundation/CommandLine.h"
#include "platform/PS2System.h"
#include "skirmish/SkirmishRoot.h"
#include "support/EeRunner.h"
#include "support/StdoutTo.h"
#include "BenchMain.h"

namespace {

namespace fs = std::filesystem;

// The console's frame: one NTSC field.
constexpr double kConsoleFrameMs = 1000.0 * console::kFieldCyclesNum / console::kFieldCyclesDen / console::kEeClockHz;
// The level is on screen from about VBlank 100; measuring starts there.
constexpr uint64_t kOnScreenVBlank = 100;
// Frames per run: successive runs (repetitions) keep playing the level,
// which goes on unchanged long after the recorded input ends.
constexpr int kFramesPerRun = 300;

// The build folder: bin/ holds this program, disc/ and mc/ the sample disc
// and memory cards.
fs::path BuildDir() {
  std::array<char, 4096> self{};
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  return fs::path(std::string(self.data(), n > 0 ? static_cast<size_t>(n) : 0)).parent_path().parent_path();
}

// The running sample level: its host folder and the frame loop's state.
struct SampleLevel {
  fs::path host;
  GameApplication* app = nullptr;
  FrameStepper stepper;
  float dt = 0.0f;
  bool started = false;  // on screen, ready to measure
  std::string error;

  // One pass of the program's frame loop (GameApplication::FrameLoop).
  void Frame() {
    if (app->IsActive()) {
      app->Tick(dt);
      dt = stepper.Next();
      ++g_frameCounter;
    }
    if (PS2System* system = GetPS2System()) system->Update();
  }

  bool Running() const { return app->IsRunning() && app->GetPlayState() == kPlayStateMap; }
};

// On the EE: boots skirmish on the sample level and plays it until it is on
// screen. Sets level.error when that fails.
void Start(SampleLevel& level) {
  const char* const argv[] = {"cdrom0:\\SKIRMISH.ELF;1", "level=sample", "playbackfile=/proj/vx2/input.ctr"};
  constexpr int argc = static_cast<int>(std::size(argv));
  skirmish::Install();
  CreatePS2System();
  GetPS2System()->SelectBootSource(argc, argv);
  vrk::CommandLine::s_instance->SetProgramName(argv[0]);
  vrk::CommandLine::s_instance->Parse(argc - 1, argv + 1);
  sceSifInitRpc(0);
  level.app = static_cast<GameApplication*>(CreateGameApplication());
  if (level.app == nullptr) {
    level.error = "no game application";
    return;
  }
  const fs::path log = level.host / "startup.log";
  int initResult = 0;
  support::WithStdoutTo(log, [&] {
    initResult = level.app->Init();
    level.dt = level.stepper.Start();
    while (initResult == 1 && level.Running() && console::VBlankCount() < kOnScreenVBlank) level.Frame();
  });
  if (initResult != 1 || !level.Running())
    level.error = "the sample level did not start; see " + log.string();
  else
    level.started = true;
}

// The level, started on first use.
SampleLevel& Level() {
  static SampleLevel* level = [] {
    auto* l = new SampleLevel;  // kept to the end: the console's threads outlive main
    const fs::path disc = BuildDir() / "disc";
    if (!fs::is_directory(disc)) {
      l->error = "no sample disc at " + disc.string() + " (the build lays it out)";
      return l;
    }
    l->host = fs::temp_directory_path() / ("vx_bench_frame_" + std::to_string(getpid()));
    fs::remove_all(l->host);
    fs::create_directories(l->host / "proj" / "vx2");
    // The host folder goes at exit, unless it holds the log of a failed start
    // (the console may end the process from inside the start).
    static SampleLevel* atExit = l;
    std::atexit([] {
      if (atExit->started) fs::remove_all(atExit->host);
    });
    console::Settings s = console::GetSettings();
    s.discDir = disc.string();
    s.mcDir = (BuildDir() / "mc").string();
    s.hostDir = l->host.string();
    s.wavFile = (l->host / "skirmish.wav").string();
    console::SetSettings(s);
    console::test::RunOnEe([] {});  // boots the console
    // As the program's entry does once the console is up: the sound follows
    // the clock into the WAV file.
    if (!console::spu2::StartSoundOutput()) l->error = "no sound output";
    if (l->error.empty()) console::test::RunOnEe([l] { Start(*l); });
    return l;
  }();
  return *level;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Host milliseconds per console frame of each run.
std::vector<double>& RunResults() {
  static std::vector<double> results;
  return results;
}

// Host milliseconds per console frame of each run with the GS on one
// thread: wall time, and CPU time of all threads.
std::vector<double>& OneThreadResults() {
  static std::vector<double> results;
  return results;
}
std::vector<double>& OneThreadCpuResults() {
  static std::vector<double> results;
  return results;
}

// Host milliseconds of GS drawing per drawn frame of each one-core run.
std::vector<double>& GsResults() {
  static std::vector<double> results;
  return results;
}

// Plays frames as BM_SampleFrame does; `oneCore` draws every primitive on
// the drawing thread alone and times the GS's drawing.
void PlayFrames(benchmark::State& state, bool oneCore) {
  SampleLevel& level = Level();
  if (!level.error.empty()) {
    state.SkipWithError(level.error.c_str());
    return;
  }
  uint64_t vblanks = 0;
  double seconds = 0, cpuSeconds = 0;
  console::gs::SetDrawInBands(!oneCore);
  console::gs::SetDrawTiming(oneCore);
  const uint64_t ticks0 = console::gs::GetStats().drawTicks;
  // The GS counts time-stamp counter ticks: they are turned into time over
  // the whole run.
  const uint64_t tsc0 = __rdtsc();
  const auto wall0 = std::chrono::steady_clock::now();
  console::test::RunOnEe([&] {
    for (auto _ : state) {
      if (!level.Running()) {
        state.SkipWithError("the level stopped running");
        break;
      }
      const uint64_t before = console::VBlankCount();
      // The CPU clock (a system call) is read outside the wall-clock window.
      const double c0 = ProcessCpuSeconds();
      const auto t0 = std::chrono::steady_clock::now();
      level.Frame();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      cpuSeconds += ProcessCpuSeconds() - c0;
      vblanks += console::VBlankCount() - before;
    }
  });
  const double nsPerTick =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - wall0).count() /
      static_cast<double>(std::max<uint64_t>(__rdtsc() - tsc0, 1));
  const double drawNs = nsPerTick * static_cast<double>(console::gs::GetStats().drawTicks - ticks0);
  console::gs::SetDrawInBands(true);
  console::gs::SetDrawTiming(false);
  if (vblanks == 0) return;
  const double ms = 1000.0 * seconds / static_cast<double>(vblanks);
  if (oneCore) {
    // The game draws one frame a pass.
    const double gsMs = 1e-6 * drawNs / static_cast<double>(state.iterations());
    GsResults().push_back(gsMs);
    OneThreadResults().push_back(ms);
    OneThreadCpuResults().push_back(1000.0 * cpuSeconds / static_cast<double>(vblanks));
    state.counters["gs_ms_per_drawn_frame"] = gsMs;
  } else {
    RunResults().push_back(ms);
  }
  state.counters["vblanks_per_pass"] = static_cast<double>(vblanks) / static_cast<double>(state.iterations());
  state.counters["ms_per_console_frame"] = ms;
  state.counters["x_console"] = kConsoleFrameMs / ms;
  // Host CPU time of all threads per console frame: below the wall time
  // when console threads wait on the host for each other.
  state.counters["cpu_ms_per_console_frame"] = 1000.0 * cpuSeconds / static_cast<double>(vblanks);
}
void BM_SampleFrame(benchmark::State& state) { PlayFrames(state, false); }
BENCHMARK(BM_SampleFrame)->Iterations(kFramesPerRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frames with the GS on one core: its drawing time per drawn frame.
void BM_SampleFrameGsOneCore(benchmark::State& state) { PlayFrames(state, true); }
BENCHMARK(BM_SampleFrameGsOneCore)->Iterations(kFramesPerRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// The loaded host: one busy-loop process per CPU the host has, for as long
// as the object lives. They are shells spawned without copying this process
// (a fork would make this process's next writes copy its pages).
class BusyLoops {
 public:
  BusyLoops() {
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    char sh[] = "sh", dashC[] = "-c", loop[] = "while :; do :; done";
    char* const argv[] = {sh, dashC, loop, nullptr};
    for (long i = 0; i < cpus; ++i) {
      pid_t pid = 0;
      if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) == 0) pids_.push_back(pid);
    }
  }
  ~BusyLoops() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;
  size_t Count() const { return pids_.size(); }

 private:
  std::vector<pid_t> pids_;
};

// Helpers over one thread on the loaded host, per run: CPU and wall time per
// console frame.
struct LoadedRatios {
  double cpu, wall;
};
std::vector<LoadedRatios>& LoadedResults() {
  static std::vector<LoadedRatios> results;
  return results;
}

// Slices of kSlice frames alternate between the GS with helpers and
// without, so that a change of the host's load falls on both alike.
constexpr int kSlice = 20;
constexpr int kSlices = 16;  // of each kind, per run

// Plays alternating slices of frames; the ratios of the helpers' CPU and
// wall time per console frame over the one thread's.
void AlternateSlices(benchmark::State& state, SampleLevel& level, std::vector<LoadedRatios>& results) {
  // [0]: helpers, [1]: one thread.
  double wall[2] = {}, cpu[2] = {};
  uint64_t vblanks[2] = {};
  for (auto _ : state) {
    console::test::RunOnEe([&] {
      // A first pair of slices settles the host's load and is not counted.
      // The kinds go A B B A ..., so that a drift of the load falls on both.
      for (int slice = -2; slice < 2 * kSlices && level.Running(); ++slice) {
        const int kind = slice < 0 ? slice & 1 : (slice ^ (slice >> 1)) & 1;
        console::gs::SetDrawInBands(kind == 0);
        if (slice < 0) {
          for (int f = 0; f < kSlice && level.Running(); ++f) level.Frame();
          continue;
        }
        const uint64_t before = console::VBlankCount();
        const double c0 = ProcessCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < kSlice && level.Running(); ++f) level.Frame();
        wall[kind] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu[kind] += ProcessCpuSeconds() - c0;
        vblanks[kind] += console::VBlankCount() - before;
      }
      console::gs::SetDrawInBands(true);
    });
  }
  if (!level.Running()) state.SkipWithError("the level stopped running");
  if (vblanks[0] == 0 || vblanks[1] == 0) return;
  auto perFrame = [&](const double* t, int kind) { return 1000.0 * t[kind] / static_cast<double>(vblanks[kind]); };
  const LoadedRatios r{perFrame(cpu, 0) / perFrame(cpu, 1), perFrame(wall, 0) / perFrame(wall, 1)};
  results.push_back(r);
  state.counters["helpers_cpu_ms_per_console_frame"] = perFrame(cpu, 0);
  state.counters["one_thread_cpu_ms_per_console_frame"] = perFrame(cpu, 1);
  state.counters["helpers_ms_per_console_frame"] = perFrame(wall, 0);
  state.counters["one_thread_ms_per_console_frame"] = perFrame(wall, 1);
  state.counters["cpu_ratio"] = r.cpu;
  state.counters["wall_ratio"] = r.wall;
}

// The host as it is (quiet when nothing else runs): helpers over one thread
// in alternating slices, so that the ratio holds even when other work comes
// and goes during the run.
std::vector<LoadedRatios>& QuietResults() {
  static std::vector<LoadedRatios> results;
  return results;
}
void BM_SampleFrameAlternating(benchmark::State& state) {
  SampleLevel& level = Level();
  if (!level.error.empty()) {
    state.SkipWithError(level.error.c_str());
    return;
  }
  AlternateSlices(state, level, QuietResults());
}
BENCHMARK(BM_SampleFrameAlternating)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SampleFrameLoaded(benchmark::State& state) {
  SampleLevel& level = Level();
  if (!level.error.empty()) {
    state.SkipWithError(level.error.c_str());
    return;
  }
  BusyLoops busy;
  state.counters["busy_loops"] = static_cast<double>(busy.Count());
  AlternateSlices(state, level, LoadedResults());
}
BENCHMARK(BM_SampleFrameLoaded)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!RunBenchmarks(argc, argv)) return 1;
  auto median = [](std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
  };
  if (!GsResults().empty())
    std::printf("GS: %.2f ms to draw a frame of the sample level on one core (mark 1)\n", median(GsResults()));
  if (!LoadedResults().empty()) {
    std::vector<double> cpu, wall;
    for (const LoadedRatios& r : LoadedResults()) cpu.push_back(r.cpu), wall.push_back(r.wall);
    std::printf("loaded host, GS helpers over one thread: CPU per frame %.2f x (mark 1.2), wall per frame %.2f x (mark 1)\n",
                median(cpu), median(wall));
  }
  if (!RunResults().empty() && !OneThreadResults().empty()) {
    // The helpers pause on a busy host: the load tells whether this run was quiet.
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
      if (std::fscanf(f, "%lf", &load) != 1) load = -1;
      std::fclose(f);
    }
    std::printf("quiet host, GS helpers over one thread: wall per frame %.2f x (mark below 1; load average %.1f)\n",
                median(RunResults()) / median(OneThreadResults()), load);
  }
  if (!QuietResults().empty()) {
    std::vector<double> cpu, wall;
    for (const LoadedRatios& r : QuietResults()) cpu.push_back(r.cpu), wall.push_back(r.wall);
    std::printf("host as it is, GS helpers over one thread in alternating slices: wall per frame %.2f x (mark below 1), CPU per frame %.2f x\n",
                median(wall), median(cpu));
  }
  if (!OneThreadResults().empty())
    std::printf("sample frame with the GS on one thread: %.2f ms (%.2f ms CPU of all threads) on one core (mark 1)\n",
                median(OneThreadResults()), median(OneThreadCpuResults()));
  if (RunResults().empty()) return 0;
  const double frame = median(RunResults());
  std::printf("sample frame: %.2f ms = %.0f x faster than the console's %.2f ms (mark 20)\n", frame,
              kConsoleFrameMs / frame, kConsoleFrameMs);
  return 0;
}
