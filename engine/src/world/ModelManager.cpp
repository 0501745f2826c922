#include "foundation/Singleton.h"
#include "world/WorldLookups.h"

namespace vrk {
namespace {

// The manager's own record: models are found through the "model" type of
// the stream manager, so it holds nothing else yet.
class ModelManagerRecord : public Singleton<ModelManagerRecord> {
 public:
  static constexpr MemCategory kCategory = kMemModel;
};

}  // namespace

void ModelManager::Create() { ModelManagerRecord::Create(); }
void ModelManager::Destroy() { ModelManagerRecord::Destroy(); }
bool ModelManager::Exists() { return ModelManagerRecord::Get() != nullptr; }

}  // namespace vrk
