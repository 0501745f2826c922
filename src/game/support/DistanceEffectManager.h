// Looping effects chosen by the viewer's distance: once a second each
// DistanceEffect picks the band the viewer (the active camera's creature) is
// in and, when the band changed, stops the old effect and starts the band's.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "render/effects/EffectInstance.h"

namespace vrk {
class Creature;
}

class DistanceEffect {
 public:
  // Bands by increasing distance; the last applies beyond all others. A
  // band without an effect name shows nothing.
  struct Band {
    float distance = 0.0f;
    vrk::Symbol effect;
  };

  // A negative count is refused (reported) as no bands.
  DistanceEffect(vrk::Creature* owner, int32_t bandCount, const Band* bands);
  ~DistanceEffect();
  DistanceEffect(const DistanceEffect&) = delete;
  DistanceEffect& operator=(const DistanceEffect&) = delete;

  void Update(float timeStep);
  // Evaluates at once against the viewer (null: none, no change).
  void Evaluate(const vrk::Creature* viewer);
  void SetTransform(const vrk::Matrix& matrix);

  vrk::Creature* GetOwner() const { return owner_; }
  int32_t GetCurrentBand() const { return currentBand_; }
  vrk::EffectInstance* GetEffect() const { return effect_.Get(); }
  // The band a viewer at squared distance d2 is in (strictly nearer than a
  // band's distance), -1 without bands.
  int32_t BandAt(float d2) const;

 private:
  void StopEffect();

  vrk::Creature* owner_;
  vrk::RefPtr<vrk::EffectInstance> effect_;
  vrk::Array<Band> bands_{vrk::kMemGame};
  float timer_ = 1.0f;
  int32_t currentBand_ = -1;
};

class DistanceEffectManager : public vrk::Singleton<DistanceEffectManager> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;

  void Add(DistanceEffect* effect) { effects_.push_back(effect); }
  // Forgets the first entry of the owner (it is not destroyed).
  void Remove(const vrk::Creature* owner);
  void Update(float timeStep);
  int GetCount() const { return static_cast<int>(effects_.size()); }

 private:
  vrk::List<DistanceEffect*> effects_;
};
