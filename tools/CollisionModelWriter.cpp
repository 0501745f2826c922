#include "tools/CollisionModelWriter.h"

namespace tools {

namespace {

void Sphere(ResourceWriter& out, const CollisionSphereRecord& s) {
  out.WriteFloat(s.x);
  out.WriteFloat(s.y);
  out.WriteFloat(s.z);
  out.WriteFloat(s.radius);
  out.WriteU32(s.flags);
  out.WriteU16(s.tag);
  out.WriteU16(s.material);
}

void Node(ResourceWriter& out, const CollisionNodeRecord& n) {
  for (int16_t v : n.min) out.WriteI16(v);
  for (int16_t v : n.max) out.WriteI16(v);
  out.WriteU32(n.left);
  out.WriteU32(n.right);
  out.WriteU16(n.flags);
  out.WriteU16(n.faceCount);
  out.WriteI32(n.firstFace);
}

void Model(ResourceWriter& out, const CollisionModelRecord& m) {
  out.WriteU16(static_cast<uint16_t>(m.faces.size()));
  out.WriteU32(m.faceBytes < 0 ? static_cast<uint32_t>(m.faces.size() * 20) : static_cast<uint32_t>(m.faceBytes));
  for (const CollisionFaceRecord& f : m.faces) {
    for (const auto& corner : f.corner)
      for (int16_t c : corner) out.WriteI16(c);
    out.WriteU16(f.bits);
  }
  out.WriteU8(m.boundingSphereValid ? 1 : 0);
  Sphere(out, m.boundingSphere);
  out.WriteU16(static_cast<uint16_t>(m.spheres.size()));
  for (const CollisionSphereRecord& s : m.spheres) Sphere(out, s);
  out.WriteU32(static_cast<uint32_t>(m.nodes.size()));
  for (const CollisionNodeRecord& n : m.nodes) Node(out, n);
  out.WriteU16(m.root);
  out.WriteI16(m.boneId);
  out.WriteU32(static_cast<uint32_t>(static_cast<uint16_t>(m.secondId)));
  out.WriteU8(m.primary ? 1 : 0);
  out.WriteU32(m.faceClass);
  out.WriteU32(m.classUnion);
  out.WriteU32(m.category);
  out.WriteU32(m.mask);
}

void Keywords(ResourceWriter& out, const KeywordList& list, SymbolNames& names) {
  out.Align(4);
  const std::vector<uint8_t> chunk = WriteKeywordChunk(list, names);
  out.WriteBytes(chunk.data(), chunk.size());
}

}  // namespace

CollisionModelRecord CollisionModelRecord::Box(const int16_t min[3], const int16_t max[3]) {
  CollisionModelRecord m;
  CollisionNodeRecord leaf;
  for (int a = 0; a < 3; ++a) {
    leaf.min[a] = min[a];
    leaf.max[a] = max[a];
  }
  leaf.flags = 1;
  m.nodes.push_back(leaf);
  return m;
}

CollisionModelRecord CollisionModelRecord::SolidBox(const int16_t min[3], const int16_t max[3], uint32_t sides,
                                                   bool inward) {
  CollisionModelRecord m = Box(min, max);
  // The words a model built without attributes derives: solid, blocking
  // light, sight and rain.
  m.category = 0x004C00EC;
  m.mask = 0x40;
  for (int side = 0; side < 6; ++side) {
    if ((sides >> side & 1) == 0) continue;
    const int axis = side / 2, u = (axis + 1) % 3, v = (axis + 2) % 3;
    const bool high = (side & 1) != 0;
    // Corners in the (u, v) plane in turn; u x v is +axis, so that order
    // faces +axis and the reverse faces -axis.
    int16_t quad[4][3];
    for (int k = 0; k < 4; ++k) {
      quad[k][axis] = high ? max[axis] : min[axis];
      quad[k][u] = (k == 1 || k == 2) ? max[u] : min[u];
      quad[k][v] = k >= 2 ? max[v] : min[v];
    }
    const bool forward = high != inward;
    const int order[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& tri : order) {
      CollisionFaceRecord f;
      for (int c = 0; c < 3; ++c) {
        const int k = tri[forward ? c : 2 - c];
        for (int a = 0; a < 3; ++a) f.corner[c][a] = quad[k][a];
      }
      m.faces.push_back(f);
    }
  }
  m.nodes[0].faceCount = static_cast<uint16_t>(m.faces.size());
  m.nodes[0].firstFace = m.faces.empty() ? -1 : 0;
  m.primary = true;
  m.UniteClasses();
  return m;
}

CollisionModelRecord CollisionModelRecord::Body(const int16_t min[3], const int16_t max[3], float radius) {
  CollisionModelRecord m = SolidBox(min, max);
  m.faces.clear();
  m.nodes[0].faceCount = 0;
  m.nodes[0].firstFace = -1;
  CollisionSphereRecord sphere;
  sphere.radius = radius;
  sphere.flags = 1;  // solid
  m.spheres = {sphere};
  m.UniteClasses();
  return m;
}

void CollisionModelRecord::UniteClasses() {
  classUnion = faces.empty() ? 0 : faceClass;
  for (const CollisionSphereRecord& s : spheres) classUnion |= s.flags;
}

void WriteCollisionModelRecords(ResourceWriter& out, const std::vector<CollisionModelRecord>& models) {
  out.WriteU32(static_cast<uint32_t>(models.size()));
  for (const CollisionModelRecord& m : models) Model(out, m);
}

void WriteCollisionChunkBody(ResourceWriter& out, const CollisionChunkBody& body, SymbolNames& names) {
  Keywords(out, body.properties, names);
  out.WriteU32(static_cast<uint32_t>(body.materials.size()));
  for (const KeywordList& set : body.materials) Keywords(out, set, names);
  WriteCollisionModelRecords(out, body.models);
}

}  // namespace tools
