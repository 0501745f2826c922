// The per-class walks that keep the game side in step with the DO store:
// one function template per walk, instantiated for each class in the lists
// of GameObjectSweeps.cpp. All run on the main game thread; the store's
// walks take the scheduler lock only while they step.
#pragma once
#include <cstdint>

#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/SelectionIterator.h"
#include "mp/objects/IGameObject.h"

namespace sweeps {

// A handle without a serial.
constexpr uint32_t kErrNoSerial = 0xE000000Eu;

// Brings every duplica of T (and of its derived classes) to the session
// time; masters are left alone.
template <class T>
void RefreshDuplicaDataSets() {
  for (Kit::SelectionIterator<T> it(true, true); !it.EndReached(); it.Next()) {
    T* o = it.Current();
    if (o != nullptr && !o->IsADuplicationMaster()) o->RefreshDataSets();
  }
}

// Every DO of T (and of its derived classes) this station masters sends
// what its datasets' update policies let through; duplicas are left alone.
template <class T>
void UpdateMasterDataSets() {
  for (Kit::SelectionIterator<T> it(true, true); !it.EndReached(); it.Next()) {
    T* o = it.Current();
    if (o != nullptr && o->IsADuplicationMaster()) o->RequestUpdateAllDataSets();
  }
}

// A game-side object G for every duplica of T that has none yet.
template <class T, class G>
void CreateDuplicaGameObjects() {
  for (Kit::SelectionIterator<T> it(true, true); !it.EndReached(); it.Next()) {
    T* o = it.Current();
    if (o == nullptr || o->IsADuplicationMaster()) continue;
    const Kit::DOHandle handle = o->GetHandle();
    if (!handle.IsValid()) {
      // Nothing may be registered under handle 0.
      Kit::SystemError::SignalError(kErrNoSerial);
      continue;
    }
    if (IGameObject::Find(handle) != nullptr) continue;
    // Without memory the object is made on a later frame.
    if (G* g = new G(handle)) g->SetStandsForDuplica();
  }
}

// A game-side object G for every DO of T, master or duplica, that has
// none yet.
template <class T, class G>
void CreateMissingGameObjects() {
  for (Kit::SelectionIterator<T> it(true, true); !it.EndReached(); it.Next()) {
    T* o = it.Current();
    if (o == nullptr || !o->GetHandle().IsValid() || IGameObject::Find(o->GetHandle()) != nullptr) continue;
    new G(o->GetHandle());  // without memory: on a later frame
  }
}

// Objects that the duplica sweep made for DOs no longer in the store lose
// their avatar and go.
template <class G>
void DropDepartedDuplicaObjects() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  IGameObject::Instances& instances = IGameObject::GetInstances(G::DO::s_uiClassID);
  for (auto it = instances.begin(); it != instances.end();) {
    auto* g = static_cast<G*>(it->second);
    ++it;
    if (!g->StandsForDuplica()) continue;
    bool held = false;
    if (store != nullptr) {
      Kit::ScopedSchedulerLock hold;
      held = store->Find(g->GetHandle()) != nullptr;
    }
    if (held) continue;
    g->ReleaseAvatar();
    delete g;
  }
}

// The per-frame update of every object of G, in object ID order; the next
// entry is taken after the update returns.
template <class G>
void UpdateGameObjects(float dt) {
  IGameObject::Instances& instances = IGameObject::GetInstances(G::DO::s_uiClassID);
  for (auto it = instances.begin(); it != instances.end(); ++it) static_cast<G*>(it->second)->Update(dt);
}

template <class G>
void ReleaseGameObjectAvatars() {
  IGameObject::Instances& instances = IGameObject::GetInstances(G::DO::s_uiClassID);
  for (auto it = instances.begin(); it != instances.end(); ++it) static_cast<G*>(it->second)->ReleaseAvatar();
}

template <class G>
void DestroyGameObjects() {
  ReleaseGameObjectAvatars<G>();
  IGameObject::RemoveClass(G::DO::s_uiClassID);
}

// The first object of G whose avatar is creature; handle 0 when none.
template <class G>
Kit::DOHandle FindHandleByAvatar(const vrk::Creature* creature) {
  for (const auto& entry : IGameObject::GetInstances(G::DO::s_uiClassID)) {
    if (entry.second->GetAvatar() == creature) return entry.second->GetHandle();
  }
  return Kit::DOHandle();
}

// The avatar (maybe none) of the object of G with handle; null when none.
template <class G>
vrk::Creature* FindAvatarByHandle(Kit::DOHandle handle) {
  for (const auto& entry : IGameObject::GetInstances(G::DO::s_uiClassID)) {
    if (entry.second->GetHandle() == handle) return entry.second->GetAvatar();
  }
  return nullptr;
}

// The walks in the frame's order.
// Every game class's duplicas, from the session to the doors.
void RefreshAllDuplicaDataSets();
// The masters' datasets of every class of the match, in the session's
// class order (the session object first, the doors last).
void UpdateAllMasterDataSets();
// Game-side objects for new duplicas, and away with those of departed ones;
// then one for every door, team flag, the hunter token and the bomb.
void CreateAllDuplicaGameObjects();
// Every game-side class's update, carried objectives first.
void UpdateAllGameObjects(float dt);
// A map's end: the objectives and bases keep their objects, the rest go.
void ReleaseAfterMap();
// Player, vehicle or assault base: the DO of an avatar creature, or 0.
Kit::DOHandle FindHandleOfAvatar(const vrk::Creature* creature);

}  // namespace sweeps
