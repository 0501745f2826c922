// The cinematics a region brings in its "cinematc" sub-chunk: read through
// the cinematic reader and filed by name, the classes of their actors loaded
// with the region's, their assets pinned once, and stopped when the region
// goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CameraFixture.h"
#include "CinematicFixture.h"
#include "cinematics/CineData.h"
#include "cinematics/CineDataType.h"
#include "cinematics/CinematicCamera.h"
#include "cinematics/CinematicPlayer.h"
#include "cinematics/CommandTrack.h"
#include "tools/RegionWriter.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundInstance.h"
#include "world/regions/Region.h"

namespace {

using cameratest::RunOnEe;
using tools::CinematicTrackSource;

// A sound the cinematics' commands pin; its instances never play.
class QuietInst : public vrk::SoundInst {
 public:
  explicit QuietInst(vrk::Sound* sound) : sound_(sound) {}
  void OnParamChanged(int32_t, const vrk::SoundParams&) override {}
  void Release() override { delete this; }
  vrk::Sound* GetSound() override { return sound_.Get(); }
  void Start() override {}
  void StopNow() override {}
  bool IsPlaying() override { return false; }

 private:
  vrk::RefPtr<vrk::Sound> sound_;
};

class QuietSound : public vrk::Sound {
 public:
  explicit QuietSound(const char* name) : Sound(vrk::Symbol(name)) {}

