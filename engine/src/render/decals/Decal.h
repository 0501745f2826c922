// Projected decals: a texture projected once onto the geometry under it and
// kept as a small mesh of its own. BeginDecal opens a texture projection and
// a capture; the Capture pass of the receiving render instances reads their
// vertex positions straight out of the meshes' DMA chains and keeps the
// triangles inside the projection volume (cut at its planes); EndDecal
// returns a decal that draws those strips every frame through the decal
// program without touching the receivers again.
#pragma once
#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/Vector.h"
#include "render/decals/Projector.h"
#include "render/device/RenderDevice.h"

namespace vrk {

class Texture;

struct DecalDescription {
  Texture* texture = nullptr;
  Vector4 lightPosition;  // the eye of the projection
  Vector4 window[4];      // C0-C3 (C0 and C3 opposite)
  float nearDistance = 1.0f;
  float farDistance = 10.0f;
};

// Vertices a decal packet carries at most (the decal program's batch).
inline constexpr uint32_t kDecalBatchVertices = 72;
// Flag words of captured vertices: no drawing kick, and the winding bit.
inline constexpr uint32_t kDecalNoKick = 0x10000;
inline constexpr uint32_t kDecalWinding = 0x100;

// A captured decal: GS packets for the decal program, linked by DMA next
// tags, the last one a ret tag, in render memory.
class Decal : public RenderDeviceObject {
 public:
  Decal(const Vector4& centre, float radius, uint32_t packets, Texture* texture);
  ~Decal() override;  // frees every packet of the list
  Decal(const Decal&) = delete;
  Decal& operator=(const Decal&) = delete;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Queues the decal in the building frame: colour is 0xAARRGGBB, texture
  // the one to draw with (null: the decal's, else the device's white one),
  // flags the immediate primitive flags that give state and layer.
  void Draw(uint32_t flags, uint32_t colour, Texture* texture);
  void GetSphere(Vector4* centre, float* radius) const;
  // The first packet's EE address.
  uint32_t GetPackets() const { return packets_; }

 private:
  Vector4 centre_;
  float radius_;
  uint32_t packets_;
  Texture* texture_;
};

// Opens the projection and the capture. False (with a report, nothing
// opened) when a capture is already open, no pass is open or no projector
// record is free.
bool BeginDecal(PS2RenderDevice& device, const DecalDescription& desc);
// Finishes the capture, closes the projection and gives the decal; null
// when nothing was captured (or no capture was open).
Decal* EndDecal();
// True while a capture is open.
bool DecalCaptureOpen();

}  // namespace vrk
