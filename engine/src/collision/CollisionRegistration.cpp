#include "collision/CollisionRegistration.h"

#include <cmath>

#include "collision/Collideable.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionSystem.h"
#include "foundation/Array.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"

namespace vrk {

namespace {

// The registration words keep bits 0 to 27 of the model's words.
constexpr uint32_t kModelWordBits = 0x0fffffff;
// Bits 0 and 1 of an instance's words are its own (static, moving).
constexpr uint32_t kOwnBits = 0x3;
// A static-tree member moved further than this on enabling leaves its tree.
constexpr float kStaticMoveTolerance = 0.001f;

// Calls fn for each instance of object; a part that got no instance leaves
// a null entry, which is passed over.
template <typename Fn>
void ForEachInstance(const Collideable* object, Fn fn) {
  if (object == nullptr) return;
  int32_t count = 0;
  const console::Ptr32<CollisionInstance>* list = object->GetInstances(count);
  for (int32_t i = 0; i < count; ++i) {
    if (CollisionInstance* instance = list[i].get()) fn(instance);
  }
}

bool IsMoving(const CollisionInstance* instance) {
  return (instance->GetCategory() & CollisionInstance::kMoving) != 0;
}

Matrix PartMatrix(Collideable* object, const CollisionModel* part) {
  Matrix m;
  object->GetPartMatrix(part->GetPartReference(), m);
  return m;
}

float Distance(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Vector3 Translation(const Matrix& m) { return Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

// Whether instance's part carries part id (bits 12 to 14 of the stored id
// ignored); -1 matches every part.
bool PartMatches(const CollisionInstance* instance, int32_t part) {
  if (part == -1) return true;
  const CollisionModel* model = instance->GetModelPart();
  if (model == nullptr) return false;
  const auto id = static_cast<int16_t>(static_cast<uint16_t>(model->GetBoneId()) & 0x8fff);
  return id == part;
}

}  // namespace

// ---- The collision system's side ----

CollisionInstance* CollisionSystem::AddObject(Collideable* object, const CollisionModel* chain, uint32_t category,
                                              uint32_t mask, const String* name, uint32_t userWord) {
  if (object == nullptr || chain == nullptr) return nullptr;
  object->SetRegistered(true);
  int32_t existing = 0;
  object->GetInstances(existing);
  if (existing > 0) return object->GetFirstInstance();

  // The last part with the primary bit leads; without one the first part.
  const CollisionModel* primary = nullptr;
  for (const CollisionModel* part = chain; part != nullptr; part = part->GetNext()) {
    if (part->IsPrimary()) primary = part;
  }
  if (primary == nullptr) primary = chain;
  Array<CollisionInstance*> made(kMemCollTemp);
  made.Add(CreateInstance(object, primary, category, mask, name, userWord));
  for (const CollisionModel* part = chain; part != nullptr; part = part->GetNext()) {
    if (part != primary) made.Add(CreateInstance(object, part, category, mask, name, userWord));
  }
  if (!object->SetInstances(&made[0], made.GetCount())) {
    // The object cannot keep them: none may stay in the world unowned.
    RemoveMovingNodes(object);
    for (CollisionInstance* instance : made) {
      if (instance == nullptr) continue;
      LeaveStaticTrees(instance);
      broadphase_->Remove(instance->GetBroadphaseEntry());
      delete instance;
    }
    return nullptr;
  }
  return made[0];
}

CollisionInstance* CollisionSystem::CreateInstance(Collideable* object, const CollisionModel* part, uint32_t category,
                                                   uint32_t mask, const String* name, uint32_t userWord) {
  if (object == nullptr || part == nullptr) return nullptr;
  const Matrix world = PartMatrix(object, part);
  if (category == 0 && mask == 0) return nullptr;
  const Symbol symbol = name != nullptr ? Symbol(*name) : Symbol();
  CollisionInstance* instance = nullptr;
  if ((category & CollisionInstance::kMoving) != 0) {
    instance = new MovingCollisionInstance(object, part, world, category, mask, symbol, userWord);
  } else {
    instance = new CollisionInstance(object, part, world, category, mask, symbol);
  }
  if (instance == nullptr) {
    ReportError("CollisionSystem: no memory for a collision instance\n");
    return nullptr;
  }
  AddInstance(instance);
  return instance;
}

void CollisionSystem::RemoveObject(Collideable* object) {
  if (object == nullptr) return;
  object->SetRegistered(false);
  int32_t count = 0;
  object->GetInstances(count);
  if (count == 0) return;
  RemoveMovingNodes(object);
  ForEachInstance(object, [this](CollisionInstance* instance) {
    LeaveStaticTrees(instance);
    broadphase_->Remove(instance->GetBroadphaseEntry());
    instance->SetBroadphaseEntry(nullptr);
    instance->SetState(CollisionInstance::kDestroyed);
    delete instance;
  });
  object->ClearInstances();
}

void CollisionSystem::DisableObject(Collideable* object) {
  ForEachInstance(object, [this](CollisionInstance* instance) {
    if (instance->GetState() != CollisionInstance::kActive) return;
    broadphase_->Remove(instance->GetBroadphaseEntry());
    instance->SetBroadphaseEntry(nullptr);
    instance->SetState(CollisionInstance::kDisabled);
  });
  RemoveMovingNodes(object);
}

void CollisionSystem::EnableObject(Collideable* object) {
  ForEachInstance(object, [this, object](CollisionInstance* instance) {
    if (instance->GetState() != CollisionInstance::kDisabled) return;
    const Matrix world = PartMatrix(object, instance->GetModelPart());
    if ((instance->GetFlags() & CollisionInstance::kInStaticTree) != 0) {
      // A static-tree member stays in its tree unless it was moved.
      if (Distance(Translation(world), Translation(instance->GetMatrix())) > kStaticMoveTolerance) {
        LeaveStaticTrees(instance);
        instance->SetMatrix(world);
        instance->SetBroadphaseEntry(broadphase_->InsertInstance(instance, world));
      }
    } else {
      instance->SetMatrix(world);
      instance->Rest();
      instance->SetBroadphaseEntry(broadphase_->InsertInstance(instance, world));
      if (IsMoving(instance)) {
        instance->GetPreviousMatrix() = world;
        if ((instance->GetFlags() & CollisionInstance::kFrozen) == 0) {
          moving_.push_back(static_cast<MovingCollisionInstance*>(instance));
        }
      }
    }
    instance->SetState(CollisionInstance::kActive);
  });
}

void CollisionSystem::FreezeObject(Collideable* object, bool freeze) {
  if (object == nullptr) return;
  if (freeze) {
    for (auto it = moving_.begin(); it != moving_.end();) {
      MovingCollisionInstance* instance = it->get();
      if (instance->GetOwner() != object) {
        ++it;
        continue;
      }
      instance->GetFrameContactWord() = 0;
      instance->Rest();
      instance->SetFlags(CollisionInstance::kFrozen);
      it = moving_.erase(it);
    }
    return;
  }
  ForEachInstance(object, [this](CollisionInstance* instance) {
    if ((instance->GetFlags() & CollisionInstance::kFrozen) == 0) return;
    instance->ClearFlags(CollisionInstance::kFrozen);
    if (instance->GetState() != CollisionInstance::kDisabled && IsMoving(instance)) {
      moving_.push_back(static_cast<MovingCollisionInstance*>(instance));
    }
  });
}

void CollisionSystem::RemoveMovingNodes(const Collideable* object) {
  moving_.remove_if([object](const auto& node) { return node->GetOwner() == object; });
}

void CollisionSystem::LeaveStaticTrees(CollisionInstance* instance) {
  if (pending_ != nullptr) {
    for (auto* it = pending_->begin(); it != pending_->end(); ++it) {
      if (it->get() == instance) {
        pending_->Erase(it);
        break;
      }
    }
  }
  if ((instance->GetFlags() & CollisionInstance::kInStaticTree) == 0) return;
  for (auto& tree : staticTrees_) tree->ClearItem(instance);
  instance->ClearFlags(CollisionInstance::kInStaticTree);
}

// ---- The object's side ----

CollisionInstance* AddObjectCollision(Collideable* object, const CollisionModel* chain, bool moving,
                                      const String* name, uint32_t userWord) {
  if (object == nullptr || chain == nullptr) return nullptr;
  uint32_t category = chain->GetCategory() & kModelWordBits;
  uint32_t mask = chain->GetMask() & kModelWordBits;
  if (moving) {
    category |= CollisionInstance::kMoving;
  } else {
    category |= CollisionInstance::kStatic;
    mask = 0;
  }
  return AddObjectCollisionWithFlags(object, chain, category, mask, name, userWord);
}

CollisionInstance* AddObjectCollisionWithFlags(Collideable* object, const CollisionModel* chain, uint32_t category,
                                               uint32_t mask, const String* name, uint32_t userWord) {
  CollisionSystem* system = CollisionSystem::Get();
  return system != nullptr ? system->AddObject(object, chain, category, mask, name, userWord) : nullptr;
}

void RemoveObjectCollision(Collideable* object) {
  if (CollisionSystem* system = CollisionSystem::Get()) system->RemoveObject(object);
}

void DisableObjectCollision(Collideable* object) {
  if (CollisionSystem* system = CollisionSystem::Get()) system->DisableObject(object);
}

void EnableObjectCollision(Collideable* object) {
  if (CollisionSystem* system = CollisionSystem::Get()) system->EnableObject(object);
}

bool IsObjectCollisionEnabled(const Collideable* object) {
  bool enabled = false;
  ForEachInstance(object, [&enabled](const CollisionInstance* instance) {
    enabled = enabled || instance->GetState() == CollisionInstance::kActive;
  });
  return enabled;
}

namespace {

void Teleport(Collideable* object, bool keepMoving) {
  CollisionSystem* system = CollisionSystem::Get();
  if (system == nullptr) return;
  ForEachInstance(object, [system, object, keepMoving](CollisionInstance* instance) {
    // A static-tree member has no broadphase entry to move: it stays.
    if (instance->GetState() != CollisionInstance::kActive || instance->GetBroadphaseEntry() == nullptr) return;
    if (keepMoving && IsMoving(instance)) return;
    const Matrix world = PartMatrix(object, instance->GetModelPart());
    instance->Rest();
    instance->SetMatrix(world);
    system->GetBroadphase()->UpdateInstance(instance);
    if (IsMoving(instance)) instance->GetPreviousMatrix() = world;
  });
}

}  // namespace

void TeleportObjectCollision(Collideable* object) { Teleport(object, false); }

void TeleportStillObjectCollision(Collideable* object) { Teleport(object, true); }

void FreezeObjectCollision(Collideable* object, bool freeze) {
  if (CollisionSystem* system = CollisionSystem::Get()) system->FreezeObject(object, freeze);
}

bool IsObjectCollisionFrozen(const Collideable* object) {
  const CollisionInstance* primary = object != nullptr ? object->GetFirstInstance() : nullptr;
  return primary != nullptr && (primary->GetFlags() & CollisionInstance::kFrozen) != 0;
}

void EnableObjectImpactReports(Collideable* object) {
  ForEachInstance(object, [](CollisionInstance* instance) { instance->SetFlags(CollisionInstance::kReportsImpacts); });
}

const CollisionModel* GetObjectCollisionModel(const Collideable* object) {
  const CollisionInstance* primary = object != nullptr ? object->GetFirstInstance() : nullptr;
  return primary != nullptr ? primary->GetModelPart() : nullptr;
}

void ReplaceObjectCollisionModels(Collideable* object, const CollisionModel* chain) {
  CollisionSystem* system = CollisionSystem::Get();
  ForEachInstance(object, [system, chain](CollisionInstance* instance) {
    const CollisionModel* current = instance->GetModelPart();
    const CollisionModel* match = chain;
    while (match != nullptr && (current == nullptr || match->GetBoneId() != current->GetBoneId())) {
      match = match->GetNext();
    }
    if (match == nullptr) {
      ReportError("ReplaceObjectCollisionModels: the new models lack part %d; the instance keeps its own\n",
                  current != nullptr ? current->GetBoneId() : -1);
      return;
    }
    instance->SetModelPart(match);
    if (system != nullptr && instance->GetBroadphaseEntry() != nullptr) system->GetBroadphase()->UpdateInstance(instance);
  });
}

void GetObjectCollisionFlags(const Collideable* object, uint32_t& category, uint32_t& mask) {
  const CollisionInstance* primary = object != nullptr ? object->GetFirstInstance() : nullptr;
  category = primary != nullptr ? primary->GetCategory() : 0;
  mask = primary != nullptr ? primary->GetMask() : 0;
}

void SetObjectCollisionFlags(Collideable* object, uint32_t category, uint32_t mask, int32_t part) {
  ForEachInstance(object, [=](CollisionInstance* instance) {
    if (!PartMatches(instance, part)) return;
    instance->SetCategoryAndMask((category & ~kOwnBits) | (instance->GetCategory() & kOwnBits),
                                 (mask & ~kOwnBits) | (instance->GetMask() & kOwnBits));
  });
}

void AddObjectCollisionFlags(Collideable* object, uint32_t category, uint32_t mask) {
  uint32_t ownCategory = 0;
  uint32_t ownMask = 0;
  GetObjectCollisionFlags(object, ownCategory, ownMask);
  SetObjectCollisionFlags(object, ownCategory | category, ownMask | mask, -1);
}

}  // namespace vrk
