// Where placed models get their render data: the world's terrain model
// type gives a shared model its render model (by the group's name and the
// model's index) or one named instance a render object of its own. The
// world installs its source at start-up; without one nothing is attached.
#pragma once
#include <cstdint>

#include "foundation/Symbol.h"

namespace vrk {

class Model;
class RenderObject;

class ModelRenderSource {
 public:
  virtual ~ModelRenderSource() = default;
  // Gives a shared model its render data; true when data were found.
  virtual bool AttachIndexedModel(Model& model, const Symbol& key, int32_t index) = 0;
  // Gives one named instance its render object (the caller takes a counted
  // reference), or null.
  virtual RenderObject* AttachNamedModel(Model& model, const Symbol& key, const Symbol& instanceName, int32_t a,
                                         int32_t b) = 0;
  // Between these two, data a model takes stay with the source until the
  // end (whole bigfiles are read at once then); the end drops what was
  // taken. A source that keeps nothing has nothing to do.
  virtual bool BeginImmediateLoad() { return true; }
  virtual void EndImmediateLoad() {}
  // Drops everything the source keeps.
  virtual void Clear() {}

  // The world's source (not owned), or null.
  static ModelRenderSource* GetWorld();
  static void SetWorld(ModelRenderSource* source);
};

}  // namespace vrk
