// Base of the kit's plug-ins: the algorithms a transport or a discovery
// method is built from (checksums, encryption, compression).
#pragma once

#include "kit/Core/MemoryManager.h"

namespace Kit {

class PluginObject : public RootObject {
 public:
  PluginObject() = default;
  PluginObject(const PluginObject&) = delete;
  PluginObject& operator=(const PluginObject&) = delete;
  virtual ~PluginObject() = default;
};

}  // namespace Kit
