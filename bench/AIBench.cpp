// The AI's cost per creature per frame: campaign boots in this process on
// the sample map "crowd", where fifty soldiers stand behind the player, each
// with the player in its view (sensing, facing and aiming at it), none of
// them in the player's view, so that drawing them costs nothing; built as
// bench_ai_patrol (AI_BENCH_PATROL), on the map "patrols", where fifty
// soldiers walk their patrol routes (planning, following routes, pushing
// each other aside) out of the player's sight and view. A run
// keeps 1, 10 or 50 of them awake and plays short slices of frames,
// alternating with slices in which all fifty are suspended: the same world,
// the same frames, without the soldiers' work. The game thread's CPU time
// per frame of the two kinds of slices, their difference over the number
// awake, gives the cost of one soldier for one frame, set against the
// console's 16.7 ms frame. Paired slices hold when other work on the host
// comes and goes; the three counts show whether the cost grows linearly.
//
// A process boots the console once: the map is started on first use.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/GameApplication.h"
#include "campaign/CampaignRoot.h"
#include "console/core/Clock.h"
#include "console/core/Settings.h"
#include "console/sif/Sif.h"
#include "console/spu2/Spu2.h"
#include "foundation/CommandLine.h"
#include "platform/PS2System.h"
#include "sp/app/CampaignPlayStates.h"
#include "support/EeRunner.h"
#include "support/ProgramFiles.h"
#include "support/StdoutTo.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"
#include "BenchMain.h"

