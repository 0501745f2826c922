#include "game/objects/LevelHelpers.h"

#include "collision/CollisionRegistration.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "game/core/GameDatabases.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/GameMessages.h"
#include "cinematics/CameraManager.h"
#include "render/device/CameraView.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupManager.h"
#include "world/creatures/Creature.h"
#include "world/creatures/StateStream.h"

namespace game {

// ---- door switch ----

vrk::String DoorSwitch::GetTypeName() const { return vrk::String("doorswitch"); }

// The door comes from the creation record the door made (owned parameters,
// whose extent is unknown); a record read from level data cannot name a
// live creature, so it is refused and the switch stays inert. Owned
// parameters of another kind name no door either.
void DoorSwitch::Initialise(const void* parameters) {
  const DoorSwitchRecord* record = nullptr;
  if (parameters != nullptr && GetParametersExtent().IsKnown()) {
    vrk::ReportError("door switch: its door must come from the door, not from level data\n");
  } else if (parameters != nullptr) {
    record = dynamic_cast<const DoorSwitchRecord*>(static_cast<const vrk::BehaviorParameters*>(parameters));
  }
  if (record != nullptr && record->door != nullptr) door_ = record->door->GetWeakRef();
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  BroadcastGroups::Join(kBroadcastGroup, owner);
  owner->DisableMessageHook(vrk::Symbol("process_msg"));
  vrk::SetObjectCollisionFlags(owner, kCategory, 0, -1);
}

void DoorSwitch::Shutdown() { BroadcastGroups::LeaveAll(GetOwner()); }

vrk::Creature* DoorSwitch::GetDoor() const { return door_.Get<vrk::Creature>(); }

// Use and hacking traffic goes to the door unchanged; the door's answer is
// the switch's.
bool DoorSwitch::HandleMessage(const vrk::CreatureMessage& message) {
  switch (message.GetId()) {
    case vrk::kMsgProcess:
      return true;
    case UseInformationQuery::kId:
    case HackQuery::kId:
    case kHackCompleteId: {
      vrk::Creature* door = GetDoor();
      return door != nullptr && door->SendMessage(message);
    }
    default:
      return false;
  }
}

vrk::Behavior* DoorSwitchFactory(vrk::Creature*) { return new DoorSwitch; }

// ---- fixed camera ----

namespace {

// The camera of that name in the first loaded cell group that has one.
vrk::CameraView* FindLevelCamera(const vrk::Symbol& name) {
  vrk::CellGroupManager* manager = vrk::CellGroupManager::Get();
  if (manager == nullptr) return nullptr;
  for (const auto& entry : manager->GetGroups()) {
    if (entry.second == nullptr) continue;
    if (vrk::CameraView* camera = entry.second->FindCamera(name)) return camera;
  }
  return nullptr;
}

constexpr float kDegreesPerRadian = 57.29578f;

}  // namespace

FixedCamera::~FixedCamera() = default;

// The creature stands where the camera's frame places it: the frame's
// rows are its axes and position, as a creature's matrix holds them.
void FixedCamera::Initialise(const void* parameters) {
  camera_ = nullptr;
  const auto* params = vrk::CheckedRecord<FixedCameraParameters>(parameters, GetParametersExtent(), "fixed camera");
  const char* name = params != nullptr ? vrk::CheckedText(params->cameraName, GetParametersExtent(), "fixed camera")
                                       : nullptr;
  if (name != nullptr && name[0] != '\0') {
    camera_ = FindLevelCamera(vrk::Symbol(name));
    if (camera_.Get() == nullptr) vrk::ReportError("fixed camera: no camera \"%s\" in the loaded cell groups\n", name);
  }
  vrk::Creature* owner = GetOwner();
  if (owner == nullptr) return;
  if (camera_.Get() != nullptr) owner->SetMatrix(camera_->GetFrame());
  owner->DisableMessageHook(vrk::Symbol("process_msg"));
}

// Without a camera the query is left unanswered.
bool FixedCamera::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != vrk::kMsgCameraGetFieldOfView || camera_.Get() == nullptr) return false;
  if (auto* reply = message.Payload<vrk::CameraFieldOfViewPayload>())
    reply->degrees = camera_->GetFieldOfView() * kDegreesPerRadian;
  return true;
}

vrk::Behavior* FixedCameraFactory(vrk::Creature*) { return new FixedCamera; }

// ---- map location ----

void MapLocation::RestoreState(const void* parameters, vrk::StateReader& reader) {
  parameters_ = vrk::CheckedRecord<MapLocationParameters>(parameters, GetParametersExtent(), "map location");
  if (vrk::Creature* owner = GetOwner()) {
    owner->DisableMessageHook(vrk::Symbol("process_msg"));
    owner->ForceProcess();
  }
  if (reader.ReadBool(false)) {
    Show();
  } else {
    Hide();
  }
}

void MapLocation::SaveState(vrk::StateWriter& writer) { writer.WriteBool(shown_ != 0); }

void MapLocation::Shutdown() {
  if (shown_) Hide();
}

bool MapLocation::HandleMessage(const vrk::CreatureMessage& message) {
  if (message.GetId() != ShowLocation::kId) return false;
  const bool show = message.Payload<ShowLocation>()->shown != 0;
  if (show && !shown_) Show();
  if (!show && shown_) Hide();
  return true;
}

// Without parameters that read there is no icon to show; the flag is
// still kept.
void MapLocation::Show() {
  MapManager* map = MapManager::Get();
  if (map != nullptr && parameters_ != nullptr) map->AddMapIcon(GetOwner(), parameters_->iconKind);
  shown_ = 1;
}

void MapLocation::Hide() {
  if (MapManager* map = MapManager::Get()) map->RemoveMapIcon(GetOwner());
  shown_ = 0;
}

vrk::Behavior* MapLocationFactory(vrk::Creature*) { return new MapLocation; }

}  // namespace game
