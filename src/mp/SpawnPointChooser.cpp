// The spawn-point chooser: which marker of the loaded map a participant
// enters at, by game type.
#include <cstdint>
#include <vector>

#include "app/ObjectListRecord.h"
#include "foundation/Matrix.h"
#include "foundation/Random.h"
#include "game/objects/BroadcastGroups.h"
#include "mp/MPGame.h"
#include "mp/MatchSettings.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"

namespace {

constexpr int kSurveyCapacity = 64;

uint32_t RandomBelow(size_t n) { return vrk::GetRandom().Next() % static_cast<uint32_t>(n); }

// Asks every surveyed avatar for its say on a spawn weight, starting from
// preset; the sum of what they answer.
float Survey(int group, const vrk::Creature& marker, float radius, float preset, bool skipNear) {
  vrk::Creature* members[kSurveyCapacity];
  const vrk::Vector4& at = marker.GetPosition();
  const vrk::Vector3 point{at.x, at.y, at.z};
  const int n = game::BroadcastGroups::CollectInRange(group, point, radius, members, kSurveyCapacity);
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    const vrk::Vector4& p = members[i]->GetPosition();
    const float dx = p.x - at.x, dy = p.y - at.y, dz = p.z - at.z;
    if (skipNear && dx * dx + dy * dy + dz * dz <= SpawnPointChooser::kNearTeamMateSquared) continue;
    float weight = preset;
    members[i]->SendMessage(vrk::CreatureMessage(SpawnPointChooser::kSpawnWeightMessage,
                                                 vrk::CreatureMessage::kModeTargeted, &weight));
    sum += weight;
  }
  return sum;
}

struct SpawnTuning {
  float clearance = 0.0f;
  float survey = 0.0f;
  float teamMate = 0.0f;
  float opponent = 0.0f;
  float lowest = 0.0f;
};

SpawnTuning Tuning() {
  SpawnTuning t;
  if (const MPGameData* data = MPGame::GetGameData()) {
    t.clearance = data->freeSpawnClearance;
    t.survey = data->teamSpawnSurvey;
    t.teamMate = data->teamMateWeight;
    t.opponent = data->opponentWeight;
    t.lowest = data->lowestSpawnWeight;
  }
  return t;
}

// Where the marker stands and faces: its world matrix, or (without a
// model) its orientation at its position.
vrk::Matrix MarkerTransform(const vrk::Creature& marker) {
  if (const vrk::Matrix* world = marker.GetWorldMatrix()) return *world;
  vrk::Matrix m;
  const vrk::Vector4& o = marker.GetOrientation();
  vrk::Matrix::FromEuler(m, vrk::Vector3{o.x, o.y, o.z});
  const vrk::Vector4& p = marker.GetPosition();
  m.m[3][0] = p.x;
  m.m[3][1] = p.y;
  m.m[3][2] = p.z;
  m.m[3][3] = 1.0f;
  return m;
}

// Closer than this to a marker, someone stands where a player born there
// would stand (two players' bodies, 2 wide, with a margin).
constexpr float kStandingClearance = 2.5f;

// The markers that nobody (broadcast group 0: the player avatars and the
// other tagged objects) stands within `clearance` of.
std::vector<vrk::Creature*> ClearOf(const std::vector<vrk::Creature*>& markers, float clearance) {
  std::vector<vrk::Creature*> clear;
  for (vrk::Creature* marker : markers) {
    const vrk::Vector4& at = marker->GetPosition();
    vrk::Creature* someone = nullptr;
    if (game::BroadcastGroups::CollectInRange(0, vrk::Vector3{at.x, at.y, at.z}, clearance, &someone, 1) == 0)
      clear.push_back(marker);
  }
  return clear;
}

// The markers clear by the free spawns' clearance; when every one has
// someone within it, those nobody stands on; all of them when every one is
// stood on. Every rule chooses among these, so that a spawn does not land
// on another player while a marker is free.
std::vector<vrk::Creature*> Unoccupied(const std::vector<vrk::Creature*>& markers) {
  std::vector<vrk::Creature*> clear = ClearOf(markers, Tuning().clearance);
  if (clear.empty()) clear = ClearOf(markers, kStandingClearance);
  return clear.empty() ? markers : clear;
}

