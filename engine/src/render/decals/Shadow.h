// Projected textures and shadows on the render device: a projection is
// opened, receivers are drawn a second time with the projected texture
// (RenderInstance::DrawProjected), and the projection is closed. A shadow
// first renders its casters, flat and unlit, into a render-target texture
// cleared to its darkness, which then is the projected texture.
#pragma once
#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/Vector.h"
#include "render/decals/Projector.h"

class PS2RenderDevice;
class RenderState;

namespace vrk {

class RenderModel;
class Texture;

struct ShadowDescription {
  int32_t casterCount = 0;
  RenderModel* const* casterModels = nullptr;
  // Per caster what it is drawn with: its world matrix (rigid), or the
  // matrices its model's bone table indexes (skinned); with their counts
  // (null: one each).
  const Matrix* const* casterMatrices = nullptr;
  const int32_t* casterMatrixCounts = nullptr;
  Vector4 lightPosition;  // the eye of the projection
  Vector4 window[4];      // C0-C3 (C0 and C3 opposite)
  float nearDistance = 1.0f;
  float depth = 10.0f;     // far = near + depth
  float darkness = 0.5f;   // 0-1: the grey the shadow texture is cleared to
  uint32_t width = 64;
  uint32_t height = 64;
};

struct TextureProjectionDescription {
  Texture* texture = nullptr;
  Vector4 lightPosition;
  Vector4 window[4];
  float nearDistance = 1.0f;
  float farDistance = 10.0f;
};

// Depth at which the shadow packets are filed.
inline constexpr float kShadowPacketDepth = 13000000.0f;
// Low word of the key of the shadow clear and of the caster meshes.
inline constexpr uint32_t kShadowCasterState = 0x30;

// Open a projection and make it current; null (with a report, nothing
// queued) when no record fits or the device is not inside a pass.
ProjectorRecord* BeginShadow(PS2RenderDevice& device, const ShadowDescription& desc);
ProjectorRecord* BeginTextureProjection(PS2RenderDevice& device, const TextureProjectionDescription& desc);
// Close the current projection: its record is popped and the projection
// opened before it (if any) is current again. Reported when none is open.
void EndProjection();
void EndTextureProjection();
// The projection receivers are drawn with; null when none is open.
const ProjectorRecord* CurrentProjector();

// Draws a model into the current render target without materials,
// textures or lighting (shadow casters); filed with stateObject. A rigid
// model is drawn with matrices[0]; a skinned one's bone i with
// matrices[boneTable[i]] (matrices[0] for an index not below count).
void DrawModelDirect(PS2RenderDevice& device, const RenderModel* model, RenderState* stateObject,
                     const Matrix* matrices, int32_t count, const Matrix& viewMatrix);

}  // namespace vrk
