#include "tools/RenderModelWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace tools {

namespace {

class Bytes {
 public:
  void U8(uint32_t v) { out_.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v);
    U16(v >> 16);
  }
  void F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    U32(bits);
  }
  void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    U32(a);
    U32(b);
    U32(c);
    U32(d);
  }
  void Zeros(size_t n) { out_.insert(out_.end(), n, 0); }
  void Align16() { Zeros((16 - out_.size() % 16) % 16); }
  size_t Size() const { return out_.size(); }
  void Patch32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  std::vector<uint8_t>& Out() { return out_; }

 private:
  std::vector<uint8_t> out_;
};

constexpr uint16_t kMeshShared = 0x20;
constexpr uint32_t kDistanceRanges = 0x40;
constexpr uint32_t kTagCnt = 0x10000000;
constexpr uint32_t kTagRef = 0x30000000;
constexpr uint32_t kTagRet = 0x60000000;
constexpr uint32_t kVifNop = 0;
constexpr uint32_t kStcycl11 = 0x01000101;
constexpr uint32_t kStcycl31 = 0x01000103;  // CL 3, WL 1: one stream to every third quadword
constexpr uint32_t kGifTagHigh = 0x302E4000;  // NREG 3, PRE, triangle strip, Gouraud, textured, blended
constexpr uint32_t kRegsStRgbaqXyzf2 = 0x412;
constexpr uint32_t kEop = 0x8000;

// UNPACK formats (components - 1) << 2 | size (0: 32 bits, 1: 16, 2: 8).
constexpr uint32_t kV3_32 = 8, kV3_16 = 9, kV3_8 = 10, kV4_32 = 12, kV4_16 = 13, kV4_8 = 14;
constexpr uint32_t kUnpackUsn = 0x4000, kUnpackFlg = 0x8000;

// An UNPACK of count elements to the buffer-relative quadword at.
uint32_t Unpack(uint32_t format, uint32_t count, uint32_t at, bool usn = false) {
  return 0x60000000 | format << 24 | (count & 0xFF) << 16 | (usn ? kUnpackUsn : 0) | kUnpackFlg | at;
}
uint32_t Mscal(uint16_t entry) { return 0x14000000 | entry; }
constexpr uint32_t kMscnt = 0x17000000;

// A batch: vertices with their strip parity and restart marks.
struct BatchVertex {
  const RenderModelVertex* v;
  uint32_t parity;
  bool restart;
};
using Batch = std::vector<BatchVertex>;

// Splits a chain's strips into batches of at most 58 vertices; a strip cut
// at a batch end goes on after its last two vertices, repeated as a restart.
std::vector<Batch> Batches(const RenderModelChain& chain) {
  std::vector<Batch> batches;
  Batch current;
  for (const std::vector<RenderModelVertex>& strip : chain.strips) {
    for (size_t j = 0; j < strip.size(); ++j) {
      if (current.size() == kRenderModelBatchVertices) {
        batches.push_back(current);
        current.clear();
        if (j >= 2) {
          current.push_back({&strip[j - 2], static_cast<uint32_t>((j - 2) & 1), true});
          current.push_back({&strip[j - 1], static_cast<uint32_t>((j - 1) & 1), true});
        }
      }
      current.push_back({&strip[j], static_cast<uint32_t>(j & 1), j < 2});
    }
  }
  if (!current.empty()) batches.push_back(current);
  return batches;
}

// The quadword q of a batch vertex as VU1 is to receive it: the third one
// with its winding and restart bits.
std::array<int32_t, 4> Quadword(const BatchVertex& bv, int q) {
  std::array<int32_t, 4> w;
  std::memcpy(w.data(), bv.v->q[q], sizeof w);
  if (q == 2) {
    w[1] = static_cast<int32_t>((static_cast<uint32_t>(w[1]) & ~1u) | bv.parity);
    w[2] = static_cast<int32_t>((static_cast<uint32_t>(w[2]) & ~1u) | (bv.restart ? 1u : 0u));
  }
  return w;
}

