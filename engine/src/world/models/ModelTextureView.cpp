#include "world/models/ModelTextureView.h"

#include <cmath>

#include "render/device/RenderDevice.h"
#include "render/models/RenderInstance.h"
#include "render/models/RenderModel.h"
#include "render/decals/Shadow.h"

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
  if (!view->matrices_.Resize(objects.GetCount(), nullptr) || !view->counts_.Resize(objects.GetCount(), 0) ||
      view->objects_.GetCount() != objects.GetCount()) {
    delete view;  // memory is short
    return nullptr;
  }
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
    const int32_t had = objects_.GetCount();
    if (!objects_.Resize(position + 1, nullptr) || !matrices_.Resize(position + 1, nullptr) ||
        !counts_.Resize(position + 1, 0)) {
      objects_.Resize(had);
      matrices_.Resize(had);
      counts_.Resize(had);
      return;  // memory is short: the view keeps what it had
    }
  }
  for (int32_t i = 0; i < objects_.GetCount(); ++i) {
    if (i != position && objects_[i] == object) {
      objects_[i] = nullptr;
      matrices_[i] = nullptr;
      counts_[i] = 0;
    }
  }
  objects_[position] = object;
}

void ModelTextureView::SetObjectMatrix(int32_t slot, const Matrix* matrix, int32_t count) {
  if (slot < 0 || slot >= matrices_.GetCount()) return;
  matrices_[slot] = matrix;
  counts_[slot] = matrix != nullptr && count > 0 ? count : 0;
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

bool DrawModelTextureView(const ModelTextureView& view) {
  PS2RenderDevice* device = GetRenderDevice();
  if (device == nullptr) return false;
  Array<RenderModel*> models{kMemVrkScene};
  Array<const Matrix*> matrices{kMemVrkScene};
  Array<int32_t> counts{kMemVrkScene};
  for (int32_t i = 0; i < view.GetCount(); ++i) {
    const RenderInstance* object = view.GetObject(i);
    if (object == nullptr || object->GetModel() == nullptr || view.GetObjectMatrix(i) == nullptr) continue;
    const int32_t n = models.GetCount();
    if (models.Add(object->GetModel()) == n || matrices.Add(view.GetObjectMatrix(i)) == n ||
        counts.Add(view.GetObjectMatrixCount(i)) == n)
      return false;  // memory is short
  }
  // Without an instance to aim at there is no aim square to project through.
  if (models.IsEmpty() || !(view.GetDistance() > 0.0f)) return false;
  ShadowDescription desc;
  desc.casterCount = models.GetCount();
  desc.casterModels = models.begin();
  desc.casterMatrices = matrices.begin();
  desc.casterMatrixCounts = counts.begin();
  const Vector3& eye = view.GetEye();
  desc.lightPosition = Vector4(eye.x, eye.y, eye.z, 1.0f);
  // The window's first edge runs up the aim square and its second across,
  // so that the projection looks away from the eye.
  const int32_t kWindowCorners[4] = {0, 2, 1, 3};
  for (int32_t c = 0; c < 4; ++c) {
    const Vector3& corner = view.GetCorner(kWindowCorners[c]);
    desc.window[c] = Vector4(corner.x, corner.y, corner.z, 1.0f);
  }
  desc.nearDistance = view.GetDistance();
  desc.depth = view.GetValueA();
  desc.darkness = view.GetValueB();
  desc.width = static_cast<uint32_t>(view.GetWidth());
  desc.height = static_cast<uint32_t>(view.GetHeight());
  return BeginShadow(*device, desc) != nullptr;
}

ModelTextureViews::~ModelTextureViews() {
  for (ModelTextureView* view : list) ModelTextureView::Destroy(list, view);
}

}  // namespace vrk
