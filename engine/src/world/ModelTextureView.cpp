#include "world/ModelTextureView.h"

#include <cmath>

#include "render/RenderInstance.h"
#include "render/RenderModel.h"

namespace vrk {

namespace {

Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 Add(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vector3 Scaled(const Vector3& v, float s) { return Vector3(v.x * s, v.y * s, v.z * s); }
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The world centre and radius of the slot's instance, false when the slot
// has no instance, no matrix or no model.
bool WorldSphere(const RenderInstance* object, const Matrix* matrix, Vector3& centre, float& radius) {
  if (object == nullptr || matrix == nullptr || object->GetModel() == nullptr) return false;
  Vector3 local;
  object->GetModel()->GetBoundingSphere(local, radius);
  Matrix::TransformPoint(centre, *matrix, local);
  return true;
}

}  // namespace

ModelTextureView* ModelTextureView::Store(List& list, ModelTextureView* view) {
  if (view == nullptr) return nullptr;
  for (ModelTextureView*& slot : list) {
    if (slot == nullptr) {
      slot = view;
      return view;
    }
  }
  const int count = list.GetCount();
  if (list.Add(view) == count) {
    delete view;  // the list could not grow
    return nullptr;
  }
  return view;
}

ModelTextureView* ModelTextureView::Create(List& list, RenderInstance* object, int32_t width, int32_t height) {
  ModelTextureView* view = new ModelTextureView(width, height);
  if (view == nullptr) return nullptr;
  view->SetObject(object, -1);
  return Store(list, view);
}

ModelTextureView* ModelTextureView::CreateForObjects(List& list, const Array<RenderInstance*>& objects,
                                                     int32_t width, int32_t height) {
  ModelTextureView* view = new ModelTextureView(width, height);
  if (view == nullptr) return nullptr;
  view->objects_ = objects;
  view->matrices_.Resize(objects.GetCount(), nullptr);
  return Store(list, view);
}

void ModelTextureView::Destroy(List& list, ModelTextureView* view) {
  if (view == nullptr) return;
  for (ModelTextureView*& slot : list) {
    if (slot == view) slot = nullptr;
  }
  delete view;
}

void ModelTextureView::SetObject(RenderInstance* object, int32_t position) {
  if (position < 0) {
    position = objects_.GetCount();
  }
  if (position >= objects_.GetCount()) {
    if (!objects_.Resize(position + 1, nullptr) || !matrices_.Resize(position + 1, nullptr)) {
      objects_.Resize(matrices_.GetCount());
      return;  // memory is short: the view keeps what it had
    }
  }
  for (int32_t i = 0; i < objects_.GetCount(); ++i) {
    if (i != position && objects_[i] == object) {
      objects_[i] = nullptr;
      matrices_[i] = nullptr;
    }
  }
  objects_[position] = object;
}

void ModelTextureView::SetObjectMatrix(int32_t slot, const Matrix* matrix) {
  if (slot >= 0 && slot < matrices_.GetCount()) matrices_[slot] = matrix;
}

void ModelTextureView::Aim(const Vector3& eye) {
  eye_ = eye;
  Vector3 sum;
  int32_t used = 0;
  for (int32_t i = 0; i < objects_.GetCount(); ++i) {
    Vector3 c;
    float r;
    if (!WorldSphere(objects_[i], matrices_[i], c, r)) continue;
    sum = Add(sum, c);
    ++used;
  }
  if (used == 0) return;
  const Vector3 centre = Scaled(sum, 1.0f / static_cast<float>(used));
  float radius = 0.0f;
  for (int32_t i = 0; i < objects_.GetCount(); ++i) {
    Vector3 c;
    float r;
    if (!WorldSphere(objects_[i], matrices_[i], c, r)) continue;
    const float reach = r + Length(Sub(c, centre));
    if (reach > radius) radius = reach;
  }
  const Vector3 d = Sub(centre, eye);
  distance_ = Length(d);
  const Vector3 u = distance_ > 0.0f ? Scaled(d, 1.0f / distance_) : d;
  const Vector3 side = Scaled(Cross(u, Vector3(1.0f, 0.0f, 0.0f)), 1.2f * radius);
  const Vector3 up = Cross(u, side);
  corners_[0] = Sub(Sub(centre, side), up);
  corners_[1] = Sub(Add(centre, side), up);
  corners_[2] = Add(Sub(centre, side), up);
  corners_[3] = Add(Add(centre, side), up);
}

ModelTextureViews::~ModelTextureViews() {
  for (ModelTextureView* view : list) ModelTextureView::Destroy(list, view);
}

}  // namespace vrk