// The smallest UNPACK format that gives every vertex's quadword q exactly
// (a three-component unpack writes 0 to w). The third quadword goes as
// bytes when it can (V4-8 unsigned, else V3-8 signed), the others never do.
uint32_t StreamFormat(const Batch& batch, int q, bool& usn) {
  bool wZero = true, fits16 = true, fitsU8 = true, fitsS8 = true;
  for (const BatchVertex& bv : batch) {
    const std::array<int32_t, 4> w = Quadword(bv, q);
    wZero = wZero && w[3] == 0;
    for (int32_t c : w) {
      fits16 = fits16 && c >= -32768 && c <= 32767;
      fitsU8 = fitsU8 && c >= 0 && c <= 255;
      fitsS8 = fitsS8 && c >= -128 && c <= 127;
    }
  }
  usn = false;
  if (q == 2 && fitsU8) {
    usn = true;
    return kV4_8;
  }
  if (q == 2 && fitsS8 && wZero) return kV3_8;
  if (wZero) return fits16 ? kV3_16 : kV3_32;
  return fits16 ? kV4_16 : kV4_32;
}

// Appends the batch's quadword q of every vertex in the format, padded to
// a whole word.
void StreamData(std::vector<uint32_t>& out, const Batch& batch, int q, uint32_t format) {
  const uint32_t components = (format >> 2) + 1, bytes = 4u >> (format & 3);
  std::vector<uint8_t> data;
  for (const BatchVertex& bv : batch) {
    const std::array<int32_t, 4> w = Quadword(bv, q);
    for (uint32_t c = 0; c < components; ++c)
      for (uint32_t b = 0; b < bytes; ++b) data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(w[c]) >> (8 * b)));
  }
  data.resize((data.size() + 3) / 4 * 4, 0);
  for (size_t i = 0; i < data.size(); i += 4)
    out.push_back(data[i] | data[i + 1] << 8 | data[i + 2] << 16 | static_cast<uint32_t>(data[i + 3]) << 24);
}

// One batch as VIF codes: the header to quadword 0, then the three
// streams with a 3-cycle write so that vertex k lands in quadwords
// 1 + 3k, 2 + 3k and 3 + 3k, then the program start.
void BatchWords(std::vector<uint32_t>& out, const Batch& batch, uint32_t flags, uint32_t start) {
  const uint32_t n = static_cast<uint32_t>(batch.size());
  out.insert(out.end(), {kStcycl11, Unpack(kV4_32, 1, 0), n | kEop, kGifTagHigh, kRegsStRgbaqXyzf2, flags});
  out.push_back(kStcycl31);
  for (int q = 0; q < 3; ++q) {
    bool usn = false;
    const uint32_t format = StreamFormat(batch, q, usn);
    out.push_back(Unpack(format, n, 1 + q, usn));
    StreamData(out, batch, q, format);
  }
  out.push_back(start);
}

void PadToQuadword(std::vector<uint32_t>& words) {
  while (words.size() % 4 != 0) words.push_back(kVifNop);
}

void Words(Bytes& b, const std::vector<uint32_t>& words) {
  for (uint32_t w : words) b.U32(w);
}

// Data of referenced batches, written after the chains; the ref tags that
// name them are patched then.
struct Deferred {
  size_t tagAt;
  std::vector<uint32_t> words;
};

// Rigid mesh chains (kind 1) carry the model's vertex scale themselves: the
// packet sends only the instance matrix, and the rigid programs read the
// scale from the quadword after it (179) in the first batch's buffer half.
constexpr uint32_t kRigidVertexScaleAt = 179;

void WriteChain(Bytes& b, const RenderModelChain& chain, bool allowRefs, const float* vertexScale,
                std::vector<Deferred>& deferred) {
  const std::vector<Batch> batches = Batches(chain);
  const bool referenced = chain.referenced && allowRefs;
  std::vector<uint32_t> inPacket;
  if (vertexScale != nullptr && !batches.empty()) {
    inPacket.insert(inPacket.end(), {kStcycl11, Unpack(kV4_32, 1, kRigidVertexScaleAt)});
    for (int i = 0; i < 4; ++i) {
      uint32_t bits;
      std::memcpy(&bits, &vertexScale[i], 4);
      inPacket.push_back(bits);
    }
  }
  std::vector<std::vector<uint32_t>> refs;
  for (size_t i = 0; i < batches.size(); ++i) {
    std::vector<uint32_t>& to = referenced ? refs.emplace_back() : inPacket;
    BatchWords(to, batches[i], chain.batchFlags, i == 0 ? Mscal(chain.entry) : kMscnt);
    if (referenced) PadToQuadword(to);
  }
  if (!inPacket.empty()) {
    PadToQuadword(inPacket);
    b.Quad(kTagCnt | static_cast<uint32_t>(inPacket.size() / 4), 0, kVifNop, kVifNop);
    Words(b, inPacket);
  }
  for (std::vector<uint32_t>& words : refs) {
    deferred.push_back({b.Size(), words});
    b.Quad(kTagRef | static_cast<uint32_t>(words.size() / 4), 0, kVifNop, kVifNop);
  }
  // The ret tag leaves the default write cycle behind for the packets that
  // follow the chain.
  b.Quad(kTagRet, 0, batches.empty() ? kVifNop : kStcycl11, kVifNop);
}

