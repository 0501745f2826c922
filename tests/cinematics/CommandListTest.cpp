// Stored command lists: every command kind through the compiler and back at
// every alignment, the exact bytes a list consumes, run order, copies that
// never share commands, and bad data that is reported and stops the reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "CinematicFixture.h"
#include "support/EeRunner.h"

namespace {

using console::test::RunOnEe;
using namespace cinetest;

// One line for every kind the compiler writes, with values unlike the defaults.
const std::vector<std::string> kSamples = {
    "effectonce sparks 3 -1 1",
    "soundonce steps 2 0.5",
    "sound2donce music 3 0.25",
    "soundfade 1 0.2 1.5",
    "soundstop 3",
    "soundpitch 0 -2 0.5",
    "soundgroupfade ambient/wind 0.3 2",
    "animloop walk \"\" 0 1 1",
    "animonce wave anims.hero.wave 1 0 0",
    "augs -7 1 0",
    "timescale 0.5 0",
    "linkcreature guard01",
    "rotateplayer",
    "switchlevels level02",
    "cameraselect cam_a",
    "cinteractive -0.5 0.5 -1 1 1 1",
    "endcinteractive",
    "camerashake 2 0.1 0.2 0.3 4 0.75",
    "shakeramp 0 1",
    "floor 1",
    "rumble thud",
    "hide true",
    "endcinematic 1",
    "missionfailed 0",
    "flash 0.5 1 0.5 0.25 1 3 1",
    "fade world 2 0 0 0 1 1 hero",
    "debugtext \"some text here\"",
    "text title hud fonts/big 0.25 0.75 1 2 3 0.5 4 2 2 1 0 0 1 1.5 0 1 1",
    "textdelete title",
    "textfade title 2 0.5",
    "headtrack villain",
    "aimweapon \"\"",
    "hideactor guard 1",
    "scriptmessage door_guard 42",
    "doorchange gate_east 1",
    "fsfx fx/red 1 0.5",
    "fsfxramp 1 1 2",
    "stopcellfsfx",
    "modulate 1.5 1 0.5 0.25 0",
    "attachtobone villain 3 -1",
    "shadow 1",
    "fullscreenblur 0.25 2",
    "openanimstream hero.intro 8",
    "streamanim intro_walk",
    "texturescroll 0.5 -0.25 1",
    "textureanimate 12 3",
    "texturesetframe 2 1",
};

std::string KindOf(const std::string& line) { return line.substr(0, line.find(' ')); }

TEST(CinematicCommandList, EveryKindRoundTripsAtEveryAlignment) {
  std::set<std::string> sampled;
  for (const std::string& line : kSamples) sampled.insert(KindOf(line));
  const std::vector<std::string> kinds = tools::CinematicCompiler::KnownKinds();
  EXPECT_EQ(sampled, std::set<std::string>(kinds.begin(), kinds.end()));

  // A one-byte command before each shifts every kind's fields off 4.
  std::vector<std::string> lines;
  for (const std::string& line : kSamples) {
    lines.push_back("floor 0");
    lines.push_back(line);
  }
  RunOnEe([&] {
    for (uint32_t lead = 0; lead < 4; ++lead) {
      tools::CinematicCompiler compiler;
      const std::vector<uint8_t> bytes = CompileList(lines, compiler, lead);
      vrk::CinematicCommandList list;
      uint32_t left = 99;
      ASSERT_TRUE(ReadList(bytes, compiler.Symbols(), list, lead, &left)) << "lead " << lead;
      EXPECT_EQ(left, 0u);
      ASSERT_EQ(list.GetCount(), static_cast<int32_t>(lines.size()));
      const vrk::CinematicCommandList copy(list);
      for (int32_t i = 0; i < list.GetCount(); ++i) {
        EXPECT_STREQ(list.Get(i)->GetTypeName().GetText(), KindOf(lines[i]).c_str());
        EXPECT_NE(copy.Get(i), list.Get(i));
        EXPECT_EQ(copy.Get(i)->GetTypeName(), list.Get(i)->GetTypeName());
      }
    }
  });
}

TEST(CinematicCompiler, RefusesLinesItCannotWrite) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"teleport 1", "unknown command kind"},
      {"timescale 0.5", "2 field tokens expected"},  // a field missing
      {"soundstop one", "not a slot"},
      {"soundfade -11 1 1", "not a slot"},
      {"attachtobone hero 0 65536", "not a node"},
      {"augs 1.5 1 0", "not an integer"},
      {"floor maybe", "not a bool"},
      {"fade screen 1 0 0 zero 1 0 \"\"", "not a number"},
      {"debugtext \"unclosed", "cannot split"},
  };
  for (const auto& [line, error] : cases) {
    tools::CinematicCompiler compiler;
    tools::ResourceWriter w;
    EXPECT_FALSE(compiler.WriteCommand(w, line)) << line;
    EXPECT_NE(compiler.Error().find(error), std::string::npos) << line << ": " << compiler.Error();
  }
}

