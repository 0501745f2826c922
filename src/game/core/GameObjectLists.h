// The game-object lists: objects of the game stepped each frame with the
// scaled step (a list in category "Game" with nodes in "STL List"), and
// the process list of objects that asked for processing.
#pragma once
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

// An object the lists step.
class GameObject {
 public:
  virtual ~GameObject() = default;
  virtual void Step(float dt) = 0;
};

class GameObjectLists : public vrk::Singleton<GameObjectLists> {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemGame;

  void Add(GameObject* object) { objects_.push_back(object); }
  void Remove(GameObject* object) { objects_.remove(object); }
  void AddToProcessList(GameObject* object) { process_.push_back(object); }
  void RemoveFromProcessList(GameObject* object) { process_.remove(object); }
  // Steps every listed object with the scaled step.
  static void Update(float dt);
  // Steps every object of the process list.
  static void UpdateProcessList(float dt);

 private:
  vrk::List<GameObject*> objects_{vrk::kMemStlList};
  vrk::List<GameObject*> process_{vrk::kMemStlList};
};

inline void CreateGameObjectLists() { GameObjectLists::Create(); }
inline void DestroyGameObjectLists() { GameObjectLists::Destroy(); }
inline void UpdateGameObjectProcessList(float dt) { GameObjectLists::UpdateProcessList(dt); }