 protected:
  vrk::SoundInst* NewInstance() override { return new QuietInst(this); }
};

// "opening": a command track that changes the door named by a file symbol,
// a track of a kind the reader skips, and an actor of class "lamp" that
// plays a sound; "closing" twice, the second replacing the first.
std::vector<tools::RegionCinematic> Cinematics() {
  tools::RegionCinematic opening;
  opening.name = "opening";
  opening.source.duration = 2.0f;
  CinematicTrackSource command;
  command.events = {{0.0f, {"doorchange gate 1"}}};
  CinematicTrackSource unknown;
  unknown.kind = 7;
  CinematicTrackSource actor;
  actor.kind = CinematicTrackSource::kActor;
  actor.name = "hero";
  actor.creatureClass = "lamp";
  actor.path = {{{0, 0, 0}, {1, 0, 0}, 0.0f, {}}, {{4, 0, 0}, {5, 0, 0}, 2.0f, {}}};
  actor.events = {{0.5f, {"soundonce steps 0 1"}}};
  opening.source.tracks = {command, unknown, actor};
  tools::RegionCinematic closing;
  closing.name = "closing";
  closing.source.duration = 1.0f;
  closing.source.tracks = {command};
  tools::RegionCinematic later = closing;
  later.source.duration = 3.0f;
  return {opening, closing, later};
}

// A region chunk whose header holds the cinematics' body.
std::vector<uint8_t> RegionWith(const std::vector<uint8_t>& cinematics, std::vector<std::string>& locals) {
  tools::RegionChunk chunk;
  chunk.extra = {{"cinematc", cinematics}};
  tools::ResourceWriter w;
  tools::AppendRegionChunk(w, chunk, locals);
  return w.Take();
}

vrk::Cinematic* CinematicOf(const vrk::Region& region, const char* name) {
  auto* data = static_cast<vrk::CinematicData*>(region.FindCinematic(vrk::Symbol(name)));
  return data != nullptr ? data->GetCinematic() : nullptr;
}

class RegionCinematicsTest : public cameratest::CameraFixture {
 protected:
  void SetUp() override {
    CameraFixture::SetUp();
    RunOnEe([] {
      vrk::CreateCineDataType();
      vrk::CreateCinematicCameraType();
      vrk::InitCinematicPlayer();
    });
  }
  void TearDown() override {
    RunOnEe([] {
      vrk::ShutdownCinematicPlayer();
      vrk::DestroyCinematicCameraType();
      vrk::DestroyCineDataType();
    });
    CameraFixture::TearDown();
  }
};

TEST_F(RegionCinematicsTest, CinematicsAreReadFiledPinnedAndStopped) {
  RunOnEe([] {
    vrk::RefPtr<vrk::Sound> steps(new QuietSound("steps"));
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    std::string why;
    ASSERT_TRUE(tools::AppendRegionCinematics(body, Cinematics(), locals, &why)) << why;
    const std::vector<uint8_t> bytes = RegionWith(body.Data(), locals);
    worldtest::Body in(bytes, locals);
    vrk::Region region(vrk::Symbol("dock"));
    ASSERT_TRUE(region.ReadChunk(in.input));

    EXPECT_EQ(region.GetCinematicCount(), 2);
    vrk::Cinematic* opening = CinematicOf(region, "opening");
    ASSERT_NE(opening, nullptr);
    EXPECT_EQ(opening->GetName(), vrk::Symbol("opening"));
    EXPECT_EQ(opening->duration, 2.0f);
    ASSERT_EQ(opening->GetTrackCount(), 2) << "the unknown kind is skipped";
    ASSERT_NE(CinematicOf(region, "closing"), nullptr);
    EXPECT_EQ(CinematicOf(region, "closing")->duration, 3.0f) << "the second of one name replaces the first";

    // The door's file symbol names the region file's symbol.
    cinetest::RecordingHost host;
    vrk::Symbol camera;
    uint8_t end = 0;
    vrk::CinematicCommandArgs args;
    args.mode = vrk::CinematicCommandArgs::kModePlay;
    args.cinematic = opening;
    args.host = &host;
    args.active = 1;
    args.selectedCamera = &camera;
    args.endRequest = &end;
    opening->GetCommandTrack()->Update(args, 0.0f, 0.1f);
    EXPECT_EQ(host.calls, std::vector<std::string>{"door gate 1"});

    vrk::Array<vrk::Symbol> classes(vrk::kMemStlList);
    region.CollectCinematicClassNames(classes);
    ASSERT_EQ(classes.GetCount(), 1);
    EXPECT_EQ(classes[0], vrk::Symbol("lamp"));

    // Pinned once, however often the region prepares them.
    region.PrepareCinematics();
    region.PrepareCinematics();
    EXPECT_EQ(opening->GetResources().GetCount(), 1);
    EXPECT_EQ(opening->GetResources()[0].Get(), steps.Get());

    // A region that goes stops its cinematic where it plays.
    vrk::CinematicPlayer* player = vrk::GetCinematicPlayer();
    player->Start(opening, vrk::Matrix::kIdentity, false);
    player->Update(0.0f);
    EXPECT_EQ(player->GetCurrent(), opening);
    region.StopCinematics();
    EXPECT_EQ(player->GetCurrent(), nullptr);
  });
}

// A bad cinematic loses the rest of its sub-chunk, not the region; the
// report is one line.
TEST_F(RegionCinematicsTest, ABadCinematicIsReportedAndTheRestSkipped) {
  RunOnEe([] {
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    ASSERT_TRUE(tools::AppendRegionCinematics(body, Cinematics(), locals));
    std::vector<uint8_t> cut = body.Data();
    const std::vector<uint8_t> full = cut;
    // Cut inside the second cinematic: its name stays, its data does not.
    tools::ResourceWriter first;
    ASSERT_TRUE(tools::AppendRegionCinematics(first, {Cinematics()[0]}, locals));
    cut.resize(first.Size() + 12);
    const std::vector<uint8_t> bytes = RegionWith(cut, locals);
    worldtest::Body in(bytes, locals);
    vrk::Region region(vrk::Symbol("dock"));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(region.ReadChunk(in.input));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("region dock: cinematic 2 of 3 is bad"), std::string::npos) << err;
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(region.GetCinematicCount(), 1);
    EXPECT_NE(CinematicOf(region, "opening"), nullptr);

    // A count of none reads nothing.
    const std::vector<uint8_t> none = RegionWith({0, 0}, locals);
    worldtest::Body empty(none, locals);
    vrk::Region bare(vrk::Symbol("bare"));
    EXPECT_TRUE(bare.ReadChunk(empty.input));
    EXPECT_EQ(bare.GetCinematicCount(), 0);
  });
}

// What the writer refuses: a command the reader would refuse.
TEST(RegionCinematicsWriter, RefusesWhatTheReaderRefuses) {
  std::vector<tools::RegionCinematic> cinematics = Cinematics();
  cinematics[1].source.tracks[0].events[0].commands = {"soundstop 9"};
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  std::string why;
  EXPECT_FALSE(tools::AppendRegionCinematics(body, cinematics, locals, &why));
  EXPECT_NE(why.find("cinematic closing"), std::string::npos) << why;
  EXPECT_NE(why.find("not a slot"), std::string::npos) << why;
}

}  // namespace
