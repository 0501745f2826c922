#include "tools/CellGroupWriter.h"

#include "tools/SymbolListWriter.h"

namespace tools {

CellGroupWriter::CellGroupWriter(uint32_t basePosition) : out_(basePosition) { names_.Index(""); }

void CellGroupWriter::Vec3(const Float3& v) { out_.WriteVector3(v[0], v[1], v[2]); }

void CellGroupWriter::Block(const std::vector<uint8_t>& bytes) {
  out_.WriteU32(static_cast<uint32_t>(bytes.size()));
  out_.WriteBytes(bytes.data(), bytes.size());
}

void CellGroupWriter::Keywords(const KeywordList& list) {
  out_.Align(4);
  const std::vector<uint8_t> chunk = WriteKeywordChunk(list, names_);
  out_.WriteBytes(chunk.data(), chunk.size());
}

void CellGroupWriter::Header(const CellGroupBody& body) {
  out_.WriteU16(0);
  out_.WriteU16(body.formatVersion);
  out_.WriteU32(body.layoutVersion);
  out_.WriteU32(body.holdActivation ? 1 : 0);
}

void CellGroupWriter::Raw(const RawChunk& chunk) {
  out_.BeginChunk(chunk.tag, chunk.version);
  out_.WriteBytes(chunk.body.data(), chunk.body.size());
  out_.EndChunk();
}

void CellGroupWriter::Model(const CellGroupModel& model) {
  out_.WriteU32(model.version);
  out_.BeginChunk("model");
  out_.WriteU8(model.flagA ? 1 : 0);
  out_.WriteU8(model.flagB ? 1 : 0);
  out_.WriteU8(model.valueC);
  if (model.hasCollision) {
    out_.BeginChunk("collmodc");
    Keywords(model.collision);
    out_.WriteU32(static_cast<uint32_t>(model.moreCollision.size()));
    for (const KeywordList& set : model.moreCollision) Keywords(set);
    if (!model.collisionModels.empty()) WriteCollisionModelRecords(out_, model.collisionModels);
    out_.EndChunk();
  }
  if (model.hasMesh) {
    out_.BeginChunk("rendmesh");
    Block(model.mesh);
    out_.WriteU32(static_cast<uint32_t>(model.textures.size()));
    for (const std::string& texture : model.textures) Symbol(texture);
    out_.EndChunk();
  }
  if (!model.renderSims.empty()) {
    out_.BeginChunk("rendsims");
    out_.WriteU32(0);
    out_.WriteU32(static_cast<uint32_t>(model.renderSims.size()));
    for (const auto& [value, weight] : model.renderSims) {
      out_.WriteI32(value);
      out_.WriteFloat(weight);
    }
    out_.EndChunk();
  }
  if (!model.points.empty()) {
    out_.BeginChunk("modpoint");
    out_.WriteU32(0);
    out_.WriteU32(static_cast<uint32_t>(model.points.size()));
    for (const CellGroupModelPoint& p : model.points) {
      Vec3(p.position);
      Vec3(p.rotation);
      out_.WriteU16(p.id);
      out_.WriteU16(p.value);
    }
    out_.EndChunk();
  }
  if (!model.bones.empty()) {
    out_.BeginChunk("modlskel");
    out_.WriteU32(static_cast<uint32_t>(model.bones.size()));
    for (const CellGroupBone& b : model.bones) {
      Symbol32(b.name);
      for (uint32_t v : b.values) out_.WriteU32(v);
      for (uint16_t v : b.shorts) out_.WriteU16(v);
      for (const Float3& v : b.vectors) Vec3(v);
      if (b.values[0] != 0xFEED0001u) continue;
      out_.WriteU32(b.extensionValue);
      for (float f : b.extension) out_.WriteFloat(f);
    }
    out_.EndChunk();
  }
  for (const RawChunk& chunk : model.extra) Raw(chunk);
  out_.EndChunk();
}

CellGroupBone SkeletonBone(const std::string& name, uint16_t nodeId, int32_t parent, const Float3& bindPosition) {
  CellGroupBone bone;
  bone.name = name;
  bone.values[1] = nodeId;
  bone.values[2] = nodeId;
  bone.values[3] = static_cast<uint32_t>(parent);
  bone.vectors[0] = bindPosition;
  return bone;
}

void CellGroupWriter::Models(const std::vector<CellGroupModel>& models) {
  out_.BeginChunk("cellmdls");
  out_.WriteU32(static_cast<uint32_t>(models.size()));
  for (const CellGroupModel& model : models) Model(model);
  out_.EndChunk();
}

void CellGroupWriter::Animations(const std::vector<AnimReelImage>& animations) {
  out_.BeginChunk("cellanim");
  out_.WriteU32(static_cast<uint32_t>(animations.size()));
  for (const AnimReelImage& reel : animations) {
    out_.WriteU32(6);
    // Event names go to the chunk's own name list, in the order the reel
    // data meets them.
    std::vector<std::string> locals = names_.Names();
    const size_t known = locals.size();
    AppendReelData6(out_, reel, locals);
    for (size_t i = known; i < locals.size(); ++i) Name(locals[i]);
  }
  out_.EndChunk();
}

void CellGroupWriter::Terrains(const std::vector<CellGroupTerrain>& terrains) {
  out_.BeginChunk("cellinst");
  out_.WriteU32(static_cast<uint32_t>(terrains.size()));
  for (const CellGroupTerrain& t : terrains) {
    Symbol(t.name);
    Symbol(t.modelName);
    out_.WriteI32(t.modelIndex);
    Vec3(t.position);
    Vec3(t.scale);
    Vec3(t.rotation);
    if (!t.modelName.empty()) {
      out_.WriteU8(t.extraFlag ? 1 : 0);
      Block(t.extra);
    }
    out_.WriteU32(t.instanceByte);
  }
  out_.EndChunk();
}

void CellGroupWriter::Markers(const std::vector<CellGroupMarker>& markers) {
  out_.BeginChunk("cellmark");
  out_.WriteU32(static_cast<uint32_t>(markers.size()));
  for (const CellGroupMarker& m : markers) {
    out_.WriteU32(static_cast<uint32_t>(m.modelIndices.size()));
    for (int32_t i : m.modelIndices) out_.WriteI32(i);
    out_.WriteI32(m.firstAnimation);
    Symbol(m.name);
    Symbol(m.secondName);
    out_.WriteU32(static_cast<uint32_t>(m.modelNames.size()));
    for (const std::string& name : m.modelNames) Symbol(name);
    Vec3(m.position);
    Vec3(m.rotation);
    out_.WriteU32(m.flags);
    out_.WriteU32(static_cast<uint32_t>(m.animationNames.size()));
    for (const std::string& name : m.animationNames) Symbol(name);
    out_.WriteU32(static_cast<uint32_t>(m.dataBlocks.size()));
    for (const std::vector<uint8_t>& block : m.dataBlocks) Block(block);
  }
  out_.EndChunk();
}

void CellGroupWriter::Cameras(const std::vector<CellGroupCamera>& cameras) {
  out_.BeginChunk("cellcams");
  out_.WriteU32(static_cast<uint32_t>(cameras.size()));
  for (const CellGroupCamera& c : cameras) {
    out_.WriteU32(c.version);
    if (c.version != 0) continue;
    Symbol(c.name);
    Vec3(c.position);
    Vec3(c.rotation);
    out_.WriteFloat(c.fieldOfView);
    out_.WriteFloat(c.nearDistance);
    out_.WriteFloat(c.farDistance);
  }
  out_.EndChunk();
}

void CellGroupWriter::Light(const CellGroupLight& l) {
  const uint32_t v = l.version;
  out_.WriteU32(v);
  if (v > 5) return;
  if (v >= 3) out_.WriteString(l.name);
  Vec3(l.position);
  out_.WriteVector4(l.colour[0], l.colour[1], l.colour[2], l.colour[3]);
  out_.WriteFloat(l.intensity);
  out_.WriteFloat(l.parameters[0]);
  out_.WriteFloat(l.parameters[1]);
  if (v >= 1) {
    out_.WriteFloat(l.parameters[2]);
    out_.WriteFloat(l.parameters[3]);
  }
  out_.WriteU8(l.flags[0]);
  if (v >= 1) out_.WriteU8(l.flags[1]);
  out_.WriteU8(l.flags[2]);
  if (v == 0) out_.WriteU16(0);
  if (v == 1) out_.WriteU8(0);
  if (v < 2) return;
  out_.WriteU8(l.type);
  if (l.type == 1 || l.type == 2) Vec3(l.typeVector);
  if (l.type == 1) {
    out_.WriteFloat(l.typeValues[0]);
    out_.WriteFloat(l.typeValues[1]);
  }
  for (int i = 3; i < 6; ++i) out_.WriteU8(l.flags[i]);
  out_.WriteU32(static_cast<uint32_t>(l.ids.size()));
  for (uint32_t id : l.ids) out_.WriteU32(id);
  if (v >= 4) out_.WriteU32(l.valueA);
  if (v < 5) return;
  out_.WriteU32(l.valueB);
  out_.WriteU32(static_cast<uint32_t>(l.names.size()));
  for (const std::string& name : l.names) Symbol32(name);
}

void CellGroupWriter::Lights(const std::vector<CellGroupLight>& lights) {
  out_.BeginChunk("cellight");
  out_.WriteU32(static_cast<uint32_t>(lights.size()));
  for (const CellGroupLight& l : lights) Light(l);
  out_.EndChunk();
}

void CellGroupWriter::Origins(const std::vector<CellGroupOrigin>& origins) {
  out_.BeginChunk("cellorgn");
  out_.WriteU32(static_cast<uint32_t>(origins.size()));
  for (const CellGroupOrigin& o : origins) {
    out_.WriteU32(o.version);
    if (o.version != 1) continue;
    Symbol32(o.name);
    Vec3(o.position);
    Vec3(o.rotation);
    Vec3(o.second);
  }
  out_.EndChunk();
}

void CellGroupWriter::Splines(const std::vector<CellGroupSpline>& splines) {
  out_.BeginChunk("cellspln");
  out_.WriteU32(static_cast<uint32_t>(splines.size()));
  for (const CellGroupSpline& sp : splines) {
    out_.WriteU32(sp.version);
    if (sp.version != 2) continue;
    out_.WriteU32(static_cast<uint32_t>(sp.points.size()));
    Symbol32(sp.name);
    for (uint32_t id : sp.ids) out_.WriteU32(id);
    for (const Float3& p : sp.points) Vec3(p);
    for (const Float3& p : sp.inHandles) Vec3(p);
    for (const Float3& p : sp.outHandles) Vec3(p);
  }
  out_.EndChunk();
}

void CellGroupWriter::Volumes(const std::vector<CellGroupVolume>& volumes) {
  out_.BeginChunk("volumes");
  out_.WriteU32(static_cast<uint32_t>(volumes.size()));
  for (const CellGroupVolume& v : volumes) {
    out_.WriteU32(v.version);
    if (v.version < 1 || v.version > 3) continue;
    Symbol32(v.name);
    Vec3(v.position);
    Vec3(v.rotation);
    out_.WriteI32(v.kind);
    if (v.version >= 2) {
      Vec3(v.min);
      Vec3(v.max);
    }
    out_.WriteU32(static_cast<uint32_t>(v.parameters.size()));
    for (float p : v.parameters) out_.WriteFloat(p);
    if (v.version == 3) {
      out_.WriteU16(v.usage);
      out_.WriteU32(static_cast<uint32_t>(v.links.size()));
      for (const std::string& link : v.links) Symbol32(link);
    }
  }
  out_.EndChunk();
}

void CellGroupWriter::MapPlanes(const std::vector<CellGroupMapPlane>& planes) {
  out_.BeginChunk("mapplans");
  out_.WriteU32(static_cast<uint32_t>(planes.size()));
  for (const CellGroupMapPlane& p : planes) {
    out_.WriteU32(p.version);
    if (p.version != 1) continue;
    Vec3(p.centre);
    out_.WriteFloat(p.width);
    out_.WriteFloat(p.depth);
    Symbol32(p.name);
    Symbol32(p.texture);
  }
  out_.EndChunk();
}

void CellGroupWriter::Portal(const CellGroupPortal& p) {
  out_.WriteU32(p.version);
  if (p.version != 1 && p.version != 2) return;
  Symbol(p.name);
  Symbol(p.target);
  out_.WriteU32(static_cast<uint32_t>(p.points.size()));
  for (const Float3& point : p.points) Vec3(point);
  Vec3(p.normal);
  if (p.version == 2) out_.WriteI32(p.mask);
}

void CellGroupWriter::Cell(const CellGroupCell& c) {
  Symbol(c.name);
  out_.WriteU32(c.hasBounds ? 1 : 0);
  Vec3(c.min);
  Vec3(c.max);
  out_.WriteU32(c.flags);
  out_.WriteFloat(c.value);
  out_.WriteVector4(c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
  out_.BeginChunk("cell");
  if (c.hasAttributes) {
    out_.BeginChunk("cellattr");
    Keywords(c.attributes);
    out_.EndChunk();
  }
  auto portals = [&](const char* tag, const std::vector<CellGroupPortal>& list) {
    if (list.empty()) return;
    out_.BeginChunk(tag);
    out_.WriteU32(static_cast<uint32_t>(list.size()));
    for (const CellGroupPortal& p : list) Portal(p);
    out_.EndChunk();
  };
  auto indexes = [&](const char* tag, const std::vector<int32_t>& list) {
    if (list.empty()) return;
    out_.BeginChunk(tag);
    out_.WriteU32(static_cast<uint32_t>(list.size()));
    for (int32_t i : list) out_.WriteI32(i);
    out_.EndChunk();
  };
  portals("portal2", c.portals);
  portals("childpor", c.childPortals);
  indexes("terrains", c.terrains);
  indexes("markers", c.markers);
  indexes("childcel", c.childCells);
  if (!c.predicted.empty()) {
    out_.BeginChunk("predcels");
    out_.WriteU32(static_cast<uint32_t>(c.predicted.size()));
    for (const std::string& name : c.predicted) Symbol(name);
    out_.EndChunk();
  }
  if (!c.terrainSims.empty()) {
    out_.BeginChunk("terensim");
    out_.WriteU32(static_cast<uint32_t>(c.terrainSims.size()));
    for (const CellGroupCell::TerrainSim& s : c.terrainSims) {
      out_.WriteU32(s.a);
      out_.WriteU32(s.b);
      out_.WriteFloat(s.value);
    }
    out_.EndChunk();
  }
  if (!c.occluders.empty()) {
    out_.BeginChunk("occluder");
    out_.WriteU32(static_cast<uint32_t>(c.occluders.size()));
    for (const CellGroupOccluder& o : c.occluders) {
      out_.WriteU32(o.version);
      if (o.version != 1) continue;
      Symbol(o.name);
      for (const Float3& corner : o.corners) Vec3(corner);
    }
    out_.EndChunk();
  }
  if (c.hasChildBsp) {
    out_.BeginChunk("childbsp");
    BspBody(c.childBsp);
    out_.EndChunk();
  }
  for (const RawChunk& chunk : c.extra) Raw(chunk);
  out_.EndChunk();
}

void CellGroupWriter::BspBody(const CellBsp& bsp) {
  out_.WriteU32(bsp.format);
  if (bsp.format != 1) return;
  out_.WriteU32(0);
  out_.WriteU32(bsp.maxDepth);
  for (const CellBspNode& node : bsp.nodes) {
    out_.WriteU8(node.type);
    if (node.type == 0) {
      out_.WriteU16(node.cell);
    } else if (node.type == 1) {
      Vec3(node.normal);
      out_.WriteFloat(node.d);
    }
  }
}

void CellGroupWriter::Bsp(const CellBsp& bsp) {
  out_.BeginChunk("cellbsp");
  BspBody(bsp);
  out_.EndChunk();
}

void CellGroupWriter::Cells(const std::vector<CellGroupCell>& cells) {
  out_.BeginChunk("cells");
  out_.WriteU32(static_cast<uint32_t>(cells.size()));
  for (const CellGroupCell& cell : cells) Cell(cell);
  out_.EndChunk();
}

void CellGroupWriter::Attributes(const KeywordList& attributes) {
  out_.BeginChunk("attrs");
  Keywords(attributes);
  out_.EndChunk();
}

std::vector<uint8_t> WriteCellGroupBody(const CellGroupBody& body, std::vector<std::string>& names,
                                        uint32_t basePosition) {
  CellGroupWriter w(basePosition);
  w.Header(body);
  if (body.always || !body.models.empty()) w.Models(body.models);
  if (!body.animations.empty()) w.Animations(body.animations);
  if (body.always || !body.terrains.empty()) w.Terrains(body.terrains);
  if (body.always || !body.markers.empty()) w.Markers(body.markers);
  if (body.always || !body.cameras.empty()) w.Cameras(body.cameras);
  if (body.always || !body.lights.empty()) w.Lights(body.lights);
  if (body.always || !body.origins.empty()) w.Origins(body.origins);
  if (body.always || !body.splines.empty()) w.Splines(body.splines);
  if (body.always || !body.volumes.empty()) w.Volumes(body.volumes);
  if (body.always || !body.mapPlanes.empty()) w.MapPlanes(body.mapPlanes);
  if (body.always || !body.cells.empty()) w.Cells(body.cells);
  if (body.hasAttributes) w.Attributes(body.attributes);
  if (body.hasBsp) w.Bsp(body.bsp);
  for (const RawChunk& chunk : body.extra) w.Raw(chunk);
  names = w.Names();
  return w.Out().Take();
}

std::vector<uint8_t> WriteCellGroupStream(const CellGroupBody& body) {
  // The names are known only once the body is written, and the body's
  // alignment depends on the list's length: write it twice.
  std::vector<std::string> names;
  WriteCellGroupBody(body, names);
  std::vector<uint8_t> out;
  AppendSymbolList(out, names);
  const std::vector<uint8_t> bytes = WriteCellGroupBody(body, names, static_cast<uint32_t>(out.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

ChunkFileResource CellGroupResource(const std::string& name, const CellGroupBody& body) {
  ChunkFileResource res;
  res.tag = "cellgrup";
  res.name = name;
  res.body = WriteCellGroupBody(body, res.locals);
  return res;
}

}  // namespace tools
