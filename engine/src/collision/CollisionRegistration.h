// Giving world objects their collision. An object (a Collideable) gets one
// collision instance per part of its collision model chain, primary part
// first; the functions below create, move, switch off and on, freeze and
// delete those instances and read or change their category and mask words.
// Each forwards to the global collision system and does nothing without one
// (or for a null object).
#pragma once
#include <cstdint>

namespace vrk {

class Collideable;
class CollisionInstance;
class CollisionModel;
class String;

// Category and mask come from the chain's first model (bits 28 to 31
// dropped): a moving object's category gets the moving bit and keeps the
// mask; a static one gets the static bit and mask 0. An object that already
// has instances keeps them and the primary one is returned. Null for a null
// object or chain, or when the primary part got no instance.
CollisionInstance* AddObjectCollision(Collideable* object, const CollisionModel* chain, bool moving,
                                      const String* name, uint32_t userWord);
// The same with the caller's words as they are.
CollisionInstance* AddObjectCollisionWithFlags(Collideable* object, const CollisionModel* chain, uint32_t category,
                                               uint32_t mask, const String* name, uint32_t userWord);
// Deletes every instance of the object and clears its registered flag.
void RemoveObjectCollision(Collideable* object);
// Takes the object's active instances out of the world (and the simulation)
// and puts them back, at the object's part matrices now.
void DisableObjectCollision(Collideable* object);
void EnableObjectCollision(Collideable* object);
bool IsObjectCollisionEnabled(const Collideable* object);
// After the object was placed anew: every active instance jumps to its
// part's matrix, at rest, without sweeping through what lies between.
void TeleportObjectCollision(Collideable* object);
// The same for the object's parts that do not move in the collision step;
// its moving parts stay where they are, for the step to sweep them to the
// object's new pose.
void TeleportStillObjectCollision(Collideable* object);
// Takes the object's moving instances out of the simulation (they stay in
// the world, at rest) and back in.
void FreezeObjectCollision(Collideable* object, bool freeze);
bool IsObjectCollisionFrozen(const Collideable* object);
void EnableObjectImpactReports(Collideable* object);
// The primary instance's model part, or null.
const CollisionModel* GetObjectCollisionModel(const Collideable* object);
// Every instance takes the part of chain with its part's id; an instance
// whose id the chain lacks keeps its part (reported).
void ReplaceObjectCollisionModels(Collideable* object, const CollisionModel* chain);
// The primary instance's words (0 and 0 without one).
void GetObjectCollisionFlags(const Collideable* object, uint32_t& category, uint32_t& mask);
// New words for the instances whose part id (bits 12 to 14 ignored) is part
// (-1: every instance); bits 0 and 1 of each word stay the instance's own.
void SetObjectCollisionFlags(Collideable* object, uint32_t category, uint32_t mask, int32_t part);
// ORs bits into the primary instance's words and stores the result on every
// instance as SetObjectCollisionFlags does.
void AddObjectCollisionFlags(Collideable* object, uint32_t category, uint32_t mask);

}  // namespace vrk
