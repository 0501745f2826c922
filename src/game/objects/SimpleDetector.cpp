#include "game/objects/SimpleDetector.h"

#include <limits>

#include "cinematics/CameraManager.h"
#include "foundation/String.h"
#include "game/objects/Dispatcher.h"
#include "game/objects/GameMessages.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/StateStream.h"

namespace game {

namespace {

constexpr const char* kScriptClass = "simpledetectorscript";

bool Inside(const TriggerVolume& volume, const vrk::Creature* creature) {
  if (creature == nullptr) return false;
  const vrk::Vector4& p = creature->GetPosition();
  return volume.Contains(vrk::Vector3(p.x, p.y, p.z));
}

}  // namespace

vrk::String SimpleDetector::GetTypeName() const { return vrk::String("simpledetector"); }
const char* SimpleDetector::GetIntroRecordName() const { return "simpledetectorintro"; }
vrk::Vector4 SimpleDetector::GetDebugColour() const { return vrk::Vector4(1.0f, 1.0f, 0.0f, 1.0f); }

// The first tick after a restore checks at once.
void SimpleDetector::RestoreState(const void* parameters, vrk::StateReader& reader) {
  TriggerVolume::RestoreState(parameters, reader);
  cameraInside_ = playerInside_ = 0;
  timer_ = std::numeric_limits<float>::max();
  cameraEntered_ = reader.ReadBool(false) ? 1 : 0;
  playerEntered_ = reader.ReadBool(false) ? 1 : 0;
}

void SimpleDetector::SaveState(vrk::StateWriter& writer) {
  writer.WriteBool(cameraEntered_ != 0);
  writer.WriteBool(playerEntered_ != 0);
}

bool SimpleDetector::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != vrk::kMsgProcess) return TriggerVolume::HandleMessage(message);
  Check(message.GetStep());
  return true;
}

// A player inside counts only while it answers that it can be detected.
bool SimpleDetector::PlayerInside() const {
  vrk::Creature* player = vrk::GetPlayerCreature();
  if (!Inside(*this, player)) return false;
  DetectabilityQuery query;
  SendGameMessage(player, query);
  return query.detectable == 1;
}

void SimpleDetector::Call(int32_t handler, int32_t count) {
  vrk::Creature* owner = GetOwner();
  vrk::ScriptObject* script = owner != nullptr ? owner->GetScriptObject() : nullptr;
  for (int32_t i = 0; i < count; ++i) CallScriptEvent(script, kScriptClass, handler + i, 0);
}

void SimpleDetector::Check(float dt) {
  timer_ += dt;
  if (timer_ <= kCheckInterval) return;
  const vrk::CameraManager* cameras = vrk::CameraManager::Get();
  const bool cameraIn = Inside(*this, cameras != nullptr ? cameras->GetCurrentCamera() : nullptr);
  const bool playerIn = PlayerInside();
  if (!cameraIn && cameraInside_ != 0) Call(kCameraExit, 1);
  if (cameraIn && cameraInside_ == 0) {
    Call(kCameraEnter, 1);
    if (cameraEntered_ == 0) Call(kFirstCameraEnter, 1);
    cameraEntered_ = 1;
  }
  if (playerIn && playerInside_ == 0) {
    Call(kPlayerEnter, 2);
    if (playerEntered_ == 0) Call(kFirstPlayerEnter, 2);
    playerEntered_ = 1;
  }
  if (!playerIn && playerInside_ != 0) Call(kPlayerExit, 2);
  cameraInside_ = cameraIn ? 1 : 0;
  playerInside_ = playerIn ? 1 : 0;
  timer_ = 0.0f;
}

vrk::Behavior* SimpleDetectorFactory(vrk::Creature*) { return new SimpleDetector; }

}  // namespace game
