#include "kit/ObjDup/MethodIDGenerator.h"

#include <map>

#include "kit/Core/CriticalSection.h"
#include "kit/Core/Log.h"
#include "kit/Core/SystemError.h"

namespace Kit {
namespace {

struct Generator {
  std::map<String, uint32_t> ids;
  uint32_t next = 1;
  CriticalSection lock;  // the counter's
};

Generator& State() {
  static Generator generator;
  return generator;
}

}  // namespace

uint32_t MethodIDGenerator::GenerateID(String name) {
  Generator& g = State();
  auto it = g.ids.find(name);
  if (it != g.ids.end()) return it->second;
  uint32_t id;
  {
    ScopedCS hold(g.lock);
    id = g.next++;
  }
  g.ids[name] = id;
  return id;
}

uint32_t MethodIDGenerator::GetID(String name) {
  Generator& g = State();
  auto it = g.ids.find(name);
  if (it != g.ids.end()) return it->second;
  TraceLog::Trace(0, "MethodIDGenerator::GetID - Method %s is incorrectly defined", name.CStr());
  SystemError::SignalError(kErrMethodUndefined);
  return 0;
}

void MethodIDGenerator::Reset() {
  Generator& g = State();
  ScopedCS hold(g.lock);
  g.ids.clear();
  g.next = 1;
}

}  // namespace Kit
