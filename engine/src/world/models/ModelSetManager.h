// The model-set manager: the world's keeper of model sets by name. Requests
// are queued (one record per request, in memory category Model) and taken up
// in order by Update, one per call; a taken-up set is held until released.
// While the manager is locked, requests and releases are ignored. One global
// instance exists while the world is up (null before).
#pragma once
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"

namespace vrk {

class ModelSetManager {
 public:
  static constexpr MemCategory kCategory = kMemModel;

  ModelSetManager();
  virtual ~ModelSetManager();
  ModelSetManager(const ModelSetManager&) = delete;
  ModelSetManager& operator=(const ModelSetManager&) = delete;

  // Queues a load request for the named model set; nothing when locked, for
  // an empty name, or when the set is already held or queued.
  virtual void RequestModelSet(const String& name);
  // Removes the named model set from the held sets and drops a queued
  // request for it; nothing when locked.
  virtual void ReleaseModelSet(const String& name);
  // Whether a load is in progress: a request is queued and not yet taken up.
  virtual bool IsLoading() const;

  // Takes up the first queued request: its set joins the held sets.
  void Update();

  void SetLocked(bool locked) { locked_ = locked; }
  bool IsLocked() const { return locked_; }
  bool IsHeld(const Symbol& name) const;
  bool IsQueued(const Symbol& name) const;
  int GetQueuedCount() const { return queue_.GetCount(); }

 private:
  Array<Symbol> queue_{kCategory};  // requests in order
  Array<Symbol> held_{kCategory};
  bool locked_ = false;
};

// The global manager (null before CreateModelSetManager).
ModelSetManager* GetModelSetManager();
void CreateModelSetManager();
void DestroyModelSetManager();

}  // namespace vrk
