// The cinematic camera: the camera creature the cinematic player moves along
// a cinematic's camera path and shows through camera slot 4. Its behaviour
// only holds and answers the field of view; the evaluation places the
// creature.
#pragma once
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "world/creatures/Behavior.h"

namespace vrk {

class Creature;

class CinematicCamera : public Behavior {
 public:
  static constexpr const char* kTypeName = "cinematiccamera";
  static constexpr float kDefaultFieldOfView = 75.0f;  // degrees

  // Answers the field-of-view query (0x10002); nothing else.
  bool HandleMessage(const CreatureMessage& message) override;
  // Field of view 75; the creature ticks with the frame step and is not
  // processed (the player moves it).
  void Initialise(const void* parameters) override;

  float GetFieldOfView() const { return fieldOfView_; }
  void SetFieldOfView(float degrees) { fieldOfView_ = degrees; }

 private:
  float fieldOfView_ = kDefaultFieldOfView;
};

Behavior* MakeCinematicCamera(Creature* owner);

// Stores the field of view (degrees) in camera, only when its main behaviour
// is a cinematic camera; null and other creatures are left alone.
void SetCinematicCameraFov(Creature* camera, float degrees);

// The class of cinematic camera creatures, made at start-up before the
// cinematic player and deleted after it.
class CinematicCameraType : public Singleton<CinematicCameraType> {
 public:
  static constexpr MemCategory kCategory = kMemCinematic;
  static constexpr const char* kCreatureName = "cinematiccamera";

  // A new cinematic camera creature at the origin, owned by the caller.
  Creature* CreateCamera() const;
};

inline void CreateCinematicCameraType() { CinematicCameraType::Create(); }
inline void DestroyCinematicCameraType() { CinematicCameraType::Destroy(); }

}  // namespace vrk