TEST(CinematicCommandList, EmptyListConsumesItsCountAndPaddingOnly) {
  RunOnEe([] {
    for (uint32_t lead = 0; lead < 4; ++lead) {
      tools::CinematicCompiler compiler;
      std::vector<uint8_t> bytes = CompileList({}, compiler, lead);
      EXPECT_EQ(bytes.size(), (lead + 3) / 4 * 4 + 4);
      bytes.push_back(0x55);  // the next field's byte stays unread
      vrk::CinematicCommandList list;
      uint32_t left = 0;
      ASSERT_TRUE(ReadList(bytes, {}, list, lead, &left));
      EXPECT_EQ(list.GetCount(), 0);
      EXPECT_EQ(left, 1u);
    }
  });
}

TEST(CinematicCommandList, RunsCommandsInStoredOrder) {
  RunOnEe([] {
    tools::CinematicCompiler compiler;
    const auto bytes = CompileList({"cameraselect first", "fade screen 1 0 0 0 1 0 \"\"", "cameraselect second"}, compiler);
    vrk::CinematicCommandList list;
    ASSERT_TRUE(ReadList(bytes, {}, list));
    EXPECT_STREQ(list.Get(0)->GetCameraName().GetText(), "first");
    EXPECT_TRUE(list.Get(1)->GetCameraName().IsEmpty());

    vrk::Symbol camera;
    RecordingHost host;
    host.watched = &camera;
    vrk::CinematicDirectorTrack track;
    vrk::CinematicCommandArgs args;
    args.host = &host;
    args.active = 1;
    args.selectedCamera = &camera;
    list.Execute(track, args);
    EXPECT_EQ(host.calls, std::vector<std::string>{"fadescreen 0 0 0 1 1 @first"});
    EXPECT_STREQ(camera.GetText(), "second");
  });
}

TEST(CinematicCommandList, CopiesNeverShareCommands) {
  RunOnEe([] {
    tools::CinematicCompiler compiler;
    const auto bytes = CompileList({"cameraselect a", "cameraselect b"}, compiler);
    auto* source = new vrk::CinematicCommandList();
    ASSERT_TRUE(ReadList(bytes, {}, *source));
    vrk::CinematicCommandList copy(*source);
    vrk::CinematicCommandList assigned;
    assigned = *source;

    vrk::CinematicCommand* kept = assigned.Get(0);
    assigned = assigned;  // self-assignment leaves the commands alone
    EXPECT_EQ(assigned.Get(0), kept);
    delete source;

    vrk::Symbol camera;
    vrk::CinematicDirectorTrack track;
    vrk::CinematicCommandArgs args;
    args.selectedCamera = &camera;
    copy.Execute(track, args);
    EXPECT_STREQ(camera.GetText(), "b");

    assigned = vrk::CinematicCommandList();
    EXPECT_EQ(assigned.GetCount(), 0);
  });
}

// Bad stored lists: each is refused with a report, reading nothing outside
// the data.
TEST(CinematicCommandList, BadDataIsReportedAndStopsTheReading) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* report;
  };
  auto list = [](uint32_t count, const std::string& name, const std::vector<uint8_t>& tail) {
    tools::ResourceWriter w;
    w.WriteU32(count);
    w.WriteString(name);
    w.WriteBytes(tail.data(), tail.size());
    return w.Take();
  };
  const std::vector<Case> cases = {
      {"names are case-sensitive", list(1, "Fade", {}), "unknown command \"Fade\""},
      {"a kind no one knows", list(2, "teleport", {1, 2, 3, 4}), "unknown command \"teleport\""},
      {"count beyond the data", list(1000, "floor", {1}), "claims 1000 commands"},
      {"count cut short", {1, 0}, "count is cut short"},
      {"name without terminator", {1, 0, 0, 0, 'f', 'l', 'o'}, "type name is cut short"},
      {"field cut short", list(1, "timescale", {0, 0, 0, 0, 0, 0}), "\"timescale\" is cut short"},
      {"slot outside the four", list(1, "soundstop", {4, 0, 0, 0}), "\"soundstop\" is cut short or holds a bad value"},
      {"file symbol outside the table", list(1, "doorchange", {5, 0, 1}), "\"doorchange\""},
  };
  RunOnEe([&] {
    for (const Case& c : cases) {
      vrk::CinematicCommandList read;
      testing::internal::CaptureStderr();
      EXPECT_FALSE(ReadList(c.bytes, {"only"}, read)) << c.what;
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find(c.report), std::string::npos) << c.what << ": " << err;
      ExpectOneReportPerLine(err, c.what);
    }
  });
}

TEST(CinematicCommandList, EveryCutOfAListIsRefused) {
  RunOnEe([] {
    tools::CinematicCompiler compiler;
    const std::vector<uint8_t> bytes = CompileList(kSamples, compiler);
    for (size_t n = 0; n < bytes.size(); ++n) {
      const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
      vrk::CinematicCommandList read;
      testing::internal::CaptureStderr();
      EXPECT_FALSE(ReadList(cut, compiler.Symbols(), read)) << "cut at " << n;
      testing::internal::GetCapturedStderr();
    }
  });
}

}  // namespace
