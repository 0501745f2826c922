// The projection programs of the VU1 code image: rigid program 9 and skinned
// program 7 draw shadow casters as flat, unlit strips straight into the
// shadow target through the projector's view matrix; rigid program 10 draws
// the receivers of a projected texture with texture values from the
// projector, rejecting whole batches and single triangles that miss it.
#pragma once
#include <cstdint>

#include "render/models/Vu1RigidPrograms.h"

// Per-draw input of the caster programs, relative to the input buffer.
namespace vu1caster {
inline constexpr uint32_t kRigidTemplate = 201;
inline constexpr uint32_t kRigidVertexScale = 179;
inline constexpr uint32_t kRigidView = 202;
inline constexpr uint32_t kRigidModel = 206;
inline constexpr uint32_t kRigidOutput = 217;
inline constexpr uint32_t kSkinBones = 40;  // 4 quadwords per bone
inline constexpr uint32_t kSkinTemplate = 160;
inline constexpr uint32_t kSkinVertexScale = 161;
inline constexpr uint32_t kSkinView = 162;
inline constexpr uint32_t kSkinBoneCount = 166;  // w
inline constexpr uint32_t kSkinOutput = 167;
inline constexpr uint32_t kSkinMaxBones = 60;  // target matrices at 4b, below the buffers
}  // namespace vu1caster

// Per-draw input of the receiver program, relative to the input buffer.
namespace vu1receiver {
inline constexpr uint32_t kTemplate = 201;     // w bit 4: chunk continuation
inline constexpr uint32_t kVertexScale = 202;  // w: the projector's near distance
inline constexpr uint32_t kWorld = 203;
inline constexpr uint32_t kTextureMatrix = 207;
inline constexpr uint32_t kClipMatrix = 211;
inline constexpr uint32_t kOutput = 217;
// Kept outside the buffers: the projector clip matrix and the empty packet.
inline constexpr uint32_t kProjectorClip = 0;
inline constexpr uint32_t kEmptyPacket = 20;
inline constexpr float kDepthBias = 0.0002f;
}  // namespace vu1receiver

inline constexpr uint32_t kVu1RigidCasterProgram = 9;
inline constexpr uint32_t kVu1ReceiverProgram = 10;
inline constexpr uint32_t kVu1SkinnedCasterProgram = 7;

Vu1ProgramFunction Vu1RigidCasterProgram();
Vu1ProgramFunction Vu1SkinnedCasterProgram();
Vu1ProgramFunction Vu1ReceiverProgram();

// Registers the three with VU1 under the code image's ids; false when an id
// already names another function.
bool RegisterVu1ShadowPrograms();
