// The name tags over other players: every frame the players (and other
// tagged objects) near the centre of the view and in sight get a tag after
// a short delay; a tag lingers a while after its object leaves the view or
// goes out of sight, and carries how far its object is (0 near, 1 far).
// The HUD's tag display reads the table (as its HUDPlayerTagSource).
#pragma once
#include <cstdint>
#include <map>

#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "ui/HUDPlayerTags.h"

namespace vrk {
class Creature;
class ProbeAccelerator;
class TuneData;
}  // namespace vrk

// The record "player_tags".
struct PlayerTagsTuning {
  float innerRadius;  // pixels from the screen centre, on a 640-pixel-wide screen
  float outerRadius;
  float appearDelay;  // seconds
  float lingerTime;   // seconds
  float farDistance;
  float nearDistance;
};
static_assert(sizeof(PlayerTagsTuning) == 24);

// timer < 0: waiting to appear (counts up to 0); timer > 0: shown (counts
// down while its object is out of view). range: 0 near to 1 far.
struct PlayerTag {
  float timer = 0.0f;
  float range = 0.0f;
  vrk::WeakRef creature;
};

// Where the frame is seen from.
struct PlayerTagView {
  vrk::Vector3 position;
  vrk::Vector3 axis;     // unit view direction
  float halfFov = 0.0f;  // radians, across the screen's width
};

// The angle between the view axis and the nearest edge of the sphere; 0
// when the axis passes through it or the view is inside it.
float ViewAngleToSphere(const PlayerTagView& view, const vrk::Vector3& centre, float radius);

// What a frame asks of the world about one member.
class PlayerTagSenses {
 public:
  virtual ~PlayerTagSenses() = default;
  virtual float ViewAngle(vrk::Creature* member) = 0;
  // Seen from the view with nothing between (or only the member itself);
  // distance the length of the sight line.
  virtual bool InSight(vrk::Creature* member, float& distance) = 0;
};

class PlayerTags : public vrk::Singleton<PlayerTags>, public HUDPlayerTagSource {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;
  using Table = std::map<vrk::Creature*, PlayerTag>;
  // The notification groups whose members are tagged.
  static constexpr int kGroups[2] = {0, 8};
  static constexpr int kMaxMembers = 64;

  // Takes "player_tags" (without it nothing is tagged) and a probe cache
  // for the sight lines; installs itself as the HUD's tag source.
  PlayerTags();
  ~PlayerTags() override;
  static PlayerTags* Get() { return vrk::Singleton<PlayerTags>::Get(); }

  // The frame's step of the singleton, from the game camera.
  static void Update(float dt);
  // The same from a given view and senses.
  void Step(float dt, const PlayerTagView& view, PlayerTagSenses& senses);
  // One group's members into the new table, judged against previous.
  void UpdateGroup(const Table& previous, vrk::Creature* const* members, int count, float dt,
                   const PlayerTagView& view, PlayerTagSenses& senses);

  const Table& GetTable() const { return tags_; }
  const PlayerTagsTuning* GetTuning() const { return tuning_; }
  // Tests set their own numbers.
  void SetTuning(const PlayerTagsTuning* tuning) { tuning_ = tuning; }

  // --- HUDPlayerTagSource: the shown tags whose object is near enough to
  // rate (range not 0)
  int32_t GetTagCount() const override { return static_cast<int32_t>(tags_.size()); }
  vrk::Creature* GetTag(int32_t i, float& timer) const override;
  bool Project(const vrk::Vector3& point, float& x, float& y) const override;

 private:
  vrk::RefPtr<vrk::TuneData> tune_;
  const PlayerTagsTuning* tuning_ = nullptr;
  vrk::ProbeAccelerator* probe_ = nullptr;
  Table tags_;
};
