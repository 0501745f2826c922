// The small objects a cell group builds from its placement records: marker
// instances (placed objects with their models and render data blocks, shown
// while a cell that lists them is active), origin points, map planes, and
// the occluding boxes of cells.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "render/device/RenderObject.h"
#include "world/models/Model.h"

namespace vrk {

class CellGroup;
class MarkerInstance;
struct MapPlaneRecord;

// Told when a marker's render object appears (after an activation that
// found one) and when the marker goes away.
class MarkerObserver : public RefObject {
 public:
  virtual void OnMarkerShown(MarkerInstance& marker) = 0;
  virtual void OnMarkerGone(MarkerInstance& marker) = 0;
};

class MarkerInstance : public CategoryAllocated<MarkerInstance> {
 public:
  static constexpr MemCategory kCategory = kMemCell;
  // Flag bits.
  static constexpr uint16_t kMarkerFlag = 0x01;      // bit 0 of the record's flags
  static constexpr uint16_t kInCell = 0x10;          // a cell of the group lists the marker
  static constexpr uint16_t kFromDataBlocks = 0x20;  // render objects come from the data blocks

  // One model slot: its models (the first is the one drawn).
  using ModelSlot = Array<RefPtr<Model>>;
  // A render data block and the render object made from it, if any.
  struct DataBlock {
    MemoryBuffer block;
    RefPtr<RenderObject> renderObject;
  };

  MarkerInstance() = default;
  ~MarkerInstance();
  MarkerInstance(const MarkerInstance&) = delete;
  MarkerInstance& operator=(const MarkerInstance&) = delete;

  // Fills the instance. The names are kept in lower case. modelIndices is
  // the record's raw list (kept when not empty); models and dataBlocks are
  // taken over (the sources are left empty); modelNames are kept only when
  // the models came from them (no model indices).
  void Init(const Vector3& position, const float rotation[3], CellGroup* group, const Array<int32_t>& modelIndices,
            Array<ModelSlot>& models, const Symbol& name, const Symbol& secondName,
            const Array<Symbol>& modelNames, bool markerFlag, Array<MemoryBuffer>& dataBlocks);

  const Vector3& GetPosition() const { return position_; }
  const float* GetRotation() const { return rotation_; }
  CellGroup* GetGroup() const { return group_; }
  const Symbol& GetName() const { return name_; }
  const Symbol& GetSecondName() const { return secondName_; }
  uint16_t GetFlags() const { return flags_; }
  void AddFlags(uint16_t flags) { flags_ |= flags; }
  bool KeepsModelNames() const { return modelNames_.GetCount() > 0; }

  int GetSlotCount() const { return models_.GetCount(); }
  // Model `alternative` of slot `slot`, or null when either is out of range.
  Model* GetModel(int alternative, int slot) const;
  const Array<int32_t>& GetModelIndices() const { return modelIndices_; }
  const Array<Symbol>& GetModelNames() const { return modelNames_; }
  const Array<DataBlock>& GetDataBlocks() const { return dataBlocks_; }
  // Whether the first model of the first slot exists and is renderable.
  bool IsRenderable() const;

  // How many active cells hold the marker. AddUser activates on the first
  // user, RemoveUser deactivates on the last; both return the new count.
  uint8_t GetUserCount() const { return users_; }
  uint8_t AddUser();
  uint8_t RemoveUser();

  // Shows the marker's models: without cell streaming each slot's first
  // model gets its render data from the world's model render source.
  // Nothing happens unless the marker is renderable.
  void Activate();
  // Tells the observer, detaches the models' render data and drops the
  // render objects made for the named models.
  void Deactivate();
  // The render object remembered by the last activation (a named model's
  // own object, or a model's render model), or null.
  const void* GetShownObject() const { return shown_; }
  const Array<RefPtr<RenderObject>>& GetRenderObjects() const { return renderObjects_; }

  void SetObserver(MarkerObserver* observer) { observer_ = observer; }
  MarkerObserver* GetObserver() const { return observer_.Get(); }

 private:
  Vector3 position_;
  float rotation_[3] = {};
  CellGroup* group_ = nullptr;
  Symbol name_;
  Symbol secondName_;
  uint8_t users_ = 0;
  uint16_t flags_ = 0;
  Array<ModelSlot> models_{kCategory};
  Array<int32_t> modelIndices_{kCategory};
  Array<Symbol> modelNames_{kCategory};
  Array<DataBlock> dataBlocks_{kCategory};
  Array<RefPtr<RenderObject>> renderObjects_{kCategory};
  const void* shown_ = nullptr;
  RefPtr<MarkerObserver> observer_;
};

// A named frame placed in the world.
class OriginPoint : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemCell;
  using RefObject::operator new;
  using RefObject::operator delete;
  // name is kept in lower case.
  OriginPoint(const Matrix& matrix, const String& name, const Vector3& second);
  const Matrix& GetMatrix() const { return matrix_; }
  const String& GetName() const { return name_; }
  const Vector3& GetSecond() const { return second_; }

 private:
  Matrix matrix_;
  String name_;
  Vector3 second_;
};

// A rectangle in the x-y plane with the image drawn on it (none when the
// record names no texture or the texture is not loaded).
class MapPlane : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemCell;
  using RefObject::operator new;
  using RefObject::operator delete;
  explicit MapPlane(const MapPlaneRecord& record);
  const Symbol& GetName() const { return name_; }
  float GetMinX() const { return minX_; }
  float GetMinY() const { return minY_; }
  float GetMaxX() const { return maxX_; }
  float GetMaxY() const { return maxY_; }
  RefObject* GetImage() const { return image_.Get(); }

 private:
  Symbol name_;
  float minX_, minY_, maxX_, maxY_;
  RefPtr<RefObject> image_;
};

// An occluding box of a cell: its eight corners and name; active after
// construction, with no screen region drawn for it yet (draw key -1).
struct Occluder {
  Vector3 corners[8];
  Symbol name;
  uint8_t active = 1;
  int32_t drawKey = -1;
};

}  // namespace vrk
