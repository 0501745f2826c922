// Loaded cinematic data ("cinedata" resources) and their lookups.
#pragma once
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"

class ResourceType;

namespace vrk {

class Cinematic;
class CineDataType;

// One loaded cinematic: its name and the cinematic it owns. Made by the
// "cinedata" type, which finds it by name until it is deleted.
class CinematicData : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemCreatureFactories;

  // Takes cinematic; joins owner's map (owner may be null).
  CinematicData(const Symbol& name, Cinematic* cinematic, CineDataType* owner);
  ~CinematicData() override;
  CinematicData(const CinematicData&) = delete;
  CinematicData& operator=(const CinematicData&) = delete;

  const Symbol& GetName() const { return name_; }
  Cinematic* GetCinematic() const { return cinematic_; }
  // Forgets the owner (the type is going away).
  void DropOwner() { owner_ = nullptr; }

 private:
  Symbol name_;
  Cinematic* cinematic_ = nullptr;
  CineDataType* owner_ = nullptr;
};

// The loaded cinematic data of that name, loading it on demand; null when
// there is no such data.
RefObject* FindCineData(ResourceType* type, const Symbol& name);

// Installs the tune-data lookup of cinematic data.
void InstallCinematicsTuneLookups();

}  // namespace vrk
