// Cinematic commands on an actor's model and the command track's picture
// and animation stream: colour modulation, texture animations, bone
// attachment and shadow on the actor's own creature; the full-screen blur;
// the animation stream a cinematic opens for a creature class, its
// animations played on an actor, the hold the player puts on it while
// sounds get ready, and what ending the cinematic undoes.
#include <gtest/gtest.h>

#include "CinematicFixture.h"
#include "anim/AnimClass.h"
#include "anim/AnimController.h"
#include "anim/AnimManager.h"
#include "anim/AnimStream.h"
#include "anim/ModelAnimQueue.h"
#include "anim/AnimationInst.h"
#include "cinematics/CinematicEval.h"
#include "cinematics/CinematicPlayer.h"
#include "cinematics/CommandTrack.h"
#include "platform/FileSystem.h"
#include "platform/FileVolume.h"
#include "platform/StreamManager.h"
#include "render/device/RenderDevice.h"
#include "support/EeRunner.h"
#include "support/MemoryDevice.h"
#include "tests/world/CellGroupStream.h"
#include "tests/world/ClassFixtures.h"
#include "tests/world/CreatureWorld.h"
#include "tools/AnimClassWriter.h"
#include "tools/AnimReelWriter.h"
#include "tools/AnimStreamWriter.h"
#include "tools/RenderModelWriter.h"
#include "tools/TerrainModelWriter.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundInstance.h"
#include "vrkSound/SoundManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureBirth.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureShadow.h"
#include "world/creatures/EngineBehaviors.h"
#include "world/models/Model.h"
#include "world/models/ModelManager.h"

