#include "world/ScriptObjects.h"

namespace vrk {

BaseScriptObject::BaseScriptObject(ScriptClass* cls) : ScriptObject(cls) {}

BaseScriptObject::~BaseScriptObject() = default;

void BaseScriptObject::ContinueExecB() {}

}  // namespace vrk
