#include "world/regions/NamedPoint.h"

#include "vrkSound/SoundManager.h"

namespace vrk {

NamedPoint::NamedPoint(const Vector3& position_) : position(position_) {}

NamedPoint::NamedPoint(const Vector3& position_, const Symbol& nameA_, const Symbol& nameB_, int32_t valueA_,
                       float valueB_, float valueC_, const Symbol& nameC_, const Symbol& nameD_, int32_t valueD_,
                       const String& soundName_, float valueE_, bool flag_)
    : position(position_),
      nameA(nameA_),
      nameB(nameB_),
      valueA(valueA_),
      valueB(valueB_),
      valueC(valueC_),
      nameC(nameC_),
      nameD(nameD_),
      valueD(valueD_),
      soundName(soundName_),
      valueE(valueE_),
      flag(flag_ ? 1 : 0) {
  if (!soundName.IsEmpty()) sound = SoundManager::FindDefinition(GetSoundManager(), Symbol(soundName));
}

void NamedPoint::Reset() {
  valueA = 0;
  valueB = 0.0f;
  valueC = 0.0f;
  valueD = 0;
  valueE = 100.0f;
  flag = 0;
  sound = nullptr;
}

NamedPointList::NamedPointList(const PackedPositions* packed) {
  if (packed == nullptr || packed->count <= 0) return;
  const Vector3* positions = packed->positions.get();
  if (positions == nullptr || !points.Reserve(packed->count)) return;
  for (int32_t i = 0; i < packed->count; ++i) points.Add(NamedPoint(positions[i]));
  count = points.GetCount();
}

}  // namespace vrk