namespace {

using console::test::RunOnEe;
using namespace cinetest;
using Args = vrk::CinematicCommandArgs;
using vrk::Symbol;

// Runs one command line on the track with the mode and active flag.
void Exec(vrk::CinematicTrack& track, const std::string& line, vrk::Cinematic* cinematic,
         int32_t mode = Args::kModePlay, uint8_t active = 1) {
  tools::CinematicCompiler compiler;
  vrk::CinematicCommandList list;
  ASSERT_TRUE(ReadList(CompileList({line}, compiler), compiler.Symbols(), list)) << line;
  Args args;
  args.mode = mode;
  args.active = active;
  args.cinematic = cinematic;
  list.Execute(track, args);
}

void ExpectColour(const vrk::Vector4& c, float r, float g, float b, float a) {
  EXPECT_NEAR(c.x, r, 1e-5f);
  EXPECT_NEAR(c.y, g, 1e-5f);
  EXPECT_NEAR(c.z, b, 1e-5f);
  EXPECT_NEAR(c.w, a, 1e-5f);
}

// A world with the creature class "waver": a skinned two-bone model, the
// animation class "wave" (its state "wave" loops the reel "arm_wave"), and
// the animation stream file of the class's name in a memory volume.
class ModelCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    RunOnEe([this] {
      worldtest::EnterCreatureWorld(&frame_);
      CreateStreamManager();
      vrk::ModelManager::Create();
      vrk::CreateAnimManager(nullptr);
      worldtest::CreateClassTypes();
      vrk::RegisterEngineBehaviors();
      vrk::CreateSoundManager();

      tools::CellGroupModel cooked;
      cooked.hasMesh = true;
      cooked.mesh = tools::WriteRenderModel(tools::TwoBoneStripModel(2.0f, 0.4f));
      cooked.bones = {tools::SkeletonBone("arm_root", 0, -1, {0, 0, 0}),
                      tools::SkeletonBone("arm_tip", 1, 0, {0, 2.0f, 0})};
      worldtest::Stream model(tools::WriteModelStream(cooked));
      loader_.held.emplace_back(vrk::ModelManager::Get()->Read(model.input, Symbol("arm")));

      tools::AnimReelImage reel;
      reel.frames = 30;
      reel.channels = {{1, 0, 2, tools::kReelUnc, tools::EncodeUncompressed(std::vector<float>(30, 0.5f))}};
      std::vector<std::string> reelLocals;
      worldtest::Body reelBody(tools::WriteAnimReelBody(reel, 4, "", reelLocals), reelLocals);
      loader_.held.emplace_back(vrk::AnimManager::Get()->GetReelResource()->Read(reelBody.input, Symbol("arm_wave")));
      std::vector<std::string> classLocals;
      tools::ResourceWriter w;
      tools::AppendAnimClass(w, tools::LoopingReelClass("wave", "arm_wave", 1.0f), classLocals);
      worldtest::Body classBody(w.Data(), classLocals);
      loader_.held.emplace_back(vrk::AnimManager::Get()->GetClassResource()->Read(classBody.input, Symbol("wave")));

      tools::ClassTemplate t;
      t.modelSets = {{{"arm", 0.0f, 0}}};
      t.animClassNames = {"wave"};
      factory_ = loader_.Class("waver", t);

      device_ = new console::test::MemoryDevice;
      files_ = new FileSystemBase;
      files_->SetCurrentVolume(new FileVolume("Memory", 0, device_));
      tools::AnimStreamChannel channel;
      channel.initial = 1.0f;
      channel.raw = std::vector<float>(20, 2.0f);
      device_->files["waver"] = tools::WriteAnimStream(tools::LayOutAnimStream(30.0f, 20, {channel}, 20));
    });
  }
  void TearDown() override {
    RunOnEe([this] {
      cinematic_.reset();
      worldtest::LeaveCreatureWorld();
      files_->Shutdown();
      delete files_;
      vrk::DestroySoundManager();
      loader_.held.clear();
      worldtest::DestroyClassTypes();
      vrk::DestroyAnimManager();
      vrk::ModelManager::Destroy();
      DestroyStreamManager();
    });
  }

  static vrk::Creature* Born(const char* name) {
    return vrk::CreateCreature("waver", vrk::Vector3(0, 0, 0), vrk::Vector3(0, 0, 0), vrk::Vector3::kOne, nullptr,
                               vrk::String(name), nullptr, nullptr);
  }
  // A cinematic of a command track and the actors "hero" and "villain".
  vrk::Cinematic& Make() {
    cinematic_ = std::make_unique<vrk::Cinematic>(Symbol("c"));
    cinematic_->AddTrack(new vrk::CinematicCommandTrack());
    for (const char* name : {"hero", "villain"}) {
      auto* actor = new vrk::CinematicActorTrack();
      actor->SetName(Symbol(name));
      cinematic_->AddTrack(actor);
    }
    return *cinematic_;
  }
  vrk::CinematicActorTrack& Actor(const char* name) { return *cinematic_->FindActorTrack(Symbol(name)); }
  vrk::CinematicCommandTrack& Commands() { return *cinematic_->GetCommandTrack(); }

  uint32_t frame_ = 0;
  worldtest::ClassLoader loader_;
  vrk::CreatureFactory* factory_ = nullptr;
  console::test::MemoryDevice* device_ = nullptr;
  FileSystemBase* files_ = nullptr;
  std::unique_ptr<vrk::Cinematic> cinematic_;
};

TEST_F(ModelCommandTest, ModulationRampsFromTheCurrentColourAndEndTurnsItWhite) {
  RunOnEe([this] {
    vrk::Cinematic& c = Make();
    vrk::CinematicActorTrack& hero = Actor("hero");
    Exec(hero, "modulate 1 0.5 0.5 0.5 1", &c, Args::kModeReevaluate);  // outside its gate
    EXPECT_EQ(hero.modulationChanged, 0);
    Exec(hero, "modulate 1 0.5 0.5 0.5 1", &c, Args::kModeSeek);
    EXPECT_EQ(hero.modulationChanged, 1);
    hero.StepModels(0.5f);  // no own creature: nothing moves
    ExpectColour(hero.modulation.value, 1, 1, 1, 1);

    hero.SetOwnCreature(Born("hero"));
    hero.StepModels(0.5f);
    ExpectColour(hero.modulation.value, 0.75f, 0.75f, 0.75f, 1);
    // A new modulation starts where the running one stands.
    Exec(hero, "modulate 2 0 0 1 0", &c);
    hero.StepModels(1.0f);
    ExpectColour(hero.modulation.value, 0.375f, 0.375f, 0.875f, 0.5f);
    hero.StepModels(5.0f);  // held at the target
    ExpectColour(hero.modulation.value, 0, 0, 1, 0);

    hero.End();
    EXPECT_EQ(hero.modulationChanged, 0);
    ExpectColour(hero.modulation.value, 1, 1, 1, 1);
  });
}

