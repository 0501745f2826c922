// Sound-script objects: presets from the sound's data land inside the
// instance data only, layers play with the owner's, the script's and their
// own volume and pitch, layer natives ignore indexes outside the layers,
// SetSoundVar keeps to the music variables' table, and an object that dies
// with fades running kills them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "HandleTestSupport.h"
#include "foundation/Matrix.h"
#include "vrkSound/ScriptedSound.h"
#include "vrkSound/SoundListener.h"
#include "vrkSound/SoundScriptObject.h"
#include "vrkSound/SoundSystem.h"

namespace {

using handle_test::BoundType;
using handle_test::ToneInst;
using script_fixture::FloatBits;
using vrk::RefPtr;
using vrk::ScriptedSoundInst;
using vrk::SoundScript;
using vrk::SoundScriptObject;

enum SoundScriptNative {
  kGetLayerCount = 0,
  kIsScriptRunning = 1,
  kIsLayerPlaying = 2,
  kWaitAllLayers = 3,
  kWaitLayer = 4,
  kPlayLayerAndWait = 5,
  kPlayLayer = 6,
  kStopLayer = 7,
  kReleaseFinishedLayers = 8,
  kFadeVolume = 9,
  kFadePitch = 10,
  kFadeLayerVolume = 11,
  kFadeLayerPitch = 12,
  kFadeVolumeAndWait = 13,
  kFadePitchAndWait = 14,
  kFadeLayerVolumeAndWait = 15,
  kFadeLayerPitchAndWait = 16,
  kSetSoundVar = 17,
  kGetListenerDistance = 18,
};

constexpr uint16_t kInstanceSize = 16;

class SoundScriptObjectTest : public handle_test::HandleTest {
 protected:
  void SetUp() override {
    HandleTest::SetUp();
    OnEe([&] {
      type_ = std::make_unique<BoundType>(vrk::NewSoundScriptType(), "birds", 19, kInstanceSize);
      script_ = RefPtr<SoundScript>(new SoundScript(vrk::Symbol("birdsong")));
      script_->SetScriptClass(type_->Class());
      script_->AddLayer(tone_.Get());
      script_->AddLayer(tone_.Get());
    });
  }
  void TearDown() override {
    OnEe([&] {
      if (instance_ != nullptr) instance_->Release();
      instance_ = nullptr;
      script_ = RefPtr<SoundScript>();
      vrk::GarbageCollector::Get()->Collect();
      type_.reset();
    });
    HandleTest::TearDown();
  }

  // A scripted instance of the sound and its script object.
  SoundScriptObject* Play() {
    instance_ = static_cast<ScriptedSoundInst*>(script_->CreateInstance(nullptr));
    EXPECT_NE(instance_, nullptr);
    SoundScriptObject* object = instance_ ? instance_->GetScriptObject() : nullptr;
    EXPECT_NE(object, nullptr);
    return object;
  }
  static ToneInst* Layer(SoundScriptObject* object, int i) {
    return static_cast<ToneInst*>(object->GetLayer(i).instance);
  }

