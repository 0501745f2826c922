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
  // The fixed camera basis (-90 degrees about z, then about y) turned by
  // the angles about x, y and z in that order, placed at the position.
  void SetPositionAndAngles(const Vector3& position, const Vector3& angles);
  // Looks from eye at target with up as the up hint; an up nearly along
  // the view line is replaced by the line's components turned round.
  void SetLookAt(const Vector3& eye, const Vector3& target, const Vector3& up);
  // Minus the frame's z axis.
  Vector3 GetViewDirection() const { return Vector3(-frame_.m[2][0], -frame_.m[2][1], -frame_.m[2][2]); }
  const Matrix& GetFrame() const { return frame_; }
  float GetFieldOfView() const { return fieldOfView_; }
  // Radians; the camera code follows its camera's lens.
  void SetFieldOfView(float fieldOfView) { fieldOfView_ = fieldOfView; }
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
