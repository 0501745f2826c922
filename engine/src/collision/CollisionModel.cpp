#include "collision/CollisionModel.h"

#include <cmath>

namespace vrk {

void CollisionModel::GetWorldBox(const Matrix& matrix, Vector3& min, Vector3& max) const {
  const Vector3 lo = GetMin(), hi = GetMax();
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 local((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z);
    Vector3 p;
    Matrix::TransformPoint(p, matrix, local);
    if (corner == 0) {
      min = p;
      max = p;
      continue;
    }
    min = Vector3(std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z));
    max = Vector3(std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z));
  }
}

}  // namespace vrk
