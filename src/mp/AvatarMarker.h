// The marker over another station's player: a team-coloured model that
// rides one of the avatar's animation nodes, raised by a height, and
// pulses (its alpha scaled by a curve) while that player talks. The avatar
// behaviour owns one from the settings of its class data and draws it for
// the friends of the local player.
#pragma once
#include <cstdint>
#include <memory>

#include "console/core/Address.h"
#include "foundation/RefObject.h"
#include "mp/MPGameData.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {
class Creature;
class ModelSet;
class ModelSetInst;
class ValueGraph;
}  // namespace vrk

// The avatar class's data (the "playeravatar" class record): the marker's
// settings. A class without a record, or whose record names no model, has
// no marker.
struct AvatarClassData {
  console::Ptr32<const char> markerModel;  // the model's name
  int32_t markerNode = -1;                 // the animation node it rides (-1: the creature's origin)
  float markerHeight = 0.0f;               // raised by this above the node
  console::Ptr32<const char> markerPulse;  // a curve's text (one value a key), or none
};
static_assert(sizeof(AvatarClassData) == 16);

// The record as this layout, or null (reported) when it is too short or a
// name lies outside it.
const AvatarClassData* CheckAvatarClassData(const void* record, const vrk::RecordExtent& extent);

class AvatarMarkerModel {
 public:
  // The marker of the creature with the settings: its model found by name
  // (none found: nothing is drawn), its colour the neutral tint until a
  // team is set; a pulse text that does not parse leaves it steady.
  AvatarMarkerModel(vrk::Creature* creature, const AvatarClassData& settings);
  ~AvatarMarkerModel();
  AvatarMarkerModel(const AvatarMarkerModel&) = delete;
  AvatarMarkerModel& operator=(const AvatarMarkerModel&) = delete;

  // The colour of the clan's team (the neutral one for -1).
  void SetTeam(int32_t clan);
  // Placed at the node, raised by the height; with a curve, pulse runs it
  // and its value scales the colour's alpha, otherwise it stops at its
  // start and the alpha is the colour's own.
  void Update(bool pulse, float dt);
  // Submits the model to the frame (nothing without one).
  bool Draw();

  bool HasModel() const { return instance_ != nullptr; }
  bool HasPulse() const { return pulse_ != nullptr; }
  // The colour applied by the last update.
  const MPColour& GetShownColour() const { return shown_; }
  // Where the last update placed it.
  const float* GetPosition() const { return position_; }

 private:
  vrk::Creature* creature_;
  int32_t node_;
  float height_;
  vrk::RefPtr<vrk::ModelSet> set_;
  std::unique_ptr<vrk::ModelSetInst> instance_;
  vrk::RefPtr<vrk::ValueGraph> pulse_;
  MPColour colour_;
  MPColour shown_;
  float position_[3] = {0.0f, 0.0f, 0.0f};
};
