// A camera view: a frame (rows x, y, z axes and the position; the camera
// looks along minus z) and the lens values. Cell groups create one per
// placed camera.
#pragma once
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Vector.h"

namespace vrk {

class CameraView : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemVrkRender;
  // The aspect cell cameras use.
  static constexpr float kCellAspect = 1.3333334f;

  CameraView(float fieldOfView, float aspect, float nearDistance, float farDistance)
      : frame_(Matrix::kIdentity), fieldOfView_(fieldOfView), aspect_(aspect), near_(nearDistance), far_(farDistance) {}

  void SetFrame(const Matrix& frame) { frame_ = frame; }
  const Matrix& GetFrame() const { return frame_; }
  float GetFieldOfView() const { return fieldOfView_; }
  float GetAspect() const { return aspect_; }
  float GetNear() const { return near_; }
  float GetFar() const { return far_; }

 private:
  Matrix frame_;
  float fieldOfView_;
  float aspect_;
  float near_;
  float far_;
};

}  // namespace vrk
