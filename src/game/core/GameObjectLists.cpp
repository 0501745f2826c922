#include "game/core/GameObjectLists.h"

void GameObjectLists::Update(float dt) {
  if (GameObjectLists* lists = Get())
    for (GameObject* object : lists->objects_) object->Step(dt);
}

void GameObjectLists::UpdateProcessList(float dt) {
  if (GameObjectLists* lists = Get())
    for (GameObject* object : lists->process_) object->Step(dt);
}
