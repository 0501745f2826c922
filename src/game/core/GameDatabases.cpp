#include "game/core/GameDatabases.h"

#include "console/core/Address.h"

void MapManager::AddMapIcon(const vrk::Collideable* creature, int32_t type) {
  if (creature == nullptr) return;
  const uint32_t key = console::ToAddr(creature);
  for (MapIcon& icon : icons_) {
    if (icon.creature == key) {
      icon.type = type;
      return;
    }
  }
  icons_.Add(MapIcon{key, type});
}

void MapManager::RemoveMapIcon(const vrk::Collideable* creature) {
  if (creature == nullptr) return;
  const uint32_t key = console::ToAddr(creature);
  for (int i = icons_.GetCount() - 1; i >= 0; --i) {
    if (icons_[i].creature == key) icons_.Erase(&icons_[i]);
  }
}

int32_t MapManager::GetMapIconType(const vrk::Collideable* creature) const {
  if (creature == nullptr) return -1;
  const uint32_t key = console::ToAddr(creature);
  for (const MapIcon& icon : icons_) {
    if (icon.creature == key) return icon.type;
  }
  return -1;
}
