// The model manager: the "model" resource type. It builds models from
// cooked model chunks and keeps the registered ones by name; everything that
// needs a model by name (HUD, creatures, weapons, cell groups) asks it. One
// instance exists between Create and Destroy.
#pragma once
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/Symbol.h"
#include "platform/ResourceType.h"

namespace vrk {

class Model;

class ModelManager : public ::ResourceType, public Singleton<ModelManager> {
 public:
  static constexpr MemCategory kCategory = kMemModel;

  ModelManager();
  // Unregisters the models it still holds (they live on while referenced).
  ~ModelManager() override;

  // Makes and deletes the instance (start-up and shutdown).
  static void Create();
  static void Destroy();
  static bool Exists() { return Get() != nullptr; }

  // The model of that name when one is registered; otherwise one cooked
  // model read from input and registered under name. Null when the cooked
  // model does not read.
  RefObject* Read(ResourceInput& input, const Symbol& name) override;
  RefObject* Find(const Symbol& name) override;
  Model* FindModel(const Symbol& name) const;

  // Enters the model under its name (a model already there keeps its
  // place); RemoveModel takes it out when the manager holds that model.
  void AddModel(Model* model);
  void RemoveModel(Model* model);
  int32_t GetCount() const { return static_cast<int32_t>(models_.size()); }

  // The model of that name from the "model" type, or null: an empty name
  // gives null without asking. The name is normalised as resource names
  // are. Remembers the name asked for.
  static Model* GetModel(const Symbol& name);
  // The same through a given type (null: none); the resource found, which
  // a type other than the manager may give.
  static RefObject* GetModel(ResourceType* modelType, const Symbol& name);
  // The last name asked for (cut at 255 bytes); it holds no symbol.
  static const char* GetLastName();

 private:
  Map<Symbol, Model*, SymbolIndexLess> models_{kMemModel};
};

}  // namespace vrk
