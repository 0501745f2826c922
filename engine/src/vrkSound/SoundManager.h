// The sound manager: here, its map of sound definitions by name, which tune
// data and scripts look sounds up in.
#pragma once
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"

namespace vrk {

class SoundManager {
 public:
  static constexpr MemCategory kCategory = kMemVrkSound;

  // The definition of that name, or null. While the sound system is off the
  // definition "Dummy" is looked up instead.
  static RefObject* FindDefinition(SoundManager* manager, const Symbol& name);

  // Enters a definition under name, holding a counted reference (replacing
  // one entered before under that name); null removes the entry.
  void SetDefinition(const Symbol& name, RefObject* definition);
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }

 private:
  Map<Symbol, RefPtr<RefObject>, SymbolIndexLess> definitions_{kCategory};
  bool enabled_ = true;
};

// The global sound manager (null before CreateSoundManager).
SoundManager* GetSoundManager();
void CreateSoundManager();
void DestroySoundManager();

// Installs the tune-data lookup of sound definitions.
void InstallSoundTuneLookups();

}  // namespace vrk