TEST_F(ModelCommandTest, TextureCommandsDriveTheOwnCreaturesQueue) {
  RunOnEe([this] {
    vrk::Cinematic& c = Make();
    vrk::CinematicActorTrack& hero = Actor("hero");
    hero.SetLinkedCreature(Born("linked"));
    Exec(hero, "texturescroll 0.5 -0.25 1", &c);  // needs the own creature
    EXPECT_EQ(hero.FindTextureQueue(), nullptr);

    vrk::Creature* own = Born("own");
    hero.SetOwnCreature(own);
    Exec(hero, "texturescroll 0.5 -0.25 1", &c, Args::kModeReevaluate);
    vrk::ModelAnimQueue* queue = hero.FindTextureQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->GetOwner(), static_cast<vrk::RenderAnimTarget*>(own));
    const vrk::KeyedOverrideList::Entry* scroll = queue->Overrides().Find(2, 1);
    ASSERT_NE(scroll, nullptr);
    EXPECT_FLOAT_EQ(scroll->x, 0.5f);
    EXPECT_FLOAT_EQ(scroll->y, -0.25f);
    Exec(hero, "texturescroll 0.75 0 1", &c);  // replaces, one entry per key and channel
    EXPECT_EQ(queue->Overrides().GetCount(), 1);
    EXPECT_FLOAT_EQ(queue->Overrides().Find(2, 1)->x, 0.75f);

    Exec(hero, "textureanimate 12 3", &c);
    const vrk::ModelAnimQueue::Scheduled* animated = queue->FindScheduled(3, 0);
    ASSERT_NE(animated, nullptr);
    EXPECT_EQ(animated->mode, vrk::ModelAnimQueue::kLoop);
    EXPECT_FLOAT_EQ(animated->rate, 12.0f);

    Exec(hero, "texturesetframe 2 0", &c);  // no such entry: nothing goes
    EXPECT_EQ(queue->Overrides().GetCount(), 1);
    Exec(hero, "texturesetframe 2 1", &c);
    EXPECT_EQ(queue->Overrides().Find(2, 1), nullptr);

    hero.End();
    EXPECT_EQ(hero.FindTextureQueue(), nullptr);
    // A new own creature never inherits the queue of the old one's model.
    Exec(hero, "textureanimate 5 1", &c);
    ASSERT_NE(hero.FindTextureQueue(), nullptr);
    hero.SetOwnCreature(Born("other"));
    EXPECT_EQ(hero.FindTextureQueue(), nullptr);
  });
}

TEST_F(ModelCommandTest, AttachToBonePinsTheSkeletonUntilClearedOrEnded) {
  RunOnEe([this] {
    vrk::Cinematic& c = Make();
    vrk::CinematicActorTrack& hero = Actor("hero");
    vrk::CinematicActorTrack& villain = Actor("villain");
    Exec(hero, "attachtobone villain 1 0", &c);  // no own creature
    EXPECT_EQ(hero.boneConstrained, 0);

    hero.SetOwnCreature(Born("hero"));
    vrk::AnimationInst* skeleton = hero.GetOwnCreature()->GetSkeletonInstance();
    ASSERT_NE(skeleton, nullptr);
    Exec(hero, "attachtobone villain 1 0", &c);  // the other actor has no creature
    EXPECT_FALSE(skeleton->HasBoneConstraint());
    villain.SetOwnCreature(Born("villain"));
    Exec(hero, "attachtobone nobody 1 0", &c);
    EXPECT_FALSE(skeleton->HasBoneConstraint());

    Exec(hero, "attachtobone villain 1 0", &c, Args::kModeReevaluate);
    EXPECT_TRUE(skeleton->HasBoneConstraint());
    EXPECT_EQ(hero.boneConstrained, 1);
    // A second node of -1 only takes the pin off, whatever the rest says.
    Exec(hero, "attachtobone nobody 7 -1", &c);
    EXPECT_FALSE(skeleton->HasBoneConstraint());
    EXPECT_EQ(hero.boneConstrained, 0);

    Exec(hero, "attachtobone villain 1 0", &c);
    hero.End();
    EXPECT_FALSE(skeleton->HasBoneConstraint());
    EXPECT_EQ(hero.boneConstrained, 0);
  });
}

