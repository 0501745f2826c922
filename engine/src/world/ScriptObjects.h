// The script objects of engine objects: the native part of a script class's
// instances, chosen by the class's native type. BaseScriptObject is the
// object of scripts that no engine object owns.
#pragma once

#include "script/ScriptObject.h"

namespace vrk {

class BaseScriptObject : public ScriptObject {
 public:
  explicit BaseScriptObject(ScriptClass* cls);
  ~BaseScriptObject() override;

  // A new state's code first runs at the owner's next tick, not at once.
  void ContinueExecB() override;
};

}  // namespace vrk
