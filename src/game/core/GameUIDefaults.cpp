#include "game/core/GameUIDefaults.h"

#include "ui/UIDataStore.h"

// The game's default value objects are stored here as the screens that read
// them are built; none is yet.
int PublishUIDefaults() { return UIDataStore::Get() ? 0 : -1; }