// A pinned actor stands where its constraint puts it, not on its path: its
// place is read back from the skeleton, so what follows it (sounds, the
// camera) goes there too.
TEST_F(ModelCommandTest, APinnedActorStandsWhereItsConstraintPutsIt) {
  RunOnEe([this] {
    vrk::Cinematic& c = Make();
    c.duration = 1.0f;
    vrk::CinematicActorTrack& hero = Actor("hero");
    vrk::CinematicPathKey from;
    vrk::CinematicPathKey to;
    to.position = vrk::Vector3(10, 0, 0);
    to.handle = to.position;
    to.time = 1.0f;
    hero.GetPathKeys().Add(std::move(from));
    hero.GetPathKeys().Add(std::move(to));
    hero.SetOwnCreature(Born("hero"));
    vrk::Creature* villain = Born("villain");
    Actor("villain").SetOwnCreature(villain);
    villain->SetPositionOrientation(vrk::Vector4(50, 20, 0, 1), vrk::Vector4(0, 0, 0.5f, 0));
    villain->UpdateTransform();
    vrk::AnimationInst* target = villain->GetSkeletonInstance();
    ASSERT_NE(target, nullptr);
    target->InvalidateBones(-1);
    vrk::Vector3 joint;
    target->GetBonePosition(joint, target->GetBoneRef(1));
    vrk::Matrix frame;
    target->GetBoneJointMatrix(target->GetBoneRef(1), frame);
    vrk::Vector3 turned;
    vrk::Matrix::GetEulerAngles(turned, frame);

    testing::internal::CaptureStderr();  // no cinematic camera type here
    vrk::CinematicPlayer player;
    testing::internal::GetCapturedStderr();
    vrk::PlaceCinematicActors(player, c, 0.5f);
    EXPECT_NEAR(hero.GetOwnCreature()->GetPosition().x, 5.0f, 1e-4f) << "unpinned: on its path";

    Exec(hero, "attachtobone villain 1 0", &c);
    ASSERT_EQ(hero.boneConstrained, 1);
    vrk::PlaceCinematicActors(player, c, 0.5f);
    const vrk::Vector4& at = hero.GetOwnCreature()->GetPosition();
    EXPECT_NEAR(at.x, joint.x, 1e-4f);
    EXPECT_NEAR(at.y, joint.y, 1e-4f);
    EXPECT_NEAR(at.z, joint.z, 1e-4f);
    EXPECT_NEAR(hero.GetOwnCreature()->GetOrientation().z, turned.z, 1e-4f) << "turned as the bone is";
    EXPECT_NE(turned.z, 0.0f);
  });
}

// A shadow controller that draws nothing.
class QuietShadow : public vrk::ShadowController {
 public:
  QuietShadow() : ShadowController(kBlob) {}
  void Process(vrk::Creature*, float) override {}
  void Draw(vrk::Creature*) override {}
};

TEST_F(ModelCommandTest, ShadowSwitchesTheOwnCreaturesShadowController) {
  RunOnEe([this] {
    vrk::Cinematic& c = Make();
    vrk::CinematicActorTrack& hero = Actor("hero");
    vrk::Creature* own = Born("hero");
    hero.SetOwnCreature(own);
    Exec(hero, "shadow 0", &c);  // no controller: nothing to switch
    auto* shadow = new QuietShadow();
    own->SetController(shadow);
    Exec(hero, "shadow 0", &c, Args::kModeReevaluate);
    EXPECT_FALSE(shadow->IsEnabled());
    Exec(hero, "shadow 1", &c);
    EXPECT_TRUE(shadow->IsEnabled());
  });
}