  std::unique_ptr<BoundType> type_;
  RefPtr<SoundScript> script_;
  ScriptedSoundInst* instance_ = nullptr;
};

TEST_F(SoundScriptObjectTest, PresetsLandInsideTheInstanceDataOnly) {
  OnEe([&] {
    const vrk::SoundScriptOverride presets[] = {
        {4, 1, 0x11223344},          // a 32-bit store
        {8, 0, 0x1FF},               // the low byte
        {12, 1, -1},                 // the last word that fits
        {13, 1, 7},                  // would run past the end
        {0, 0, 2},                   // the state byte is no variable
        {0xFFFF, 0, 1},              // far outside
    };
    for (const auto& p : presets) ASSERT_TRUE(script_->AddOverride(p));
    testing::internal::CaptureStderr();
    SoundScriptObject* object = Play();
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_NE(object, nullptr);
    const uint8_t* data = object->GetInstanceData();
    int32_t word = 0;
    std::memcpy(&word, data + 4, 4);
    EXPECT_EQ(word, 0x11223344);
    EXPECT_EQ(data[8], 0xFF);
    EXPECT_EQ(data[9], 0) << "only the low byte";
    std::memcpy(&word, data + 12, 4);
    EXPECT_EQ(word, -1);
    EXPECT_EQ(data[0], 0) << "the state byte was not written";
    EXPECT_NE(errors.find("offset 13"), std::string::npos) << errors;
    EXPECT_NE(errors.find("offset 0 "), std::string::npos) << errors;
    EXPECT_NE(errors.find("offset 65535"), std::string::npos) << errors;

    // At most 32 presets are kept.
    RefPtr<SoundScript> many(new SoundScript(vrk::Symbol("many")));
    for (int i = 0; i < SoundScript::kMaxOverrides; ++i) EXPECT_TRUE(many->AddOverride({4, 1, i}));
    EXPECT_FALSE(many->AddOverride({4, 1, 99}));
    EXPECT_EQ(many->GetOverrideCount(), SoundScript::kMaxOverrides);
  });
}

TEST_F(SoundScriptObjectTest, LayersCombineTheOwnersTheScriptsAndTheirOwnValues) {
  OnEe([&] {
    SoundScriptObject* object = Play();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(type_->Call(kGetLayerCount, object), 2);
    instance_->SetVolume(0.5f);
    instance_->SetPitch(2.0f);
    type_->Call(kFadeVolume, object, {FloatBits(0.8f), FloatBits(0.0f)});
    type_->Call(kFadePitch, object, {FloatBits(1.0f), FloatBits(0.0f)});
    type_->Call(kPlayLayer, object, {0});
    ToneInst* layer = Layer(object, 0);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->IsPlaying());
    EXPECT_EQ(layer->GetVolume(), 0.5f * 0.8f * 1.0f);
    EXPECT_EQ(layer->GetPitch(), 2.0f + 1.0f + 0.0f);
    EXPECT_TRUE(type_->CallBool(kIsLayerPlaying, object, {0}));
    EXPECT_FALSE(type_->CallBool(kIsLayerPlaying, object, {1}));

    // A layer value set at once, and the same after the owner's update.
    type_->Call(kFadeLayerVolume, object, {0, FloatBits(0.5f), FloatBits(0.0f)});
    const float once = layer->GetVolume();
    EXPECT_EQ(once, 0.5f * 0.8f * 0.5f);
    object->SetLayerVolume(0.5f);
    EXPECT_EQ(layer->GetVolume(), once);
    type_->Call(kFadeLayerPitch, object, {0, FloatBits(-4.0f), FloatBits(0.0f)});
    EXPECT_EQ(layer->GetPitch(), 2.0f + 1.0f - 4.0f);

    // The owner's position follows to the layers; its pan does not.
    instance_->SetPosition(vrk::Vector4(1.0f, 2.0f, 3.0f, 0.0f));
    EXPECT_EQ(layer->GetPosition().y, 2.0f);
    instance_->SetPan(0.5f);
    EXPECT_EQ(layer->GetPan(), 0.0f);

    // Playing a layer again replaces its instance.
    type_->Call(kPlayLayer, object, {0});
    EXPECT_EQ(ToneInst::s_live, 1);
    type_->Call(kStopLayer, object, {0});
    EXPECT_FALSE(type_->CallBool(kIsLayerPlaying, object, {0}));
    type_->Call(kReleaseFinishedLayers, object);
    EXPECT_EQ(object->GetLayer(0).instance, nullptr);
    EXPECT_EQ(ToneInst::s_live, 0);
  });
}

