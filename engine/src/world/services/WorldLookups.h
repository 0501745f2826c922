// The world's resource lookups that other subsystems (tune data among them)
// use: creature factories, models and reference-counted lookups such as
// cell groups.
#pragma once
#include <cstdint>

#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "world/models/ModelManager.h"

class ResourceType;

namespace vrk {

// The loaded creature factory ("cretrfac") of that name, else the
// "loadingerror" factory, else null; the caller takes a counted reference.
// Defined with the factory type (CreatureFactoryType.cpp).
RefObject* FindCreatureFactoryBySymbol(const Symbol& name);


// A counted reference to the resource of that name in type, or null. The
// load flag is visible (GetResourceLoadFlag) for the duration of the lookup.
RefObject* LookupResourceRef(RefPtr<RefObject>& out, ResourceType* type, const Symbol& name,
                             int32_t loadFlag);
int32_t GetResourceLoadFlag();
// The synchronous-load flag: while it is set, lookups load what they find at
// once and keep it (start-up sets it around the bigfiles that stay loaded).
void SetResourceLoadFlag(int32_t flag);

// Installs the tune-data lookups of creature factories, models and cell
// groups.
void InstallWorldTuneLookups();

}  // namespace vrk