const RenderModelChain& ChainOrEmpty(const std::vector<RenderModelChain>& chains, size_t i) {
  static const RenderModelChain kEmpty;
  return i < chains.size() ? chains[i] : kEmpty;
}

}  // namespace

std::vector<uint8_t> WriteRenderModel(const RenderModelImage& image, std::vector<uint32_t>* chainOffsets) {
  Bytes b;
  const size_t meshCount = image.meshes.size();
  const bool skinned = image.kind == 2, chunked = image.kind == 4, meshChains = image.kind == 1 || image.kind == 3;
  b.U8(image.kind);
  b.U8(static_cast<uint32_t>(image.bones.size()));
  b.U8(static_cast<uint32_t>(meshCount));
  b.U8(image.renderAnimCount);
  b.U16(0);
  b.U16(image.textureCount);
  b.U32(image.flags);
  b.F32(image.headerValue);
  for (float f : image.boundsMin) b.F32(f);
  b.F32(image.radius);
  for (float f : image.boundsMax) b.F32(f);
  b.U32(0);
  for (float f : image.vertexScale) b.F32(f);

  // The chains in the order they are written.
  std::vector<const RenderModelChain*> chains;
  std::vector<uint16_t> entries;
  for (const RenderModelMesh& m : image.meshes) {
    b.U16(m.flags);
    b.U16(m.gsState);
    b.F32(m.depthBias);
    const bool shared = (m.flags & kMeshShared) != 0;
    b.U32(skinned || chunked ? m.count : (shared ? m.sharedOffset : 0));
    if (meshChains && !shared) chains.push_back(&ChainOrEmpty(m.chains, 0));
    if ((skinned && !shared) || chunked) {
      for (size_t i = 0; i < m.count; ++i) chains.push_back(&ChainOrEmpty(m.chains, i));
    }
  }
  if (skinned) {
    for (const RenderModelMesh& m : image.meshes) {
      if ((m.flags & kMeshShared) != 0) continue;
      for (size_t i = 0; i < m.count; ++i) {
        b.U32(0);  // chain address, filled in at load
        const std::vector<uint16_t> bones = i < m.subBlockBones.size() ? m.subBlockBones[i] : std::vector<uint16_t>{};
        for (size_t k = 0; k < 32; ++k) b.U16(k < bones.size() ? bones[k] : (k == bones.size() ? 0xFFFF : 0));
      }
    }
    if (!image.variant) {
      for (uint32_t bone : image.bones) b.U32(bone);
    }
  }
  if (chunked) {
    for (const RenderModelMesh& m : image.meshes) {
      for (size_t i = 0; i < m.count; ++i) {
        const std::array<int16_t, 6> box = i < m.chunkBoxes.size() ? m.chunkBoxes[i]
                                                                   : std::array<int16_t, 6>{-1, -1, -1, 1, 1, 1};
        for (int16_t v : box) b.U16(static_cast<uint16_t>(v));
        b.U32(0);
      }
    }
  }
  if (!image.variant) {
    for (size_t i = 0; i < meshCount; ++i) {
      const RenderModelMaterial m = i < image.materials.size() ? image.materials[i] : RenderModelMaterial{};
      b.U32(m.colour);
      b.U16(m.textureIndex);
      b.U16(m.frameCount);
      b.U32(m.animId);
      b.U32(m.flags);
    }
    b.Zeros(size_t{image.textureCount} * 4);
    if (!chunked && (image.flags & kDistanceRanges) != 0) {
      for (const RenderModelMesh& m : image.meshes) {
        b.F32(m.nearDistance);
        b.F32(m.farDistance);
      }
    }
  }
  b.Align16();
  std::vector<Deferred> deferred;
  for (const RenderModelChain* chain : chains) {
    if (chainOffsets != nullptr) chainOffsets->push_back(static_cast<uint32_t>(b.Size()));
    WriteChain(b, *chain, !image.variant, image.kind == 1 ? image.vertexScale : nullptr, deferred);
  }
  for (const Deferred& d : deferred) {
    b.Patch32(d.tagAt + 4, static_cast<uint32_t>(b.Size()));
    Words(b, d.words);
  }
  return std::move(b.Out());
}