TEST_F(SoundScriptObjectTest, LayerNativesIgnoreIndexesOutsideTheLayers) {
  OnEe([&] {
    SoundScriptObject* object = Play();
    ASSERT_NE(object, nullptr);
    for (int32_t bad : {-1, 2, 1000, INT32_MIN}) {
      SCOPED_TRACE(bad);
      EXPECT_FALSE(type_->CallBool(kIsLayerPlaying, object, {bad}));
      EXPECT_EQ(type_->Start(kWaitLayer, object, {bad}), nullptr);
      EXPECT_EQ(type_->Start(kPlayLayerAndWait, object, {bad}), nullptr);
      type_->Call(kPlayLayer, object, {bad});
      type_->Call(kStopLayer, object, {bad});
      type_->Call(kFadeLayerVolume, object, {bad, FloatBits(0.5f), FloatBits(1.0f)});
      type_->Call(kFadeLayerPitch, object, {bad, FloatBits(0.5f), FloatBits(0.0f)});
      EXPECT_EQ(type_->Start(kFadeLayerVolumeAndWait, object, {bad, FloatBits(0.5f), FloatBits(1.0f)}), nullptr);
      EXPECT_EQ(type_->Start(kFadeLayerPitchAndWait, object, {bad, FloatBits(0.5f), FloatBits(1.0f)}), nullptr);
    }
    EXPECT_EQ(ToneInst::s_live, 0);
    EXPECT_EQ(Vm()->GetUpdaterCount(), 0);
    EXPECT_TRUE(object->GetFades().empty());
  });
}

TEST_F(SoundScriptObjectTest, WaitsRunWhileTheirLayersPlay) {
  OnEe([&] {
    SoundScriptObject* object = Play();
    ASSERT_NE(object, nullptr);
    vrk::ScriptTask* all = type_->Start(kWaitAllLayers, object);
    vrk::ScriptTask* one = type_->Start(kWaitLayer, object, {1});
    ASSERT_NE(all, nullptr);
    ASSERT_NE(one, nullptr);
    EXPECT_FALSE(all->IsRunning()) << "nothing was started";
    vrk::ScriptTask* played = type_->Start(kPlayLayerAndWait, object, {0});
    ASSERT_NE(played, nullptr);
    type_->Call(kPlayLayer, object, {1});
    EXPECT_TRUE(all->IsRunning());
    EXPECT_TRUE(one->IsRunning());
    EXPECT_TRUE(played->IsRunning());
    type_->Call(kStopLayer, object, {0});
    EXPECT_FALSE(played->IsRunning());
    EXPECT_TRUE(all->IsRunning());
    type_->Call(kStopLayer, object, {1});
    EXPECT_FALSE(all->IsRunning());
    EXPECT_FALSE(one->IsRunning());
    for (vrk::ScriptTask* t : {all, one, played}) vrk::ReleaseCollected(t);
  });
}

TEST_F(SoundScriptObjectTest, SetSoundVarKeepsToTheVariableTable) {
  struct Case {
    int32_t variable;
    int32_t value;
    bool applied;
  };
  const Case cases[] = {
      {255, 255, true}, {0, 0, true},     {128, 7, true},   {256, 0, false},
      {0, -1, false},   {-1, 0, false},   {0, 256, false},  {INT32_MIN, 1, false},
  };
  OnEe([&] {
    SoundScriptObject* object = Play();
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "SetSoundVar(" << c.variable << ", " << c.value << ")");
      for (int i = 0; i < vrk::SoundManager::kMusicVariableCount; ++i) vrk::SoundSystem::SetVariable(i, 0x5A);
      type_->Call(kSetSoundVar, object, {c.variable, c.value});
      int changed = 0;
      for (int i = 0; i < vrk::SoundManager::kMusicVariableCount; ++i) {
        if (vrk::SoundSystem::GetVariable(i) != 0x5A) ++changed;
      }
      if (c.applied) {
        EXPECT_EQ(vrk::SoundSystem::GetVariable(c.variable), c.value);
        EXPECT_EQ(changed, c.value == 0x5A ? 0 : 1);
      } else {
        EXPECT_EQ(changed, 0);
      }
    }
  });
}