TEST_F(ModelCommandTest, BlurRampsTheDisplayCopyFromOneAtTheFirstUpdate) {
  RunOnEe([] {
    PS2RenderDevice* device = CreateRenderDevice(false, 0xF000);
    ASSERT_NE(device, nullptr);
    device->SetBlurFactor(0.25f);
    vrk::CinematicCommandTrack track;
    track.UpdateRamps(0.0f);
    EXPECT_EQ(device->GetBlurFactor(), 128);
    device->SetBlurFactor(0.25f);
    track.UpdateRamps(0.1f);  // once only
    EXPECT_EQ(device->GetBlurFactor(), 32);

    Exec(track, "fullscreenblur 0.5 1", nullptr, Args::kModePlay, 0);  // not active
    Exec(track, "fullscreenblur 0.5 1", nullptr, Args::kModeReevaluate);
    track.UpdateRamps(0.5f);
    EXPECT_EQ(device->GetBlurFactor(), 32);
    Exec(track, "fullscreenblur 0.5 1", nullptr, Args::kModeSeek);
    track.UpdateRamps(0.5f);
    EXPECT_EQ(device->GetBlurFactor(), 96);
    track.UpdateRamps(0.5f);
    EXPECT_EQ(device->GetBlurFactor(), 64);
    device->SetBlurFactor(1.0f);
    track.UpdateRamps(0.5f);  // done: left alone
    track.End();
    EXPECT_EQ(device->GetBlurFactor(), 128);
    DestroyRenderDevice();
  });
}

TEST_F(ModelCommandTest, TheStreamOfAClassPlaysOnActorsAndHoldsForSounds) {
  RunOnEe([this] {
    vrk::Cinematic& c = Make();
    vrk::CinematicCommandTrack& commands = Commands();
    vrk::CinematicActorTrack& hero = Actor("hero");
    vrk::Creature* own = Born("hero");
    hero.SetOwnCreature(own);
    auto* controller = new vrk::AnimController(factory_->GetAnimClass());
    own->SetComponent(vrk::kComponentModel, new vrk::CreatureModel(nullptr, nullptr, controller, 1.0f));

    Exec(hero, "streamanim wave", &c);  // no stream open
    EXPECT_EQ(controller->GetLayerRef(0), nullptr);
    Exec(commands, "openanimstream nobody.intro 4", &c);  // no such class
    EXPECT_EQ(commands.GetStreamSet(), nullptr);

    // The stream belongs to the class before the first '.'.
    Exec(commands, "openanimstream waver.intro 4", &c, Args::kModeReevaluate);
    EXPECT_EQ(commands.GetStreamSet(), factory_->GetAnimClass());
    vrk::AnimStream* stream = commands.GetAnimStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->HasFile());
    Exec(commands, "openanimstream waver 4", &c);  // the same set: the stream stays
    EXPECT_EQ(commands.GetAnimStream(), stream);

    Exec(hero, "streamanim missing", &c);
    EXPECT_EQ(controller->GetLayerRef(0), nullptr);
    Exec(hero, "streamanim wave", &c);
    vrk::AnimationRef* played = controller->GetLayerRef(0);
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->GetOwner(), stream);
    EXPECT_EQ(played->GetClass(), factory_->GetAnimClass());
    EXPECT_EQ(hero.playingAnimation, 1);
    EXPECT_EQ(hero.looping, 0);

    // No sound in a slot: nothing is held.
    EXPECT_FALSE(commands.HoldStreamForSounds());
    stream->SetUserTime(own, 0.0f);
    EXPECT_TRUE(stream->IsPlaying());
    vrk::RefPtr<vrk::Sound> sound(new vrk::DummySound(Symbol("voice")));
    commands.soundSlots[1] = sound->CreateInstance(nullptr);
    ASSERT_NE(commands.soundSlots[1], nullptr);
    EXPECT_TRUE(commands.HoldStreamForSounds());
    EXPECT_FALSE(stream->IsPlaying());
    stream->SetUserTime(own, 0.0f);  // held: users cannot start it
    EXPECT_FALSE(stream->IsPlaying());
    commands.ReleaseStreamHold();
    stream->SetUserTime(own, 0.0f);
    EXPECT_TRUE(stream->IsPlaying());

    // Ending the cinematic closes the stream; a second end finds nothing.
    commands.End();
    EXPECT_EQ(commands.GetAnimStream(), nullptr);
    EXPECT_EQ(commands.GetStreamSet(), nullptr);
    commands.End();
    EXPECT_FALSE(commands.HoldStreamForSounds());
    Exec(hero, "streamanim wave", &c);
    EXPECT_EQ(controller->GetLayerRef(0), played);
  });
}