namespace {

namespace fs = std::filesystem;

constexpr double kConsoleFrameMs = 1000.0 * console::kFieldCyclesNum / console::kFieldCyclesDen / console::kEeClockHz;
// Frames the map may take to load.
constexpr int kLoadFrames = 600;
// Frames before measuring: every soldier has seen the player and aims.
constexpr int kSettleFrames = 240;
// Frames a slice; a run is kPairs pairs of slices.
constexpr int kSliceFrames = 30;
constexpr int kPairs = 40;
// Frames a change of who is awake takes to settle (the queued suspensions
// apply at the end of a creature pass), left out of the slices.
constexpr int kSwitchFrames = 2;
constexpr size_t kSoldiers = 50;
#ifdef AI_BENCH_PATROL
constexpr const char* kMap = "patrols";
constexpr const char* kWhat = "soldiers on patrol";
#else
constexpr const char* kMap = "crowd";
constexpr const char* kWhat = "soldiers aiming";
#endif
constexpr int kWarmUpRounds = 10;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Crowd {
  fs::path host;
  GameApplication* app = nullptr;
  FrameStepper stepper;
  float dt = 0.0f;
  std::vector<vrk::Creature*> soldiers;
  size_t awake = kSoldiers;
  bool started = false;
  std::string error;

  void Frame() {
    if (app->IsActive()) {
      app->Tick(dt);
      dt = stepper.Next();
      ++g_frameCounter;
    }
    if (PS2System* system = GetPS2System()) system->Update();
  }
  bool Running() const { return app->IsRunning() && app->GetPlayState() == sp::kStateFlowRunning; }

  // The first n soldiers awake, the others suspended.
  void Wake(size_t n) {
    for (size_t i = 0; i < soldiers.size(); ++i) {
      if (i < n && i >= awake) vrk::QueueCreatureResume(soldiers[i]);
      if (i >= n && i < awake) vrk::QueueCreatureSuspend(soldiers[i]);
    }
    awake = n;
    for (int i = 0; i < kSwitchFrames; ++i) Frame();
  }

  // The game thread's CPU milliseconds per frame over a slice.
  double Slice() {
    const double t0 = ThreadCpuSeconds();
    for (int i = 0; i < kSliceFrames; ++i) Frame();
    return 1000.0 * (ThreadCpuSeconds() - t0) / kSliceFrames;
  }
};

// On the EE: boots campaign on the map, finds its soldiers and plays until
// they have settled into what they do.
void Start(Crowd& crowd) {
  const char* const argv[] = {"cdrom0:\\CAMPAIGN.ELF;1", kMap};
  constexpr int argc = static_cast<int>(std::size(argv));
  campaign::Install();
  CreatePS2System();
  GetPS2System()->SelectBootSource(argc, argv);
  vrk::CommandLine::s_instance->SetProgramName(argv[0]);
  vrk::CommandLine::s_instance->Parse(argc - 1, argv + 1);
  sceSifInitRpc(0);
  crowd.app = static_cast<GameApplication*>(CreateGameApplication());
  if (crowd.app == nullptr) {
    crowd.error = "no game application";
    return;
  }
  const fs::path log = crowd.host / "startup.log";
  int initResult = 0;
  support::WithStdoutTo(log, [&] {
    initResult = crowd.app->Init();
    crowd.dt = crowd.stepper.Start();
    // The game flow loads the map over its first frames.
    for (int i = 0; initResult == 1 && !crowd.Running() && crowd.app->IsRunning() && i < kLoadFrames; ++i) crowd.Frame();
    for (int i = 0; initResult == 1 && crowd.Running() && i < kSettleFrames; ++i) crowd.Frame();
  });
  if (initResult != 1 || !crowd.Running()) {
    crowd.error = std::string("the map \"") + kMap + "\" did not start; see " + log.string();
    return;
  }
  std::map<std::string, vrk::Creature*> byName;  // in name order
  for (vrk::Creature* c : vrk::GetActiveCreatures()) {
    const std::string name = c->GetName().GetText() != nullptr ? c->GetName().GetText() : "";
    // The soldiers, not their patrol routes ("<soldier>_patrol").
    const bool route = name.size() > 7 && name.compare(name.size() - 7, 7, "_patrol") == 0;
    if (name.rfind(std::string(kMap) + "_", 0) == 0 && !route) byName[name] = c;
  }
  for (const auto& [name, c] : byName) crowd.soldiers.push_back(c);
  if (crowd.soldiers.size() != kSoldiers) {
    crowd.error = "the map has " + std::to_string(crowd.soldiers.size()) + " soldiers awake, not 50; see " + log.string();
    return;
  }
  // A few unmeasured rounds of waking and suspending them all first: the
  // first rounds run slower (caches, the allocator's first blocks).
  support::WithStdoutTo(crowd.host / "warmup.log", [&] {
    for (int i = 0; i < kWarmUpRounds; ++i) {
      crowd.Wake(0);
      crowd.Slice();
      crowd.Wake(kSoldiers);
      crowd.Slice();
    }
  });
  crowd.started = true;
}

Crowd& TheCrowd() {
  static Crowd* crowd = [] {
    auto* c = new Crowd;  // kept to the end: the console's threads outlive main
    const fs::path disc = support::BuiltDisc();
    if (!fs::is_directory(disc)) {
      c->error = "no sample disc at " + disc.string() + " (the build lays it out)";
      return c;
    }
    c->host = fs::temp_directory_path() / ("vx_bench_ai_" + std::to_string(getpid()));
    fs::remove_all(c->host);
    fs::create_directories(c->host / "proj" / "vx2");
    static Crowd* atExit = c;
    std::atexit([] {
      if (atExit->started) fs::remove_all(atExit->host);
    });
    console::Settings s = console::GetSettings();
    s.discDir = disc.string();
    s.mcDir = (support::BinDir().parent_path() / "mc").string();
    s.hostDir = c->host.string();
    s.wavFile = (c->host / "campaign.wav").string();
    console::SetSettings(s);
    console::test::RunOnEe([] {});
    if (!console::spu2::StartSoundOutput()) c->error = "no sound output";
    if (c->error.empty()) console::test::RunOnEe([c] { Start(*c); });
    return c;
  }();
  return *crowd;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// Microseconds per soldier per frame, by the number awake.
std::map<int, double>& PerCreature() {
  static std::map<int, double> results;
  return results;
}

void BM_AISoldiers(benchmark::State& state) {
  Crowd& crowd = TheCrowd();
  if (!crowd.error.empty()) {
    state.SkipWithError(crowd.error.c_str());
    return;
  }
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<double> awake, asleep, perCreature;
  console::test::RunOnEe([&] {
    support::WithStdoutTo(crowd.host / "run.log", [&] {
      for (auto _ : state) {
        for (int p = 0; p < kPairs && crowd.Running(); ++p) {
          crowd.Wake(n);
          const double a = crowd.Slice();
          crowd.Wake(0);
          const double b = crowd.Slice();
          awake.push_back(a);
          asleep.push_back(b);
          perCreature.push_back(1000.0 * (a - b) / static_cast<double>(n));
        }
      }
    });
  });
  if (!crowd.Running()) {
    state.SkipWithError("the map stopped running");
    return;
  }
  const double us = Median(perCreature);
  PerCreature()[static_cast<int>(n)] = us;
  state.counters["us_per_soldier_frame"] = us;
  state.counters["ms_frame_awake"] = Median(awake);
  state.counters["ms_frame_reference"] = Median(asleep);
  // The share of the console's frame that this many soldiers take.
  state.counters["pct_of_16_7ms"] = 100.0 * us * static_cast<double>(n) / 1000.0 / kConsoleFrameMs;
}
BENCHMARK(BM_AISoldiers)->Arg(1)->Arg(10)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!RunBenchmarks(argc, argv)) return 1;
  const auto& r = PerCreature();
  if (r.empty()) return 0;
  std::printf("AI (%s), host time per soldier per frame (against the same frames with the soldiers suspended):",
              kWhat);
  for (const auto& [n, us] : r) std::printf(" %d: %.1f us", n, us);
  std::printf("\n");
  if (r.count(50) != 0)
    std::printf("AI: 50 %s take %.2f ms of the console's %.2f ms frame on this host (%.1f %%)\n", kWhat,
                r.at(50) * 50.0 / 1000.0, kConsoleFrameMs, 100.0 * r.at(50) * 50.0 / 1000.0 / kConsoleFrameMs);
  return 0;
}