vrk::Creature* RandomAmong(const std::vector<vrk::Creature*>& markers) {
  return markers.empty() ? nullptr : markers[RandomBelow(markers.size())];
}

}  // namespace

void SpawnPointChooser::AddSpawnPoint(vrk::Creature* marker, int32_t list) {
  SpawnPointChooser* chooser = Get();
  if (chooser == nullptr || marker == nullptr || list < 0 || list >= kListCount) return;
  chooser->lists_[list].push_back(marker);
}

void SpawnPointChooser::RemoveSpawnPoint(int32_t list, vrk::Creature* marker) {
  SpawnPointChooser* chooser = Get();
  if (chooser == nullptr || list < 0 || list >= kListCount) return;
  std::vector<vrk::Creature*>& l = chooser->lists_[list];
  for (auto it = l.begin(); it != l.end(); ++it) {
    if (*it == marker) {
      l.erase(it);
      return;
    }
  }
}

int32_t SpawnPointChooser::GetCount(int32_t list) const {
  return list >= 0 && list < kListCount ? static_cast<int32_t>(lists_[list].size()) : 0;
}

vrk::Creature* SpawnPointChooser::ChooseFree() const { return RandomAmong(Unoccupied(lists_[kFree])); }

vrk::Creature* SpawnPointChooser::ChooseWeighted(int32_t team) const {
  const std::vector<vrk::Creature*> markers = Unoccupied(lists_[kFree]);
  if (markers.empty()) return nullptr;
  const SpawnTuning t = Tuning();
  // A participant without a team has no group to ask.
  const bool hasTeam = team == 0 || team == 1;
  struct Candidate {
    vrk::Creature* marker;
    uint32_t weight;
  };
  std::vector<Candidate> candidates;
  uint32_t total = 0;
  for (vrk::Creature* marker : markers) {
    float weight = 1.0f;
    if (hasTeam) {
      weight += Survey(kTeamGroup0 + team, *marker, t.survey, t.teamMate, true);
      weight += Survey(kTeamGroup0 + (team ^ 1), *marker, t.survey, t.opponent, false);
    }
    if (weight < t.lowest) weight = t.lowest;
    if (!(weight > 0.0f)) continue;
    const uint32_t w = static_cast<uint32_t>(weight * 1000.0f);
    candidates.push_back({marker, w});
    total += w;
  }
  if (candidates.empty()) return RandomAmong(markers);
  uint32_t r = vrk::GetRandom().Next() % (total + 1);
  for (const Candidate& c : candidates) {
    if (r <= c.weight) return c.marker;
    r -= c.weight;
  }
  return candidates.back().marker;
}

vrk::Creature* SpawnPointChooser::ChooseFromTeam(int32_t team) const {
  if (team != 0 && team != 1) return nullptr;
  return RandomAmong(Unoccupied(lists_[team]));
}

bool SpawnPointChooser::Choose(vrk::Matrix& transform, ObjectListRecord*& map, int32_t team) {
  int32_t type = -1;
  if (!MPGame::IsNetworked() || !MPGame::GetGameType(type)) type = -1;
  return ChooseFor(type, transform, map, team);
}

bool SpawnPointChooser::ChooseFor(int32_t gameType, vrk::Matrix& transform, ObjectListRecord*& map, int32_t team) {
  transform = vrk::Matrix::kIdentity;
  map = nullptr;
  const SpawnPointChooser* chooser = Get();
  if (chooser == nullptr) return false;
  vrk::Creature* marker = nullptr;
  switch (gameType) {
    case -1:
    case ddl::kTypeDM:
      marker = chooser->ChooseFree();
      break;
    case ddl::kTypeTDM:
    case ddl::kTypeHNT:
      marker = chooser->ChooseWeighted(team);
      break;
    case ddl::kTypeCTF:
    case ddl::kTypeAT:
    case ddl::kTypeTAT:
    case ddl::kTypeDEM:
    case ddl::kTypeSTF:
    case ddl::kTypeHOT:
      marker = chooser->ChooseFromTeam(team);
      break;
    default:
      return false;
  }
  if (marker == nullptr) return false;
  transform = MarkerTransform(*marker);
  map = GetCurrentMapRecord();
  return true;
}
