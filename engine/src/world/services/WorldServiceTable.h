// The world-service table: the world's services by name (an ordered map in
// "STL Map").
#pragma once
#include <cstdint>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"

namespace vrk {

class WorldServiceTable : public Singleton<WorldServiceTable> {
 public:
  static constexpr MemCategory kCategory = kMemStlMap;

  // Enters a service under name (replacing one entered before); null removes
  // the entry.
  void Set(const Symbol& name, void* service);
  void* Find(const Symbol& name) const;

 private:
  Map<Symbol, void*, SymbolIndexLess> services_{kCategory};
};

inline void CreateWorldServiceTable() { WorldServiceTable::Create(); }
inline void DestroyWorldServiceTable() { WorldServiceTable::Destroy(); }

}  // namespace vrk