// A sound that plays at once and is ready when marked.
class PendingInst : public vrk::SoundInst {
 public:
  void OnParamChanged(int32_t, const vrk::SoundParams&) override {}
  void Release() override { delete this; }
  vrk::Sound* GetSound() override { return nullptr; }
  void Start() override {}
  void StopNow() override {}
  bool IsPlaying() override { return true; }
  bool IsMarked() override { return marked; }
  bool marked = false;
};

// The player holds a cinematic's stream from its first frame until its
// sounds are ready, and a stopped cinematic leaves the picture unblurred.
TEST_F(ModelCommandTest, ThePlayerHoldsTheStreamUntilTheSoundsAreReady) {
  RunOnEe([this] {
    PS2RenderDevice* device = CreateRenderDevice(false, 0xF000);
    vrk::Cinematic& c = Make();
    c.duration = 10.0f;
    vrk::CinematicCommandTrack& commands = Commands();
    commands.OpenAnimStream(Symbol("waver"), 4);
    vrk::AnimStream* stream = commands.GetAnimStream();
    ASSERT_NE(stream, nullptr);
    auto* voice = new PendingInst();
    commands.soundSlots[0] = voice;

    vrk::CinematicPlayer player;
    player.Start(&c, vrk::Matrix::kIdentity, false);
    player.Update(0.1f);  // begins
    EXPECT_TRUE(player.IsWaiting());
    const float held = c.currentTime;
    player.Update(0.1f);  // the sound is not ready: the first frame holds
    EXPECT_TRUE(player.IsWaiting());
    EXPECT_EQ(c.currentTime, held);
    stream->SetUserTime(this, 0.0f);
    EXPECT_FALSE(stream->IsPlaying());
    voice->marked = true;
    player.Update(0.1f);  // ready: the hold ends and the cinematic moves on
    EXPECT_FALSE(player.IsWaiting());
    EXPECT_GT(c.currentTime, held);
    stream->SetUserTime(this, 0.0f);
    EXPECT_TRUE(stream->IsPlaying());

    device->SetBlurFactor(0.5f);
    player.StopAll();
    EXPECT_EQ(device->GetBlurFactor(), 128);
    EXPECT_EQ(commands.GetAnimStream(), nullptr);  // ending closed it
    DestroyRenderDevice();
  });
}

TEST_F(ModelCommandTest, AStreamWithoutItsFileLeavesNothingToHoldOrPlay) {
  RunOnEe([this] {
    vrk::Cinematic& c = Make();
    vrk::CinematicCommandTrack& commands = Commands();
    // A ring size the stream refuses is reported.
    testing::internal::CaptureStderr();
    Exec(commands, "openanimstream waver 3", &c);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("power of two"), std::string::npos);
    EXPECT_EQ(commands.GetAnimStream(), nullptr);
    EXPECT_EQ(commands.FindStreamAnimation(Symbol("wave")), nullptr);
    EXPECT_EQ(vrk::AnimManager::Get()->GetStreamCount(), 0);  // nothing left open
    commands.CloseAnimStream();
    device_->files.erase("waver");
    Exec(commands, "openanimstream waver 4", &c);
    EXPECT_FALSE(commands.HoldStreamForSounds());
    EXPECT_EQ(commands.GetAnimStream(), nullptr);
    EXPECT_EQ(vrk::AnimManager::Get()->GetStreamCount(), 0);
  });
}

}  // namespace
