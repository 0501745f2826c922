// Cinematics and their tracks: reading the stored form (and refusing bad
// data), key segments and curves, which lists a window of the timeline runs
// and in what order, and the keys an interactive section inserts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

#include "CinematicFixture.h"
#include "anim/AnimController.h"
#include "cinematics/CommandTrack.h"
#include "support/EeRunner.h"

namespace {

using console::test::RunOnEe;
using namespace cinetest;
using tools::CinematicTrackSource;

// An event whose list records its time by selecting a camera named after it.
tools::CinematicEventSource Marker(float time, const std::string& name) { return {time, {"cameraselect " + name}}; }

// Runs the windows of a track in turn; per window, the camera its lists
// selected last (empty when none ran).
std::vector<std::string> RunWindows(vrk::CinematicTrack& track, const std::vector<float>& bounds) {
  std::vector<std::string> seen;
  vrk::Symbol camera;
  vrk::CinematicCommandArgs args;
  args.selectedCamera = &camera;
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    camera = vrk::Symbol();
    track.Update(args, bounds[i], bounds[i + 1]);
    seen.push_back(camera.GetText());
  }
  return seen;
}

tools::CinematicSource Sample() {
  tools::CinematicSource s;
  s.looping = 1;
  s.skippable = 0;
  s.presentationStyle = 2;
  s.duration = 4.0f;
  CinematicTrackSource director;
  director.kind = CinematicTrackSource::kDirector;
  director.events = {Marker(0.0f, "start"), Marker(1.0f, "one")};
  CinematicTrackSource fov;
  fov.kind = CinematicTrackSource::kFov;
  fov.keys = {{60.0f, 0.0f, 0.0f}, {40.0f, 0.0f, 2.0f}};
  CinematicTrackSource command;
  command.kind = CinematicTrackSource::kCommand;
  command.events = {{0.5f, {"timescale 0.5 0", "doorchange gate 1"}}};
  CinematicTrackSource actor;
  actor.kind = CinematicTrackSource::kActor;
  actor.name = "hero";
  actor.path = {{{0, 0, 0}, {0, 0, 0}, 0.0f, {"floor 1"}}, {{4, 0, 0}, {4, 0, 0}, 2.0f, {}}};
  actor.keys = {{0.1f, 0.0f, 0.0f}};
  actor.scale = {{{1, 1, 1}, {1, 1, 1}, 0.0f, {}}};
  actor.events = {{1.0f, {"hide 1"}}};
  actor.target = "villain";
  actor.extra[2] = 0.5f;
  actor.creatureClass = "soldier";
  actor.doubleName = "hero_world";
  actor.doubleFlag = 1;
  actor.value = 3.0f;
  s.tracks = {director, fov, command, actor, actor};
  s.tracks.back().name = "hero";
  return s;
}

