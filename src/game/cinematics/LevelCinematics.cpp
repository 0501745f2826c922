#include "game/cinematics/LevelCinematics.h"

#include "cinematics/CineData.h"
#include "cinematics/CineDataType.h"
#include "cinematics/Cinematic.h"
#include "cinematics/CinematicPlayer.h"
#include "foundation/DebugOutput.h"
#include "foundation/Matrix.h"
#include "world/creatures/CreatureMessage.h"
#include "world/regions/NamedBigFile.h"
#include "world/regions/Region.h"
#include "world/regions/RegionRegistry.h"

namespace game {

namespace {

// The name (its symbol index; 0 for none, so that nothing is held at exit)
// of the cinematic last played, and whether its start was logged.
uint16_t g_playing = 0;
bool g_startLogged = false;

}  // namespace

namespace {

// Which resources of a region's bigfile are cinematics.
bool IsCinematic(vrk::RefObject* resource, vrk::Symbol& name) {
  auto* data = dynamic_cast<vrk::CinematicData*>(resource);
  if (data == nullptr) return false;
  name = data->GetName();
  return true;
}

}  // namespace

void InstallLevelCinematics() { vrk::Region::SetCinematicFilter(&IsCinematic); }

vrk::CinematicData* FindLevelCinematic(const vrk::Symbol& name, const vrk::Region* region) {
  if (region == nullptr || name.IsEmpty()) return nullptr;
  vrk::Array<vrk::RegionSuffixName> names(vrk::kMemGame);
  vrk::GetRegionSuffixName(vrk::StripRegionSuffix(vrk::String(region->GetName())), names);
  vrk::CinematicData* found = nullptr;
  for (const vrk::RegionSuffixName& entry : names) {
    const vrk::Region* each = vrk::FindRegion(vrk::Symbol(entry.name));
    vrk::RefObject* data = each != nullptr ? each->FindCinematic(name) : nullptr;
    if (data != nullptr) found = static_cast<vrk::CinematicData*>(data);
  }
  return found;
}

bool PlayLevelCinematic(const vrk::Symbol& name, const vrk::Region* region, bool skippable) {
  vrk::CinematicPlayer* player = vrk::GetCinematicPlayer();
  vrk::CinematicData* data = FindLevelCinematic(name, region);
  if (player == nullptr || data == nullptr || data->GetCinematic() == nullptr) {
    vrk::ReportError("level cinematic \"%s\": %s\n", name.GetText(),
                     player == nullptr ? "there is no cinematic player" : "the level has no such cinematic");
    return false;
  }
  g_playing = name.GetIndex();
  g_startLogged = false;
  vrk::GetDebugStream().Printf("level cinematic %s requested\n", name.GetText());
  player->Start(data->GetCinematic(), vrk::Matrix::kIdentity, skippable);
  return true;
}

bool NoteLevelCinematicMessage(const vrk::CreatureMessage& message) {
  const uint32_t id = message.GetId();
  if (id != vrk::CinematicPlayer::kMessageStarted && id != vrk::CinematicPlayer::kMessageEnded) return false;
  const auto* payload = message.Payload<vrk::CinematicPlayer::Message>();
  if (payload == nullptr || g_playing == 0 || payload->name.GetIndex() != g_playing) return true;
  const char* name = payload->name.GetText();
  if (id == vrk::CinematicPlayer::kMessageStarted) {
    if (!g_startLogged) vrk::GetDebugStream().Printf("level cinematic %s started\n", name);
    g_startLogged = true;
    return true;
  }
  vrk::GetDebugStream().Printf("level cinematic %s ended%s\n", name, payload->value != 0 ? " (skipped)" : "");
  g_playing = 0;
  return true;
}

}  // namespace game
