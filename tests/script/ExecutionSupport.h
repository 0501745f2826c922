// Helpers of the execution tests: native tasks that count what is done to
// them. The scripts, objects and execs come from ScriptFixture.
#pragma once
#include "script/ScriptExec.h"
#include "scriptsupport/ScriptFixture.h"

namespace exec_test {

// What the counting tasks saw.
struct TaskLog {
  int updates = 0;
  int kills = 0;
  int deleted = 0;
};
inline TaskLog g_tasks;

// A native task that runs until it is killed, counting into g_tasks.
class CountingTask : public vrk::ScriptTask {
 public:
  ~CountingTask() override { ++g_tasks.deleted; }
  bool IsRunning() override { return running_; }
  void Kill() override {
    ++g_tasks.kills;
    running_ = false;
  }
  void Update(float) override { ++g_tasks.updates; }

 private:
  bool running_ = true;
};

// A latent native that starts a counting task.
inline vrk::ScriptTask* StartCountingTask(vrk::ScriptObject*, int32_t, int32_t*) { return new CountingTask; }

}  // namespace exec_test
