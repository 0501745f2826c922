// The task a latent native returns for an updater: the waiting exec steps
// the updater itself (it is not in the VM's updater set) and goes on once the
// updater is no longer active.
#pragma once

#include "foundation/RefObject.h"
#include "script/ScriptExec.h"
#include "script/ScriptVM.h"

namespace vrk {

class UpdaterWaitTask : public ScriptTask {
 public:
  // Holds one counted reference to updater.
  explicit UpdaterWaitTask(ScriptUpdater* updater) : updater_(updater) {}

  bool IsRunning() override { return updater_ && updater_->IsActive(); }
  void Kill() override {
    if (updater_) updater_->Stop();
  }
  void Update(float dt) override {
    if (updater_) updater_->Update(dt);
  }

  ScriptUpdater* GetUpdater() const { return updater_.Get(); }

  // Wraps updater in a new task (category "Script Type"); null for a null
  // updater.
  static UpdaterWaitTask* Wrap(ScriptUpdater* updater) {
    return updater ? new (kMemScriptType) UpdaterWaitTask(updater) : nullptr;
  }

 private:
  RefPtr<ScriptUpdater> updater_;
};

}  // namespace vrk
