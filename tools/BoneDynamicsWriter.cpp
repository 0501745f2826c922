#include "tools/BoneDynamicsWriter.h"

namespace tools {

void AppendBsdFile(ResourceWriter& w, const BsdImage& image) {
  w.WriteI32(image.hasStep);
  if (image.hasStep > 0) w.WriteFloat(image.step);
  w.WriteFloat(image.retention);
  w.WriteI32(image.iterations);
  w.WriteVector3(image.gravity[0], image.gravity[1], image.gravity[2]);
  w.WriteVector3(image.second[0], image.second[1], image.second[2]);
  w.WriteI32(static_cast<int32_t>(image.particles.size()));
  for (const BsdParticle& p : image.particles) {
    w.WriteU16(p.node);
    w.WriteU16(p.flags);
    w.WriteFloat(p.mass);
    w.WriteVector3(p.offset[0], p.offset[1], p.offset[2]);
  }
  w.WriteI32(static_cast<int32_t>(image.links.size()));
  for (const BsdLink& l : image.links) {
    w.WriteU16(l.a);
    w.WriteU16(l.b);
    w.WriteU16(l.third);
    w.WriteU16(l.flags);
    w.WriteFloat(l.rest);
    w.WriteFloat(l.second);
  }
  w.WriteI32(static_cast<int32_t>(image.spheres.size()));
  for (const BsdSphere& s : image.spheres) {
    w.WriteI32(s.node);
    w.WriteFloat(s.radius);
    w.WriteVector3(s.offset[0], s.offset[1], s.offset[2]);
  }
  w.WriteI32(static_cast<int32_t>(image.colliders.size()));
  for (const BsdCollider& c : image.colliders) {
    w.WriteI32(c.particle);
    w.WriteFloat(c.radius);
  }
}

std::vector<uint8_t> WriteBsdFile(const BsdImage& image) {
  ResourceWriter w;
  AppendBsdFile(w, image);
  return w.Take();
}

}  // namespace tools