TEST(Cinematic, ReadsEveryTrackKind) {
  RunOnEe([] {
    bool ok = false;
    auto cinematic = ReadCompiled(Sample(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(cinematic->looping, 1);
    EXPECT_EQ(cinematic->skippable, 0);
    EXPECT_EQ(cinematic->presentationStyle, 2);
    EXPECT_EQ(cinematic->duration, 4.0f);
    ASSERT_EQ(cinematic->GetTrackCount(), 5);
    EXPECT_NE(cinematic->GetTrack(0)->AsDirectorTrack(), nullptr);
    EXPECT_EQ(cinematic->GetTrack(1)->AsFovTrack()->GetKeys().GetCount(), 2);
    EXPECT_EQ(cinematic->GetCommandTrack(), cinematic->GetTrack(2));
    EXPECT_EQ(cinematic->FindTrackIndex(vrk::Symbol("Director")), 0);
    EXPECT_EQ(cinematic->FindTrackIndex(vrk::Symbol("FOV")), 1);
    EXPECT_EQ(cinematic->FindTrackIndex(vrk::Symbol("Command")), 2);
    // Two tracks of one name: the first.
    EXPECT_EQ(cinematic->FindTrackIndex(vrk::Symbol("hero")), 3);
    EXPECT_EQ(cinematic->FindTrackIndex(vrk::Symbol()), -1);
    vrk::CinematicActorTrack* hero = cinematic->FindActorTrack(vrk::Symbol("hero"));
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->GetPathKeys().GetCount(), 2);
    EXPECT_EQ(hero->GetPathKeys().Data()[0].commands.GetCount(), 1);
    EXPECT_EQ(hero->GetRollKeys().GetCount(), 1);
    EXPECT_EQ(hero->GetScaleKeys().GetCount(), 1);
    EXPECT_EQ(hero->GetEvents().GetCount(), 1);
    EXPECT_STREQ(hero->GetTargetName().GetText(), "villain");
    EXPECT_STREQ(hero->GetCreatureClass().GetText(), "soldier");
    EXPECT_EQ(hero->GetValue(), 3.0f);
    EXPECT_EQ(cinematic->FindActorTrack(vrk::Symbol("FOV")), nullptr);
  });
}

// Each bad cinematic is refused with a report; nothing outside the data is read.
TEST(Cinematic, BadDataIsReported) {
  RunOnEe([] {
    struct Case {
      const char* what;
      std::vector<uint8_t> bytes;
      const char* report;
    };
    tools::CinematicCompiler compiler;
    std::vector<uint8_t> good;
    ASSERT_TRUE(compiler.Compile(Sample(), good));
    auto header = [](uint16_t tracks, const std::vector<uint8_t>& body) {
      tools::ResourceWriter w;
      w.WriteU8(0);
      w.WriteU8(1);
      w.WriteU8(0);
      w.WriteFloat(1.0f);
      w.WriteU16(tracks);
      w.WriteBytes(body.data(), body.size());
      return w.Take();
    };
    // Events out of order: the compiler writes none, so the bytes are laid
    // out by hand (one command track, two events with empty lists).
    tools::ResourceWriter events(10);  // after the 10 bytes of the header
    events.WriteU16(2);
    events.WriteU16(2);
    for (float t : {2.0f, 1.0f}) {
      events.WriteFloat(t);
      events.WriteU32(0);
    }
    const std::vector<uint8_t> unorderedBytes = header(1, events.Data());
    const std::vector<Case> cases = {
        {"track count beyond the data", header(500, {0, 0, 0, 0}), "500 tracks claimed"},
        {"event count beyond the data", header(1, {2, 0, 0x10, 0}), "16 events claimed"},
        {"header cut short", {0, 1}, "header is cut short"},
        {"events out of order", unorderedBytes, "event times out of order"},
    };
    for (const Case& c : cases) {
      Input in(c.bytes);
      vrk::Cinematic cinematic(vrk::Symbol("bad"));
      testing::internal::CaptureStderr();
      EXPECT_FALSE(vrk::ReadCinematic(in.stream, cinematic)) << c.what;
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find(c.report), std::string::npos) << c.what << ": " << err;
      ExpectOneReportPerLine(err, c.what);
    }
    // Every cut of a good cinematic.
    for (size_t n = 0; n < good.size(); ++n) {
      Input in(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)), compiler.Symbols());
      vrk::Cinematic cinematic(vrk::Symbol("cut"));
      testing::internal::CaptureStderr();
      EXPECT_FALSE(vrk::ReadCinematic(in.stream, cinematic)) << "cut at " << n;
      testing::internal::GetCapturedStderr();
    }
  });
}

// A track of a kind the reader does not know has no body: it is skipped and
// the tracks after it are read.
TEST(Cinematic, UnknownTrackKindsAreSkipped) {
  RunOnEe([] {
    tools::CinematicSource s = Sample();
    CinematicTrackSource unknown;
    unknown.kind = 9;
    s.tracks.insert(s.tracks.begin() + 2, unknown);
    s.tracks.push_back(unknown);
    bool ok = false;
    auto cinematic = ReadCompiled(s, &ok);  // also: every byte is read
    ASSERT_TRUE(ok);
    ASSERT_EQ(cinematic->GetTrackCount(), 5);
    EXPECT_NE(cinematic->GetTrack(1)->AsFovTrack(), nullptr);
    EXPECT_EQ(cinematic->GetCommandTrack(), cinematic->GetTrack(2));
    EXPECT_EQ(cinematic->FindTrackIndex(vrk::Symbol("hero")), 3);
    EXPECT_EQ(cinematic->GetTrack(4)->AsActorTrack()->GetPathKeys().GetCount(), 2);
  });
}

