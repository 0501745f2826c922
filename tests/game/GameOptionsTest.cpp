// Game options: the profile record round trip through the card's bytes, the
// defaults and fallbacks of loading and saving, the layouts options 10 and
// 11 choose from "controller_configuration", and what Apply hands to the
// rumble manager, the input, the sound mix and the display colour.
#include <cmath>
#include <cstring>
#include <limits>

#include "GameFixture.h"
#include "game/core/GameOptions.h"
#include "game/core/GameTuneRecords.h"
#include "platform/RumbleManager.h"
#include "tests/render/ProgramDeviceScope.h"
#include "tools/ControllerConfigurationWriter.h"
#include "tools/ProfileOptionWriter.h"
#include "ui/UIDataStore.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/SoundNode.h"

namespace gametest {
namespace {

class GameOptionsTest : public GameTest {
 protected:
  // On the EE: a data store with the defaults around body.
  template <class F>
  void WithOptions(F body) {
    console::test::RunOnEe([&] {
      UIDataStore::Create();
      GameOptions::Create();
      GameOptions::SetDefaults();
      body();
      GameOptions::Destroy();
      UIDataStore::Destroy();
    });
  }
  static int32_t Int(uint32_t id) { return UIDataStore::Get()->GetValue(id)->current; }
  static float Float(uint32_t id) { return UIDataStore::Get()->GetFloat(id)->current; }
  static uint32_t WordAt(const uint8_t* bytes, int offset) {
    uint32_t w;
    std::memcpy(&w, bytes + offset, 4);
    return w;
  }
  static float FloatAt(const uint8_t* bytes, int offset) {
    float f;
    std::memcpy(&f, bytes + offset, 4);
    return f;
  }
};

TEST_F(GameOptionsTest, ProfileRecordRoundTripsThroughTheStore) {
  tools::ProfileOptions written;
  written.flags = 0x1F;
  written.onFootLayout = 3;
  written.vehicleLayout = 1;
  written.musicVolume = 0.25f;
  written.effectsVolume = 0.75f;
  written.voiceVolume = 0.5f;
  written.colourScale = 0.625f;
  written.lookSensitivity = 1.5f;
  const std::vector<uint8_t> bytes = tools::WriteProfileOptions(written);
  ASSERT_EQ(bytes.size(), ProfileOptionRecord::kSize);
  WithOptions([&] {
    ProfileOptionRecord record;
    ASSERT_TRUE(record.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
    GameOptions::LoadFromProfile(record);
    EXPECT_EQ(Int(kOptionOnFootLayout), 3);
    EXPECT_FLOAT_EQ(Float(kOptionMusicVolume), 0.25f);
    EXPECT_TRUE(GameOptions::IsLookInverted());
    EXPECT_TRUE(GameOptions::AreHintsEnabled());
    ProfileOptionRecord saved;
    GameOptions::SaveToProfile(saved);
    uint8_t out[ProfileOptionRecord::kSize];
    saved.Write(out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + sizeof out), bytes);
  });
  ProfileOptionRecord shortRecord;
  EXPECT_FALSE(shortRecord.Read(bytes.data(), ProfileOptionRecord::kSize - 1));
}

TEST_F(GameOptionsTest, FlagsLoadAsOnOffAndExistingValuesKeepTheirSaved) {
  tools::ProfileOptions written;
  written.flags = 0x12;
  const std::vector<uint8_t> bytes = tools::WriteProfileOptions(written);
  WithOptions([&] {
    UIDataStore::Get()->GetValue(kOptionStereo)->saved = 1;
    ProfileOptionRecord record;
    ASSERT_TRUE(record.Read(bytes.data(), ProfileOptionRecord::kSize));
    GameOptions::LoadFromProfile(record);
    EXPECT_EQ(Int(kOptionVibration), 1);
    EXPECT_EQ(Int(kOptionHints), 1);
    EXPECT_EQ(Int(kOptionInvertLook), 0);
    EXPECT_EQ(Int(kOptionStereo), 0);
    EXPECT_EQ(Int(kOptionKept), 0);
    EXPECT_EQ(UIDataStore::Get()->GetValue(kOptionStereo)->saved, 1) << "only current is loaded";

    UIDataStore::Get()->RemoveValue(kOptionOnFootLayout);
    GameOptions::LoadFromProfile(record);
    const UIIntValue* made = UIDataStore::Get()->GetValue(kOptionOnFootLayout);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->saved, 7);
    EXPECT_EQ(made->current, 7);
  });
}

TEST_F(GameOptionsTest, NonFiniteFloatsFromTheCardTakeTheirDefaults) {
  tools::ProfileOptions written;
  written.musicVolume = std::numeric_limits<float>::quiet_NaN();
  written.colourScale = std::numeric_limits<float>::infinity();
  written.lookSensitivity = -std::numeric_limits<float>::infinity();
  written.effectsVolume = 0.5f;
  const std::vector<uint8_t> bytes = tools::WriteProfileOptions(written);
  WithOptions([&] {
    UIDataStore::Get()->GetFloat(kOptionMusicVolume)->current = 0.2f;
    ProfileOptionRecord record;
    ASSERT_TRUE(record.Read(bytes.data(), ProfileOptionRecord::kSize));
    GameOptions::LoadFromProfile(record);
    EXPECT_FLOAT_EQ(Float(kOptionMusicVolume), 1.0f);
    EXPECT_FLOAT_EQ(Float(kOptionColourScale), 0.5f);
    EXPECT_FLOAT_EQ(Float(kOptionLookSensitivity), 1.0f);
    EXPECT_FLOAT_EQ(Float(kOptionEffectsVolume), 0.5f);
  });
}

TEST_F(GameOptionsTest, SavingFallsBackForAbsentOptions) {
  WithOptions([&] {
    UIDataStore* store = UIDataStore::Get();
    store->RemoveFloat(kOptionColourScale);
    store->RemoveFloat(kOptionLookSensitivity);
    store->RemoveFloat(kOptionMusicVolume);
    store->RemoveValue(kOptionOnFootLayout);
    store->RemoveValue(kOptionVibration);
    store->GetValue(kOptionVehicleLayout)->current = 2;
    ProfileOptionRecord record;
    record.flags = 0xFFFFFFFF;
    record.onFootLayout = 5;
    record.colourScale = 0.9f;
    record.lookSensitivity = 0.1f;
    record.musicVolume = 0.3f;
    GameOptions::SaveToProfile(record);
    uint8_t out[ProfileOptionRecord::kSize];
    record.Write(out);
    EXPECT_FLOAT_EQ(FloatAt(out, 24), 0.5f);
    EXPECT_FLOAT_EQ(FloatAt(out, 28), 1.0f);
    EXPECT_FLOAT_EQ(FloatAt(out, 12), 1.0f);
    EXPECT_EQ(WordAt(out, 4), 5u) << "an absent layout keeps the word";
    EXPECT_EQ(WordAt(out, 8), 2u);
    EXPECT_EQ(WordAt(out, 0), uint32_t{ProfileOptionRecord::kFlagStereo}) << "defaults: only stereo on";
  });
}

std::vector<tools::ControllerLayout> Layouts(int count, int32_t firstControl) {
  std::vector<tools::ControllerLayout> out(count);
  for (int i = 0; i < count; ++i) out[i].buttons = {{3, firstControl + i}};
  return out;
}

TEST_F(GameOptionsTest, OptionsChooseTheLayouts) {
  struct Case {
    int onFootCount;
    int vehicleCount;
    int32_t onFootOption;  // -100: the option removed
    int32_t expectedOnFootControl;  // -1: no layout
    bool vehicle;
  } cases[] = {
      {8, 2, 7, 7, true},  // the default: the eighth
      {3, 2, 7, 0, true},  // fewer than eight: the first
      {8, 2, -3, 0, true},
      {8, 2, -100, 0, true},
      {8, 0, 2, 2, false},
      {0, 1, 0, -1, true},
  };
  for (const Case& c : cases) {
    WithOptions([&] {
      if (c.onFootOption == -100)
        UIDataStore::Get()->RemoveValue(kOptionOnFootLayout);
      else
        UIDataStore::Get()->GetValue(kOptionOnFootLayout)->current = c.onFootOption;
      loader_.held.emplace_back(ReadNamed(
          "controller_configuration",
          tools::ControllerConfigurationRecord(Layouts(c.onFootCount, 0), Layouts(c.vehicleCount, 10))));
      ControllerConfig::Load();
      const ControllerLayout* foot = ControllerConfig::GetActiveOnFootLayout();
      if (c.expectedOnFootControl < 0) {
        EXPECT_EQ(foot, nullptr);
      } else {
        ASSERT_NE(foot, nullptr);
        EXPECT_EQ(foot->FindButton(3), c.expectedOnFootControl) << c.onFootCount << " " << c.onFootOption;
      }
      EXPECT_EQ(ControllerConfig::GetActiveVehicleLayout() != nullptr, c.vehicle);
      ControllerConfig::Unload();
      loader_.held.clear();
    });
  }
  WithOptions([&] { EXPECT_EQ(ControllerConfig::GetActiveOnFootLayout(), nullptr) << "no record"; });
}

const ControllerLayout* s_sunkOnFoot = nullptr;
const ControllerLayout* s_sunkVehicle = nullptr;
int s_sinks = 0;
void Sink(const ControllerLayout* onFoot, const ControllerLayout* vehicle) {
  s_sunkOnFoot = onFoot;
  s_sunkVehicle = vehicle;
  ++s_sinks;
}

TEST_F(GameOptionsTest, ApplyReachesRumbleLayoutsVolumesAndColour) {
  WithOptions([&] {
    loader_.held.emplace_back(
        ReadNamed("controller_configuration", tools::ControllerConfigurationRecord(Layouts(8, 0), Layouts(2, 10))));
    ControllerConfig::Load();
    CreateRumbleManager();
    vrk::CreateSoundManager();
    render_test::ProgramDeviceScope display;
    GameOptions::SetLayoutSink(Sink);
    s_sinks = 0;

    UIDataStore::Get()->GetValue(kOptionVibration)->current = 0;
    UIDataStore::Get()->GetValue(kOptionVehicleLayout)->current = 1;
    UIDataStore::Get()->GetFloat(kOptionMusicVolume)->current = 0.25f;
    UIDataStore::Get()->GetFloat(kOptionEffectsVolume)->current = 0.5f;
    GameOptions::Apply();
    EXPECT_FALSE(GetRumbleManager()->IsEnabled());
    EXPECT_EQ(s_sinks, 1);
    ASSERT_NE(s_sunkOnFoot, nullptr);
    EXPECT_EQ(s_sunkOnFoot->FindButton(3), 7);
    ASSERT_NE(s_sunkVehicle, nullptr);
    EXPECT_EQ(s_sunkVehicle->FindButton(3), 11);
    vrk::SoundManager* sound = vrk::GetSoundManager();
    EXPECT_FLOAT_EQ(sound->FindGroup(vrk::Symbol("music"))->GetVolume(), 0.25f);
    EXPECT_FLOAT_EQ(sound->FindGroup(vrk::Symbol("sfx"))->GetVolume(), 0.5f);
    EXPECT_FLOAT_EQ(sound->FindGroup(vrk::Symbol("vo"))->GetVolume(), 0.5f);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(display.device->GetDisplayColour(c), 128) << "0.5 doubled";

    UIDataStore::Get()->GetValue(kOptionVibration)->current = 1;
    UIDataStore::Get()->GetFloat(kOptionColourScale)->current = 1.0f;
    GameOptions::Apply();
    EXPECT_TRUE(GetRumbleManager()->IsEnabled());
    for (int c = 0; c < 3; ++c) EXPECT_EQ(display.device->GetDisplayColour(c), 255) << "256 clamped";
    UIDataStore::Get()->RemoveFloat(kOptionColourScale);
    GameOptions::Apply();
    EXPECT_EQ(display.device->GetDisplayColour(0), 128) << "absent: 1.0";

    GameOptions::SetLayoutSink(nullptr);
    vrk::DestroySoundManager();
    DestroyRumbleManager();
    ControllerConfig::Unload();
    loader_.held.clear();
  });
}

}  // namespace
}  // namespace gametest