RenderModelImage AnimatedRigidModel(const std::vector<RenderAnimMaterial>& anims) {
  RenderModelImage image;
  std::set<uint8_t> ids;
  uint16_t texture = 0;
  for (const RenderAnimMaterial& a : anims) {
    image.meshes.push_back(RenderModelMesh{});
    RenderModelMaterial m;
    m.textureIndex = texture;
    m.frameCount = a.frames;
    m.animId = static_cast<uint8_t>((a.id & 0x7F) | (a.group & 1) << 7);
    m.flags = a.flags;
    image.materials.push_back(m);
    texture = static_cast<uint16_t>(texture + a.frames);
    ids.insert(a.id);
  }
  image.renderAnimCount = static_cast<uint8_t>(ids.size());
  image.textureCount = texture;
  return image;
}

namespace {

// Mesh units per world unit: vertex positions are whole numbers.
constexpr float kBoxMeshUnits = 64.0f;
constexpr int32_t kTexOne = 4096;  // 1.0 in the 4.12 texture values

// A vertex: position, texture coordinates and a white, opaque colour.
RenderModelVertex MeshVertex(float x, float y, float z, int32_t s, int32_t t) {
  RenderModelVertex v;
  v.q[0][0] = static_cast<int32_t>(x * kBoxMeshUnits);
  v.q[0][1] = static_cast<int32_t>(y * kBoxMeshUnits);
  v.q[0][2] = static_cast<int32_t>(z * kBoxMeshUnits);
  v.q[1][0] = s;
  v.q[1][1] = t;
  for (int i = 0; i < 4; ++i) v.q[2][i] = 0x80;
  return v;
}

// A vertex of the unlit skinned program that follows one sub-block bone
// alone: the bone's address (four quadwords a bone) in the w of the second
// quadword, and a second bone at address 0 with weight 0 in the w of the
// first; the colour quadword keeps its opaque alpha.
RenderModelVertex SkinnedMeshVertex(float x, float y, float z, int32_t s, int32_t t, int32_t bone) {
  RenderModelVertex v = MeshVertex(x, y, z, s, t);
  v.q[1][3] = bone * 4;
  return v;
}

void SetBounds(RenderModelImage& image, float hx, float hy, float hz, float minY) {
  image.boundsMin[0] = -hx;
  image.boundsMin[1] = minY;
  image.boundsMin[2] = -hz;
  image.boundsMax[0] = hx;
  image.boundsMax[1] = hy;
  image.boundsMax[2] = hz;
  const float ry = std::max(hy, -minY);
  image.radius = std::sqrt(hx * hx + ry * ry + hz * hz);
  for (float& s : image.vertexScale) s = 1.0f / kBoxMeshUnits;
}

}  // namespace

RenderModelImage TexturedBoxModel(float hx, float hy, float hz, uint32_t colour) {
  // Each face: a corner, then the two edge directions (u, v) whose cross
  // product points out of the box.
  struct Face {
    float corner[3];
    float u[3];
    float v[3];
  };
  const Face kFaces[6] = {
      {{1, -1, -1}, {0, 2, 0}, {0, 0, 2}},  {{-1, 1, -1}, {0, -2, 0}, {0, 0, 2}},  // +x, -x
      {{1, 1, -1}, {-2, 0, 0}, {0, 0, 2}},  {{-1, -1, -1}, {2, 0, 0}, {0, 0, 2}},  // +y, -y
      {{-1, -1, 1}, {2, 0, 0}, {0, 2, 0}},  {{-1, 1, -1}, {2, 0, 0}, {0, -2, 0}},  // +z, -z
  };
  RenderModelChain chain;
  for (const Face& f : kFaces) {
    std::vector<RenderModelVertex> strip;
    // Strip order: corner, corner + u, corner + v, corner + u + v, so that
    // the first triangle turns counter-clockwise seen from outside.
    for (int k = 0; k < 4; ++k) {
      const float du = (k & 1) != 0 ? 1.0f : 0.0f, dv = (k & 2) != 0 ? 1.0f : 0.0f;
      float p[3];
      for (int a = 0; a < 3; ++a) p[a] = f.corner[a] + du * f.u[a] + dv * f.v[a];
      strip.push_back(MeshVertex(p[0] * hx, p[1] * hy, p[2] * hz, (k & 1) != 0 ? kTexOne : 0, (k & 2) != 0 ? kTexOne : 0));
    }
    chain.strips.push_back(strip);
  }
  RenderModelMesh mesh;
  mesh.chains.push_back(chain);
  RenderModelImage image;
  image.kind = 1;
  image.textureCount = 1;
  image.meshes.push_back(mesh);
  RenderModelMaterial material;
  material.colour = colour;
  image.materials.push_back(material);
  SetBounds(image, hx, hy, hz, -hy);
  return image;
}

