#include "world/ModelSetInst.h"

namespace vrk {

int32_t ModelSetInst::AddRenderAnim(int32_t length) {
  RenderAnim a;
  a.length = length < 0 ? 0 : length;
  return anims_.Add(a);
}

const ModelSetInst::RenderAnim* ModelSetInst::GetRenderAnim(int32_t anim) const {
  return anim >= 0 && anim < anims_.GetCount() ? &anims_[anim] : nullptr;
}

int32_t ModelSetInst::GetRenderAnimLength(int32_t anim) const {
  const RenderAnim* a = GetRenderAnim(anim);
  return a ? a->length : 0;
}

template <class F>
void ModelSetInst::ForAnims(int32_t anim, F f) {
  if (anim == kAllAnims) {
    for (RenderAnim& a : anims_) f(a);
  } else if (anim >= 0 && anim < anims_.GetCount()) {
    f(anims_[anim]);
  }
}

void ModelSetInst::PlayRenderAnim(int32_t anim, int32_t frame, int32_t channel) {
  ForAnims(anim, [&](RenderAnim& a) {
    if (a.length == 0) return;
    a.frame = frame < 0 ? 0 : (frame >= a.length ? a.length - 1 : frame);
    a.channel = channel;
  });
}

void ModelSetInst::PlayRenderAnimBlend(int32_t anim, int32_t channel, float blendA, float blendB) {
  ForAnims(anim, [&](RenderAnim& a) {
    a.blendChannel = channel;
    a.blendA = blendA;
    a.blendB = blendB;
  });
}

void ModelSetInst::SetRenderAnimTime(int32_t anim, float time, int32_t mode) {
  ForAnims(anim, [&](RenderAnim& a) {
    a.time = time;
    a.timeMode = mode;
  });
}

void ModelSetInst::SetRenderAnimParams(int32_t anim, bool paramA, bool paramB) {
  ForAnims(anim, [&](RenderAnim& a) {
    a.paramA = paramA;
    a.paramB = paramB;
  });
}

void ModelSetInst::SetRenderAnimMode(int32_t anim, bool mode) {
  ForAnims(anim, [&](RenderAnim& a) { a.mode = mode; });
}

void ModelSetInst::SetTransform(const Matrix& matrix) {
  transform_ = matrix;
  hasTransform_ = true;
}

void ModelSetInst::AddMarker(const Marker& marker) {
  for (Marker& m : markers_) {
    if (m.id == marker.id) {
      m = marker;
      return;
    }
  }
  markers_.Add(marker);
}

bool ModelSetInst::GetMarkerTransform(int32_t id, Marker& out) const {
  if (!hasTransform_) return false;
  for (const Marker& m : markers_) {
    if (m.id != id) continue;
    out = m;
    Matrix::TransformPoint(out.position, transform_, m.position);
    Matrix rotation, combined;
    Matrix::FromEuler(rotation, m.rotation);
    Matrix::Multiply(combined, transform_, rotation);  // the marker's turn, then the placement
    Matrix::GetEulerAngles(out.rotation, combined);
    return true;
  }
  return false;
}

}  // namespace vrk
