// Model texture views: a view that draws some render instances of a
// creature (a shadow caster) into a render target of its own. The world
// keeps every view in one list whose free slots are null; each view holds
// its instances with one word per instance (the instance's matrix, none for
// a new instance), its size, two view values, an active flag and its aim.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"
#include "foundation/Vector.h"

namespace vrk {

class RenderInstance;

class ModelTextureView : public CategoryAllocated<ModelTextureView> {
 public:
  static constexpr MemCategory kCategory = kMemVrkScene;
  static constexpr float kInitialValueA = 120.0f;
  static constexpr float kInitialValueB = 1.0f;
  using List = Array<ModelTextureView*>;

  // A view of the one instance (or of a copy of the array) with the size,
  // put in the list's first null slot or appended; null when memory is
  // short.
  static ModelTextureView* Create(List& list, RenderInstance* object, int32_t width, int32_t height);
  static ModelTextureView* CreateForObjects(List& list, const Array<RenderInstance*>& objects, int32_t width,
                                            int32_t height);
  // Nulls the view's slot and deletes the view.
  static void Destroy(List& list, ModelTextureView* view);

  // Puts the instance at the position (appended, with word none, when the
  // position is below 0; the arrays grow to reach a position past their
  // end); any other slot that held the instance is cleared.
  void SetObject(RenderInstance* object, int32_t position);
  // What an instance is drawn with (the slot's word): its matrix, or the
  // matrices its render object's bone table indexes, count of them.
  void SetObjectMatrix(int32_t slot, const Matrix* matrix, int32_t count = 1);
  void SetValueB(float value) { valueB_ = value; }
  void SetActive(bool active) { active_ = active; }

  // Aims the view from the eye at the instances that have a matrix: the
  // centre of their bounding spheres and a square around them all,
  // 1.2 times the radius to each side. Without such an instance only the
  // eye is kept.
  void Aim(const Vector3& eye);

  int32_t GetCount() const { return objects_.GetCount(); }
  RenderInstance* GetObject(int32_t i) const { return objects_[i]; }
  const Matrix* GetObjectMatrix(int32_t i) const { return matrices_[i]; }
  int32_t GetObjectMatrixCount(int32_t i) const { return counts_[i]; }
  float GetValueA() const { return valueA_; }
  float GetValueB() const { return valueB_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  bool IsActive() const { return active_; }
  const Vector3& GetEye() const { return eye_; }
  float GetDistance() const { return distance_; }
  // Lower left, lower right, upper left, upper right.
  const Vector3& GetCorner(int32_t i) const { return corners_[i]; }

 private:
  ModelTextureView(int32_t width, int32_t height) : width_(width), height_(height) {}
  static ModelTextureView* Store(List& list, ModelTextureView* view);

  Array<RenderInstance*> objects_{kMemMisc};
  Array<const Matrix*> matrices_{kMemMisc};
  Array<int32_t> counts_{kMemMisc};
  float valueA_ = kInitialValueA;
  float valueB_ = kInitialValueB;
  int32_t width_;
  int32_t height_;
  bool active_ = false;
  Vector3 eye_;
  float distance_ = 0.0f;
  Vector3 corners_[4];
};

// Draws the view on the render device: its instances that have a matrix
// are drawn, seen from its eye through its aim square, into a shadow
// texture of the view's size that is projected from the eye (the aim
// square the window, lower left, upper left, lower right, upper right; the
// view's distance the near distance, value A the depth of the projection,
// value B the darkness). The projection stays
// open for the receivers until EndProjection; false (nothing opened) when
// no instance has a matrix or the device cannot open the projection.
bool DrawModelTextureView(const ModelTextureView& view);

// The world's list of model texture views (capacity 64 at first), made at
// start-up; Destroy deletes the views still in it.
class ModelTextureViews : public Singleton<ModelTextureViews> {
 public:
  static constexpr MemCategory kCategory = kMemVrkScene;
  static constexpr int kInitialCapacity = 64;
  ~ModelTextureViews();
  ModelTextureView::List list{kInitialCapacity, kCategory};
};

}  // namespace vrk