RenderModelImage TexturedBoxModelAt(const float (&centre)[3], float hx, float hy, float hz, uint32_t colour) {
  RenderModelImage image = TexturedBoxModel(hx, hy, hz, colour);
  for (RenderModelChain& chain : image.meshes[0].chains)
    for (std::vector<RenderModelVertex>& strip : chain.strips)
      for (RenderModelVertex& v : strip)
        for (int a = 0; a < 3; ++a) v.q[0][a] += static_cast<int32_t>(std::lround(centre[a] * kBoxMeshUnits));
  // The bounding sphere stays round the origin: it reaches the farthest corner.
  float far2 = 0.0f;
  for (int a = 0; a < 3; ++a) {
    image.boundsMin[a] += centre[a];
    image.boundsMax[a] += centre[a];
    const float reach = std::max(std::fabs(image.boundsMin[a]), std::fabs(image.boundsMax[a]));
    far2 += reach * reach;
  }
  image.radius = std::sqrt(far2);
  return image;
}

RenderModelImage SkinnedBoxModel(float hx, float hy, float hz, int32_t bone, int32_t boneCount) {
  RenderModelImage image = TexturedBoxModel(hx, hy, hz, 0x80808080);
  RenderModelMesh& mesh = image.meshes[0];
  // One sub-block a face: a sub-block's first batch shares its buffer half
  // with the bone group from quadword 22, so it may hold 7 vertices at most.
  std::vector<uint16_t> subBlock;
  image.bones.clear();
  for (int32_t b = 0; b < boneCount; ++b) {
    subBlock.push_back(static_cast<uint16_t>(b));
    image.bones.push_back(static_cast<uint32_t>(b));
  }
  std::vector<RenderModelChain> faces;
  for (std::vector<RenderModelVertex>& strip : mesh.chains[0].strips) {
    // Standing on the origin, every vertex following the one bone.
    for (RenderModelVertex& v : strip) {
      v.q[0][2] += static_cast<int32_t>(std::lround(hz * kBoxMeshUnits));
      v.q[1][3] = bone * 4;
    }
    RenderModelChain face;
    face.strips.push_back(strip);
    face.entry = faces.empty() ? 0 : 2;  // later sub-blocks keep the draw's header
    faces.push_back(face);
  }
  mesh.chains = faces;
  mesh.count = static_cast<uint32_t>(faces.size());
  mesh.subBlockBones.assign(faces.size(), subBlock);
  image.kind = 2;
  image.boundsMin[2] = 0.0f;
  image.boundsMax[2] = 2.0f * hz;
  image.radius = std::sqrt(hx * hx + hy * hy + 4.0f * hz * hz);
  return image;
}

RenderModelImage TwoBoneStripModel(float length, float halfWidth) { return BoneStripModel(2, length, halfWidth); }

RenderModelImage BoneStripModel(int32_t count, float length, float halfWidth) {
  RenderModelChain chain;
  std::vector<RenderModelVertex> strip;
  // Rows at y = 0, length, ... count * length (bones meet at the inner
  // ones); a row follows the bone that ends there.
  for (int row = 0; row <= count; ++row) {
    const float y = static_cast<float>(row) * length;
    const int32_t bone = row == 0 ? 0 : row - 1;
    for (int side = 0; side < 2; ++side) {
      const float x = side == 0 ? -halfWidth : halfWidth;
      strip.push_back(SkinnedMeshVertex(x, y, 0.0f, side * kTexOne, row * kTexOne / count, bone));
    }
  }
  chain.strips.push_back(strip);
  RenderModelMesh mesh;
  mesh.count = 1;
  mesh.chains.push_back(chain);
  std::vector<uint16_t> subBlock;
  std::vector<uint32_t> bones;
  for (int32_t b = 0; b < count; ++b) {
    subBlock.push_back(static_cast<uint16_t>(b));
    bones.push_back(static_cast<uint32_t>(b));
  }
  mesh.subBlockBones.push_back(subBlock);
  RenderModelImage image;
  image.kind = 2;
  image.meshes.push_back(mesh);
  image.materials.push_back(RenderModelMaterial{});
  image.bones = bones;
  SetBounds(image, halfWidth, static_cast<float>(count) * length, halfWidth, 0.0f);
  return image;
}

}  // namespace tools
