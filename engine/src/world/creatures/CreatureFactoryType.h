// The "cretrfac" type: the creature factories of the loaded classes. One
// instance lives from start-up to shutdown. Asking for a class that was
// never loaded gives the factory of "loadingerror", so that a level with an
// unloaded class still comes up with a visible placeholder.
#pragma once
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "platform/ResourceType.h"

namespace vrk {

class CreatureFactory;

class CreatureFactoryType : public ::ResourceType, public Singleton<CreatureFactoryType> {
 public:
  static constexpr MemCategory kCategory = kMemCreatureFactories;
  static constexpr const char* kLoadingError = "loadingerror";

  CreatureFactoryType();
  ~CreatureFactoryType() override;

  // Read: GetFactory. Find: FindFactory.
  RefObject* Read(ResourceInput& input, const Symbol& name) override;
  RefObject* Find(const Symbol& name) override;

  // The mapped factory of the class, else a new one built from the class
  // template of that name. A "cretrfac" record holds one 16-bit symbol
  // index; a record cut short or whose index is outside the chunk's symbol
  // list is refused with a report (null).
  CreatureFactory* GetFactory(ResourceInput& input, const Symbol& name);
  // The mapped factory; else the default factory when the class was asked
  // for and missing before; else null.
  CreatureFactory* FindFactory(const Symbol& name) const;
  // FindFactory, falling back to the "loadingerror" factory (possibly null);
  // the miss is remembered.
  CreatureFactory* FindWithDefault(const Symbol& name);
  // Unmaps the factory's class when it maps to this very factory.
  void RemoveFactory(const CreatureFactory* factory);

  int GetFactoryCount() const { return static_cast<int>(factories_.size()); }
  bool IsMissing(const Symbol& name) const { return missing_.find(name) != missing_.end(); }

 private:
  Map<Symbol, CreatureFactory*, SymbolIndexLess> factories_{kCategory};
  Map<Symbol, bool, SymbolIndexLess> missing_{kCategory};
  RefPtr<CreatureFactory> default_;
};

}  // namespace vrk
