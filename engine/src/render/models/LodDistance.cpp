#include "render/models/LodDistance.h"

namespace vrk {

float LodDistanceScale = 1.0f;

namespace {
Vector3 g_lodCamera;
}  // namespace

const Vector3& GetLodCameraPosition() { return g_lodCamera; }
void SetLodCameraPosition(const Vector3& position) { g_lodCamera = position; }

}  // namespace vrk