// What the compiler writes, the reader takes: what the reader would refuse,
// the compiler refuses too.
TEST(CinematicCompiler, WritesNothingTheReaderRefuses) {
  RunOnEe([] {
    const std::string longName(1024, 'n');
    struct Case {
      const char* what;
      std::function<void(tools::CinematicSource&)> change;
      const char* error;
    };
    const std::vector<Case> cases = {
        {"actor sound slot", [](auto& s) { s.tracks[3].events[0].commands = {"soundonce steps -11 1"}; }, "not a slot"},
        {"effect slot", [](auto& s) { s.tracks[3].events[0].commands = {"effectonce fx 4 0 0"}; }, "not a slot"},
        {"command slot", [](auto& s) { s.tracks[2].events[0].commands = {"fsfxramp -1 1 1"}; }, "not a slot"},
        {"bone node", [](auto& s) { s.tracks[3].events[0].commands = {"attachtobone hero 0 -2"}; }, "not a node"},
        {"long name", [&](auto& s) { s.tracks[3].events[0].commands = {"rumble " + longName}; }, "longer than"},
        {"long actor name", [&](auto& s) { s.tracks[3].name = longName; }, "not a name"},
        {"keys out of order", [](auto& s) { std::swap(s.tracks[3].path[0], s.tracks[3].path[1]); }, "out of order"},
        {"scalar keys out of order", [](auto& s) { s.tracks[1].keys[0].time = 3.0f; }, "out of order"},
        {"too many events", [](auto& s) { s.tracks[0].events.resize(65536); }, "more than 65535"},
    };
    for (const Case& c : cases) {
      tools::CinematicSource s = Sample();
      c.change(s);
      tools::CinematicCompiler compiler;
      std::vector<uint8_t> bytes;
      EXPECT_FALSE(compiler.Compile(s, bytes)) << c.what;
      EXPECT_NE(compiler.Error().find(c.error), std::string::npos) << c.what << ": " << compiler.Error();
    }
    // The edges that are allowed read back.
    tools::CinematicSource s = Sample();
    s.tracks[3].events[0].commands = {"soundonce steps 3 1", "effectonce fx 0 0 0", "attachtobone hero -1 65535"};
    bool ok = false;
    ReadCompiled(s, &ok);
    EXPECT_TRUE(ok);
  });
}

