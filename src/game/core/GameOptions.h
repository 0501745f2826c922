// The player's game options: value objects in the UI data store under
// twelve ids, moved between the store and a profile's 32-byte option record
// and applied to the rumble manager, the game input, the sound mix and the
// display colour.
#pragma once
#include <cstdint>

#include "foundation/MemCategory.h"

struct ControllerLayout;

enum GameOptionId : uint32_t {
  kOptionVibration = 1,
  kOptionColourScale = 2,
  kOptionStereo = 3,
  kOptionEffectsVolume = 4,
  kOptionMusicVolume = 5,
  kOptionInvertLook = 6,
  kOptionKept = 7,
  kOptionHints = 8,
  kOptionVoiceVolume = 9,
  kOptionOnFootLayout = 10,
  kOptionVehicleLayout = 11,
  kOptionLookSensitivity = 12,
};

// The options as a profile stores them: 32 bytes, little-endian.
//   0 uint32 flags: bit 0 option 6, bit 1 option 1, bit 2 option 3, bit 3
//     option 7, bit 4 option 8
//   4 int32 option 10, 8 int32 option 11
//   12 float option 5, 16 option 4, 20 option 9, 24 option 2, 28 option 12
struct ProfileOptionRecord {
  static constexpr uint32_t kSize = 32;
  enum Flag : uint32_t {
    kFlagInvertLook = 1u << 0,
    kFlagVibration = 1u << 1,
    kFlagStereo = 1u << 2,
    kFlagKept = 1u << 3,
    kFlagHints = 1u << 4,
  };

  uint32_t flags = 0;
  int32_t onFootLayout = 0;
  int32_t vehicleLayout = 0;
  float musicVolume = 1.0f;
  float effectsVolume = 1.0f;
  float voiceVolume = 1.0f;
  float colourScale = 0.5f;
  float lookSensitivity = 1.0f;

  // Reads the record field by field; false when fewer than 32 bytes.
  bool Read(const uint8_t* data, uint32_t size);
  void Write(uint8_t out[kSize]) const;
};

class GameOptions {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  // The game input's layout operations (the application installs them):
  // each gets the layout the options choose, or null when there is none.
  using LayoutSink = void (*)(const ControllerLayout* onFoot, const ControllerLayout* vehicle);

  static void Create();
  static void Destroy();
  static GameOptions* Get() { return s_instance; }
  static void SetLayoutSink(LayoutSink sink);
  static LayoutSink GetLayoutSink();

  // Stores a new value object with its default under each option id.
  static void SetDefaults();
  // Takes each option from the record. A float outside its option's range
  // or not finite (the record comes from a memory card) takes the option's
  // default, reported; false then. An out-of-range layout index is kept: a
  // layout lookup takes the first layout for it.
  static bool LoadFromProfile(const ProfileOptionRecord& record);
  static void SaveToProfile(ProfileOptionRecord& record);
  static bool IsLookInverted();
  static bool AreHintsEnabled();
  // Look sensitivity (option 12; 1 when absent).
  static float GetLookSensitivity();
  // Vibration, layouts, stereo, volumes and colour scale, in that order.
  static void Apply();

 private:
  static GameOptions* s_instance;
};
