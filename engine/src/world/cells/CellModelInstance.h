// Cell model instances: one model placed in a cell group at a fixed
// transform. The group's builder creates one per placed-instance record;
// the cells that list it link it while they are resident (it then gets its
// render data from the world's terrain-model source, a render instance and
// its wave-animated materials) and unlink it when they go. Its collision
// body lives from construction to destruction.
//
// An instance made with a negative model index is named: it draws its
// model under data of its own (looked up by the group's name and its own
// name), and its index reads 0.
#pragma once
#include <cstdint>

#include "collision/Collideable.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "render/device/RenderObject.h"
#include "world/cells/CellGroup.h"
#include "world/models/Model.h"

namespace vrk {

class CellModelInstance;
class RenderInstance;
struct TerrainSimEntry;

// The collision body of an instance: its parts sit at the instance's
// transform.
class CellModelCollideable : public Collideable {
 public:
  static constexpr int32_t kKind = 2;
  explicit CellModelCollideable(CellModelInstance* owner);
  void GetPartMatrix(const int16_t* part, Matrix& out) override;
  int32_t GetKind() const override { return kKind; }

 private:
  CellModelInstance* instance_;
};

class CellModelInstance : public TerrainInstance {
 public:
  static constexpr MemCategory kCategory = kMemTerrain;

  // Takes a reference to model and, when it has a collision model, gives
  // the instance its collision body (registered under the model's name).
  // ownData (the record carried data of its own) or extraFlag make the
  // instance keep the render object its named data give.
  CellModelInstance(const Symbol& name, const Matrix& transform, const Symbol& groupName, bool ownData,
                    bool extraFlag, int32_t index, Model* model, uint8_t instanceByte);
  ~CellModelInstance() override;
  CellModelInstance(const CellModelInstance&) = delete;
  CellModelInstance& operator=(const CellModelInstance&) = delete;

  // Makes the instance drawable: render data from the world's source
  // (unless cells stream: then only what the model has), a render instance
  // of the model's render model, and its wave tracks bound to the wave
  // animation manager. Nothing for a model without render data of its own;
  // nothing more for an instance already linked.
  void Link();
  // Undoes Link; with notify the model's observers are told. Nothing for an
  // instance that is not linked.
  void Unlink(bool notify);

  // The cells that list the instance: the first resident one raises the
  // model's use count and links it, the last one to go lowers the count
  // and unlinks it (telling the model's observers when its count reached
  // 0). Nothing for an instance without a model.
  void AddCellUser();
  void RemoveCellUser();
  int32_t GetCellUsers() const { return cellUsers_; }

  void SetWaveRegistered(bool on) { waveRegistered_ = on; }
  bool IsWaveRegistered() const { return waveRegistered_; }
  // Sets the material colour (material id, four components) of the render
  // instance; nothing without one.
  void SetColour(int32_t id, float a, float b, float c, float d);
  // Hands a terrain render-simulation entry (its second word and its value)
  // to the model as a render-animation track.
  void BindRenderSim(const TerrainSimEntry& entry);

  Model* GetModel() const { return model_.Get(); }
  const Matrix& GetTransform() const { return transform_; }
  const Symbol& GetGroupName() const { return groupName_; }
  int16_t GetIndex() const { return index_; }
  bool IsNamed() const { return named_; }
  bool HasOwnRenderData() const { return ownData_; }
  uint8_t GetInstanceByte() const { return GetKind(); }
  RenderInstance* GetRenderInstance() const { return renderInstance_; }
  RenderObject* GetOwnRenderObject() const { return ownObject_.Get(); }
  CellModelCollideable* GetCollisionBody() const { return body_; }

  // Runs the model's render-animation tracks against the linked instance at
  // time (the global render-animation time).
  void RunRenderAnimTracks(float time);

 private:
  // Binds the render instance to the wave oscillators its model's wave
  // tracks name.
  void RegisterWaves();
  void UnregisterWaves();

  RefPtr<Model> model_;
  CellModelCollideable* body_ = nullptr;
  Matrix transform_;
  RenderInstance* renderInstance_ = nullptr;
  RefPtr<RenderObject> ownObject_;
  Symbol groupName_;
  int16_t index_ = 0;
  bool named_ = false;
  bool ownData_ = false;
  bool waveRegistered_ = false;
  uint16_t cellUsers_ = 0;
};

}  // namespace vrk
