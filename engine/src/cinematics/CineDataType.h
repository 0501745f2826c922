// The "cinedata" resource type: reads cinematics from chunk bodies and
// finds the loaded ones by name.
#pragma once
#include "cinematics/CineData.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "platform/ResourceType.h"

namespace vrk {

class CineDataType : public Singleton<CineDataType>, public ::ResourceType {
 public:
  static constexpr MemCategory kCategory = kMemGGCommon;

  CineDataType();
  // The loaded cinematics outlive the type: they forget it.
  ~CineDataType() override;

  // The loaded cinematic of that name, or a new one read from input (its
  // commands' assets pinned); null, reported, when the data is bad.
  RefObject* Read(ResourceInput& input, const Symbol& name) override;
  RefObject* Find(const Symbol& name) override;
  CinematicData* FindData(const Symbol& name) const;

  void Add(CinematicData* data);
  void Remove(CinematicData* data);

 private:
  Map<uint16_t, CinematicData*> loaded_{kMemGame};  // by symbol index
};

inline void CreateCineDataType() { CineDataType::Create(); }
inline void DestroyCineDataType() { CineDataType::Destroy(); }

}  // namespace vrk