TEST(CinematicKey, FindSegment) {
  const vrk::CinematicScalarKey keys[4] = {{0, 0, 0.0f}, {0, 0, 1.0f}, {0, 0, 2.0f}, {0, 0, 3.0f}};
  struct Case {
    int32_t count;
    float x;
    int32_t segment;
  };
  const Case cases[] = {{0, 5.0f, 0}, {1, 5.0f, 0}, {2, 5.0f, 0}, {4, 0.5f, 0}, {4, 2.5f, 2},
                        {4, 10.0f, 2}, {4, -1.0f, 0}, {4, 1.0f, 1}, {3, 1.5f, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(vrk::CinematicKey::FindSegment(keys, c.count, c.x), c.segment) << c.count << " keys, x " << c.x;
  }
}

TEST(CinematicKey, CurvesEaseBetweenKeysWithZeroTangents) {
  vrk::CinematicPathKey a;
  vrk::CinematicPathKey b;
  a.position = a.handle = vrk::Vector3(0.0f, 0.0f, 0.0f);
  b.position = b.handle = vrk::Vector3(4.0f, 2.0f, 0.0f);
  a.time = 1.0f;
  b.time = 3.0f;
  vrk::Vector3 p;
  vrk::Vector3 d;
  vrk::CinematicKey::Interpolate(a, b, 1.0f, p, d);
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(d.x, 0.0f);
  vrk::CinematicKey::Interpolate(a, b, 2.0f, p, d);
  EXPECT_FLOAT_EQ(p.x, 2.0f);
  EXPECT_FLOAT_EQ(p.y, 1.0f);
  EXPECT_FLOAT_EQ(d.x, 3.0f);  // 1.5 times the straight line's speed in the middle
  vrk::CinematicKey::Interpolate(a, b, 3.0f, p, d);
  EXPECT_FLOAT_EQ(p.x, 4.0f);
  EXPECT_NEAR(d.x, 0.0f, 1e-6f);
  // A quarter of the way: smoothstep 3s^2 - 2s^3 at s = 0.25.
  vrk::CinematicKey::Interpolate(a, b, 1.5f, p, d);
  EXPECT_FLOAT_EQ(p.x, 4.0f * 0.15625f);

  // Keys at one time: the first key and no motion.
  b.time = a.time;
  vrk::CinematicKey::Interpolate(a, b, 7.0f, p, d);
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(d.x, 0.0f);

  // Scalars use the stored slopes as tangents scaled by the segment's
  // length (not a third of it): control values 0, 2, 0, 2 here.
  const vrk::CinematicScalarKey s0{0.0f, 1.0f, 0.0f};
  const vrk::CinematicScalarKey s1{2.0f, 1.0f, 2.0f};
  float value = 0.0f;
  float slope = 0.0f;
  vrk::CinematicKey::Hermite(s0, s1, 0.0f, value, slope);
  EXPECT_FLOAT_EQ(slope, 3.0f);
  vrk::CinematicKey::Hermite(s0, s1, 0.5f, value, slope);
  EXPECT_FLOAT_EQ(value, 0.875f);
  EXPECT_FLOAT_EQ(slope, 0.75f);
  vrk::CinematicKey::Hermite(s0, s1, 2.0f, value, slope);
  EXPECT_FLOAT_EQ(value, 2.0f);
}

TEST(CinematicTrack, AListOnAWindowBoundaryRunsOnce) {
  RunOnEe([] {
    vrk::CinematicDirectorTrack track;
    tools::CinematicCompiler compiler;
    for (const auto& [time, name] : std::vector<std::pair<float, std::string>>{{0.0f, "zero"}, {0.5f, "half"},
                                                                               {1.0f, "one"}}) {
      vrk::CinematicEvent event;
      event.time = time;
      ASSERT_TRUE(ReadList(CompileList({"cameraselect " + name}, compiler), {}, event.commands));
      track.GetEvents().Add(std::move(event));
    }
    EXPECT_EQ(RunWindows(track, {0.0f, 0.5f, 1.0f, 1.5f}), (std::vector<std::string>{"half", "one", ""}));
    // The list at 0 runs in the first window only; its camera is replaced
    // by the later list of the same window, so check it alone.
    vrk::Symbol camera;
    vrk::CinematicCommandArgs args;
    args.selectedCamera = &camera;
    track.Update(args, 0.0f, 0.25f);
    EXPECT_STREQ(camera.GetText(), "zero");
    camera = vrk::Symbol();
    track.Update(args, 0.25f, 0.5f);
    EXPECT_STREQ(camera.GetText(), "half");
    camera = vrk::Symbol();
    track.Update(args, 0.5f, 0.75f);
    EXPECT_TRUE(camera.IsEmpty());
  });
}

TEST(CinematicActorTrack, EventsRunBeforeKeysOfTheSameTime) {
  RunOnEe([] {
    tools::CinematicSource s;
    CinematicTrackSource actor;
    actor.kind = CinematicTrackSource::kActor;
    actor.name = "hero";
    actor.path = {{{0, 0, 0}, {0, 0, 0}, 0.0f, {}}, {{1, 0, 0}, {1, 0, 0}, 1.0f, {"cameraselect key"}}};
    actor.events = {Marker(1.0f, "event"), Marker(2.0f, "late")};
    s.tracks = {actor};
    auto cinematic = ReadCompiled(s);
    ASSERT_EQ(cinematic->GetTrackCount(), 1);
    EXPECT_EQ(RunWindows(*cinematic->GetTrack(0), {0.5f, 1.0f, 1.5f, 2.5f}),
              (std::vector<std::string>{"key", "", "late"}));
  });
}

TEST(CinematicActorTrack, InsertedKeysAreGoneAfterEnd) {
  RunOnEe([] {
    vrk::CinematicActorTrack track;
    for (int i = 0; i < 3; ++i) {
      vrk::CinematicPathKey key;
      key.position = vrk::Vector3(static_cast<float>(i), 0.0f, 0.0f);
      key.time = static_cast<float>(i);
      track.GetPathKeys().Add(std::move(key));
    }
    vrk::CinematicPathKey inserted;
    inserted.position = vrk::Vector3(5.0f, 5.0f, 5.0f);
    inserted.time = 1.5f;
    track.InsertKey(1, inserted);
    ASSERT_EQ(track.GetPathKeys().GetCount(), 4);
    EXPECT_EQ(track.GetPathKeys().Data()[2].time, 1.5f);
    EXPECT_EQ(track.GetPathKeys().Data()[3].time, 2.0f);
    track.End();
    ASSERT_EQ(track.GetPathKeys().GetCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(track.GetPathKeys().Data()[i].time, static_cast<float>(i));

    // A key moved since it was inserted is not found: End removes nothing.
    track.InsertKey(0, inserted);
    track.GetPathKeys().Data()[1].time = 0.5f;
    track.End();
    EXPECT_EQ(track.GetPathKeys().GetCount(), 4);
  });
}

// Animations of no length end as soon as they start: a step hands the
// waiting animation on once and then stops after a bounded number of ends.
TEST(CinematicActorTrack, AnimationChainsAreCapped) {
  RunOnEe([] {
    struct Clock {
      int calls = 0;
      uint32_t ends = vrk::AnimController::kEventEnded;
    } clock;
    auto advance = [](void* context, float*) {
      auto* c = static_cast<Clock*>(context);
      ++c->calls;
      return c->ends;  // ends at once, using no time
    };
    vrk::CinematicActorTrack actor;
    actor.playingAnimation = 1;
    actor.pending = 1;
    actor.pendingAnimation = vrk::Symbol("next");
    EXPECT_EQ(actor.StepAnimation(0.1f, advance, &clock), 1);
    EXPECT_EQ(clock.calls, vrk::CinematicActorTrack::kMaxAnimationSteps);
    EXPECT_EQ(actor.pending, 0);

    // An animation that does not end takes the step once.
    clock = Clock{0, 0};
    EXPECT_EQ(actor.StepAnimation(0.1f, advance, &clock), 0);
    EXPECT_EQ(clock.calls, 1);
  });
}

}  // namespace