TEST_F(SoundScriptObjectTest, FadesRunFromTheCurrentValueAndDieWithTheObject) {
  OnEe([&] {
    SoundScriptObject* object = Play();
    ASSERT_NE(object, nullptr);
    type_->Call(kPlayLayer, object, {0});
    // A fade over 1.0 s stepped by 0.25 s ends on the fourth step.
    type_->Call(kFadeVolume, object, {FloatBits(0.5f), FloatBits(1.0f)});
    EXPECT_EQ(Vm()->GetUpdaterCount(), 1);
    Step(0.25f);
    EXPECT_EQ(object->GetVolume(), 0.875f) << "from the current volume, 1.0";
    Step(0.25f);
    Step(0.25f);
    EXPECT_NE(object->GetVolume(), 0.5f);
    Step(0.25f);
    EXPECT_EQ(object->GetVolume(), 0.5f);
    EXPECT_EQ(Layer(object, 0)->GetVolume(), 0.5f);
    EXPECT_EQ(Vm()->GetUpdaterCount(), 0);
    EXPECT_TRUE(object->GetFades().empty());

    EXPECT_EQ(type_->Start(kFadePitchAndWait, object, {FloatBits(3.0f), FloatBits(0.0f)}), nullptr);
    EXPECT_EQ(object->GetPitch(), 3.0f);
    type_->Call(kFadeLayerVolume, object, {1, FloatBits(0.0f), FloatBits(2.0f)});
    vrk::ScriptTask* waiting = type_->Start(kFadeVolumeAndWait, object, {FloatBits(0.0f), FloatBits(2.0f)});
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(Vm()->GetUpdaterCount(), 1);
    EXPECT_EQ(object->GetFades().size(), 2u);

    // The scripted sound ends; the collector frees its object later, which
    // kills the fades that still run.
    instance_->Release();
    instance_ = nullptr;
    EXPECT_EQ(ToneInst::s_live, 0) << "the layers went with the sound";
    vrk::GarbageCollector::Pin(waiting);  // as the waiting exec keeps it
    vrk::GarbageCollector::Get()->Collect();
    vrk::GarbageCollector::Unpin(waiting);
    EXPECT_EQ(Vm()->GetUpdaterCount(), 0);
    EXPECT_FALSE(waiting->IsRunning());
    waiting->Update(0.5f);
    Step(0.5f);
    vrk::ReleaseCollected(waiting);
  });
}

TEST_F(SoundScriptObjectTest, ListenerDistanceNeedsA3DOwnerAndOneListener) {
  OnEe([&] {
    SoundScriptObject* object = Play();
    ASSERT_NE(object, nullptr);
    vrk::SoundListener listener;
    EXPECT_EQ(type_->CallFloat(kGetListenerDistance, object), 0.0f) << "the owner is not placed";
    instance_->SetPosition(vrk::Vector4(3.0f, 4.0f, 12.0f, 0.0f));
    EXPECT_EQ(type_->CallFloat(kGetListenerDistance, object), 13.0f);
    vrk::Matrix at;
    vrk::Matrix::SetTranslation(at, vrk::Vector3(3.0f, 4.0f, 0.0f));
    listener.SetTransform(at);
    EXPECT_EQ(type_->CallFloat(kGetListenerDistance, object), 12.0f);
    {
      vrk::SoundListener second;
      EXPECT_EQ(type_->CallFloat(kGetListenerDistance, object), 0.0f) << "two listeners: none hears";
    }
    EXPECT_EQ(type_->CallFloat(kGetListenerDistance, object), 12.0f);
  });
}

TEST_F(SoundScriptObjectTest, TheScriptedSoundRunsWhileItsScriptDoes) {
  OnEe([&] {
    SoundScriptObject* object = Play();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetOwner(), instance_);
    EXPECT_FALSE(type_->CallBool(kIsScriptRunning, object));
    EXPECT_FALSE(instance_->IsPlaying());
    object->GetInstanceData()[0] = 2;
    EXPECT_TRUE(type_->CallBool(kIsScriptRunning, object));
    EXPECT_TRUE(instance_->IsPlaying());
    // Without a class the sound makes no instance.
    RefPtr<SoundScript> classless(new SoundScript(vrk::Symbol("silent")));
    EXPECT_EQ(classless->CreateInstance(nullptr), nullptr);
  });
}

}  // namespace
