// Flat quads of 32-byte vertices {x, y, z, colour (A8R8G8B8, 0xFF full),
// u, v, two unused words} drawn with an immediate-draw mode word (the
// device's kImm* and material flags): in world space, or over the screen
// with x and y as fractions of the view. Each quad goes round its four
// corners. Lens flares and their glare draw so.
#pragma once
#include <cstdint>

#include "render/device/RenderDevice.h"

namespace vrk {

class Texture;

using QuadVertex = PS2RenderDevice::QuadVertex;

// Quads in world coordinates, filed at depth (the mode's given-depth bit
// keeps it; otherwise the device sorts by the quads' own depth). A null
// texture draws white.
void DrawWorldQuads(PS2RenderDevice& device, Texture* texture, const QuadVertex* vertices, uint32_t quads,
                    uint32_t mode, float depth);
// Quads over the view: x right and y down in fractions of it.
void DrawScreenQuads(PS2RenderDevice& device, Texture* texture, const QuadVertex* vertices, uint32_t quads,
                     uint32_t mode, float depth);

// The quad's colour as the immediate vertices take it: bytes R, G, B, A in
// memory order on the GS scale (0x80 = full).
uint32_t QuadColourToGs(uint32_t argb);

}  // namespace vrk
