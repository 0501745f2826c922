// The simple detector ("simpledetector"): a trigger volume that tells its
// creature's script when the camera and when a detectable player enter or
// leave it. It checks ten times a second, and the game remembers whether
// each kind of first entry has happened.
#pragma once
#include <cstdint>

#include "game/objects/TriggerVolumes.h"

namespace game {

class SimpleDetector : public TriggerVolume {
 public:
  static constexpr float kCheckInterval = 0.1f;
  // The detector script's handlers, in the order of its type's entries.
  enum Handler : int32_t {
    kCameraEnter = 0,
    kFirstCameraEnter = 1,
    kCameraExit = 2,
    kPlayerEnter = 3,       // and the next
    kFirstPlayerEnter = 5,  // and the next
    kPlayerExit = 7,        // and the next
  };

  vrk::String GetTypeName() const override;  // "simpledetector"
  bool HandleMessage(const vrk::CreatureMessage& message) override;
  // The shape, then the two entered-before bytes from the saved state.
  void RestoreState(const void* parameters, vrk::StateReader& reader) override;
  void SaveState(vrk::StateWriter& writer) override;
  const char* GetIntroRecordName() const override;  // "simpledetectorintro"
  vrk::Vector4 GetDebugColour() const override;     // yellow

  bool IsCameraInside() const { return cameraInside_ != 0; }
  bool IsPlayerInside() const { return playerInside_ != 0; }
  bool HasCameraEntered() const { return cameraEntered_ != 0; }
  bool HasPlayerEntered() const { return playerEntered_ != 0; }

 private:
  void Check(float dt);
  bool PlayerInside() const;
  void Call(int32_t handler, int32_t count);

  float timer_ = 0.0f;
  uint8_t cameraInside_ = 0;
  uint8_t playerInside_ = 0;
  uint8_t cameraEntered_ = 0;
  uint8_t playerEntered_ = 0;
};

vrk::Behavior* SimpleDetectorFactory(vrk::Creature* owner);

}  // namespace game
