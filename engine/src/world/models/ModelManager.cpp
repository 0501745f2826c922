#include "world/models/ModelManager.h"

#include <cstdio>

#include "foundation/DebugOutput.h"
#include "platform/ResourcePaths.h"
#include "platform/StreamManager.h"
#include "world/cells/CellGroupFile.h"
#include "world/models/Model.h"

namespace vrk {
namespace {

// The last name asked for, as text: a symbol kept here would hold its
// entry for the rest of the program.
char g_lastModelName[256] = {};

void RememberModelName(const Symbol& name) {
  std::snprintf(g_lastModelName, sizeof g_lastModelName, "%s", name.GetText());
}

}  // namespace

ModelManager::ModelManager() : ::ResourceType("model") {}

ModelManager::~ModelManager() {
  for (auto& [name, model] : models_) model->SetRegistered(false);
  models_.clear();
}

void ModelManager::Create() { Singleton<ModelManager>::Create(); }
void ModelManager::Destroy() { Singleton<ModelManager>::Destroy(); }

RefObject* ModelManager::Read(ResourceInput& input, const Symbol& name) {
  if (Model* model = FindModel(name)) return model;
  CookedModelRecord cooked;
  if (!ReadCookedModel(input, cooked)) {
    ReportError("model %s: the chunk is cut short or corrupt; the model is dropped\n", name.GetText());
    return nullptr;
  }
  return Model::FromCooked(cooked, name, this);
}

RefObject* ModelManager::Find(const Symbol& name) { return FindModel(name); }

Model* ModelManager::FindModel(const Symbol& name) const {
  const auto at = models_.find(name);
  return at != models_.end() ? at->second : nullptr;
}

void ModelManager::AddModel(Model* model) {
  if (model == nullptr || !models_.emplace(model->GetName(), model).second) return;
  model->SetRegistered(true);
}

void ModelManager::RemoveModel(Model* model) {
  if (model == nullptr) return;
  const auto at = models_.find(model->GetName());
  if (at == models_.end() || at->second != model) return;
  models_.erase(at);
  model->SetRegistered(false);
}

Model* ModelManager::GetModel(const Symbol& name) {
  StreamManager* streams = GetStreamManager();
  ResourceType* type = streams != nullptr ? streams->FindType("model") : nullptr;
  return dynamic_cast<Model*>(GetModel(type, name));
}

RefObject* ModelManager::GetModel(ResourceType* modelType, const Symbol& name) {
  RememberModelName(name);
  StreamManager* streams = GetStreamManager();
  if (name.IsEmpty() || modelType == nullptr || streams == nullptr) return nullptr;
  Symbol normalised = name;
  if (const ResourcePaths* paths = GetResourcePaths()) paths->NormalizeResourceSymbol(normalised);
  return streams->DemandLoad(normalised, modelType);
}

const char* ModelManager::GetLastName() { return g_lastModelName; }

}  // namespace vrk
