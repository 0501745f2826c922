#include "world/cells/CellGroupFile.h"

#include <new>

#include "anim/AnimReel.h"
#include "collision/CollisionModel.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "foundation/SymbolTable.h"
#include "foundation/Timer.h"
#include "world/cells/CellGroup.h"
#include "world/cells/CellGroupBuild.h"

namespace vrk {

namespace {

// Reads that know when the data ran out: a value the chunk does not hold
// whole marks the reader bad (the value reads as 0), so a record is checked
// once at its end.
class Checked {
 public:
  explicit Checked(ResourceInput& input) : in_(input) {}
  bool Ok() const { return ok_; }
  void Bad() { ok_ = false; }
  ResourceInput& In() { return in_; }

  bool Has(uint32_t alignment, uint32_t size) {
    in_.Align(alignment);
    if (in_.GetLimitRemaining() < size) ok_ = false;
    return ok_;
  }
  uint8_t U8() { return Has(1, 1) ? in_.ReadU8() : 0; }
  uint16_t U16() { return Has(2, 2) ? in_.ReadU16() : 0; }
  uint32_t U32() { return Has(4, 4) ? static_cast<uint32_t>(in_.ReadI32()) : 0; }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float Float() { return Has(4, 4) ? in_.ReadFloat() : 0.0f; }
  void Vec3(Vector3& v) {
    if (Has(4, 12)) in_.ReadVector3(v);
  }
  void Floats3(float* xyz) {
    if (Has(4, 12)) in_.ReadVector3(xyz);
  }
  void Vec4(Vector4& v) {
    if (Has(4, 16)) in_.ReadVector4(v);
  }
  void Sym(Symbol& out) {
    if (Has(2, 2)) in_.ReadSymbol(out);
  }
  // A u32 index into the symbol list; outside it, the empty symbol.
  void Sym32(Symbol& out) {
    const uint32_t index = U32();
    const SymbolTable* table = in_.GetSymbolTable();
    out = (table != nullptr && index < static_cast<uint32_t>(table->GetCount()))
              ? table->GetAt(static_cast<int>(index))
              : Symbol();
  }
  // A list count; each entry takes at least minSize bytes, so a count the
  // chunk cannot hold is refused before anything is reserved for it.
  uint32_t Count(uint32_t minSize) {
    const uint32_t n = U32();
    if (ok_ && minSize > 0 && n > in_.GetLimitRemaining() / minSize) ok_ = false;
    return ok_ ? n : 0;
  }
  // u32 length L, then L bytes into a 16-byte aligned block; L = 0 leaves
  // the buffer empty.
  void Block(MemoryBuffer& out, MemCategory category) {
    const uint32_t length = U32();
    if (!ok_ || length == 0) return;
    if (length > in_.GetLimitRemaining()) {
      ok_ = false;
      return;
    }
    MemoryBuffer block(length, 16, category);
    if (!block.HasBlock() || !block.Resize(length) || in_.Read(block.Data(), length) != length) {
      ok_ = false;
      return;
    }
    out = block;
  }
  template <typename T, typename ReadOne>
  void List(Array<T>& out, uint32_t minSize, ReadOne readOne) {
    const uint32_t n = Count(minSize);
    if (!ok_ || !out.Reserve(static_cast<int>(n))) {
      ok_ = false;
      return;
    }
    for (uint32_t i = 0; i < n && ok_; ++i) {
      T value{};
      readOne(value);
      out.Add(value);
    }
  }
  void Indexes(Array<int32_t>& out) {
    List(out, 4, [&](int32_t& v) { v = I32(); });
  }
  void Symbols(Array<Symbol>& out) {
    List(out, 2, [&](Symbol& s) { Sym(s); });
  }
  void Symbols32(Array<Symbol>& out) {
    List(out, 4, [&](Symbol& s) { Sym32(s); });
  }
  // Zero-terminated text that must end inside the chunk.
  void Text(String& out) {
    Array<char> text(kMemCell);
    for (;;) {
      const uint8_t c = U8();
      if (!ok_ || c == 0) break;
      const int before = text.GetCount();
      if (text.Add(static_cast<char>(c)) == before) {
        ok_ = false;
        break;
      }
    }
    out = ok_ ? String(text.begin(), text.end()) : String();
  }
  // A keyword set chunk; the set reports its own faults.
  void Keywords(KeywordSet& out) {
    if (ok_ && !out.Read(in_)) ok_ = false;
  }
  // Begins a nested chunk that must lie inside the current one.
  bool BeginChunk(ChunkHeader& header) {
    if (!Has(4, ChunkHeader::kSize)) return false;
    if (!header.Read(in_) || header.size < ChunkHeader::kSize ||
        header.GetBodySize() > in_.GetLimitRemaining()) {
      ok_ = false;
      return false;
    }
    in_.BeginChunk(header);
    return true;
  }

 private:
  ResourceInput& in_;
  bool ok_ = true;
};

bool Is(const ChunkHeader& header, const char* tag) { return header.tag == ChunkTag(tag); }

void ReadModelPoint(Checked& in, CookedModelPoint& p) {
  in.Vec3(p.position);
  in.Floats3(p.rotation);
  p.id = in.U16();
  p.value = in.U16();
}

void ReadBone(Checked& in, BoneRecord& b) {
  Symbol name;
  in.Sym32(name);
  b.name = String(name);
  for (uint32_t& v : b.values) v = in.U32();
  for (uint16_t& v : b.shorts) v = in.U16();
  for (Vector3& v : b.vectors) in.Vec3(v);
  if (b.values[0] != BoneRecord::kExtended) return;
  b.extensionValue = in.U32();
  for (float& f : b.extension) f = in.Float();
}

// The fewest bytes a bone takes: name, nine values, two shorts, five
// vectors.
constexpr uint32_t kMinBoneSize = 4 + 9 * 4 + 2 * 2 + 5 * 12;

void ReadModelSubChunk(Checked& in, const ChunkHeader& sub, CookedModelRecord& out) {
  if (Is(sub, "collmodc")) {
    // The attribute sets; the collision data after them belongs to the
    // collision model and is skipped with the chunk.
    in.Keywords(out.collisionAttributes);
    const uint32_t n = in.Count(ChunkHeader::kSize);
    for (uint32_t i = 0; i < n && in.Ok(); ++i) {
      KeywordSet set;
      in.Keywords(set);
      if (in.Ok()) out.moreAttributes.Add(set);
    }
    // The models follow the sets; a model that does not read is reported
    // and the cooked model goes without collision.
    if (in.Ok() && in.In().GetLimitRemaining() > 0) {
      CollisionMaterialSource source;
      source.properties = out.collisionAttributes;
      for (const KeywordSet& set : out.moreAttributes) source.materials.Add(set);
      DeleteCollisionModel(out.collision);
      out.collision = ReadCollisionModels(in.In(), &source);
    }
  } else if (Is(sub, "rendmesh")) {
    in.Block(out.mesh, kMemRModel);
    in.Symbols(out.textures);
  } else if (Is(sub, "rendsims")) {
    in.U32();
    in.List(out.renderSims, 8, [&](RenderSimEntry& e) {
      e.value = in.I32();
      e.weight = in.Float();
    });
  } else if (Is(sub, "modpoint")) {
    in.U32();
    in.List(out.points, 28, [&](CookedModelPoint& p) { ReadModelPoint(in, p); });
  } else if (Is(sub, "modlskel")) {
    in.List(out.bones, kMinBoneSize, [&](BoneRecord& b) { ReadBone(in, b); });
  }
}

// Sub-chunks until the current chunk ends: each begun, read by readOne and
// ended (unknown and empty ones are only ended).
template <typename ReadOne>
void ReadSubChunks(Checked& in, ReadOne readOne) {
  while (in.Ok()) {
    in.In().Align(4);
    if (in.In().GetLimitRemaining() == 0) break;
    ChunkHeader sub;
    if (!in.BeginChunk(sub)) break;
    if (sub.GetBodySize() > 0) readOne(sub);
    in.In().EndChunk();
  }
}

void ReadPortal(Checked& in, PortalRecord& p) {
  p.version = in.U32();
  if (p.version != 1 && p.version != 2) return;
  in.Sym(p.name);
  in.Sym(p.targetCell);
  in.List(p.points, 12, [&](Vector3& v) { in.Vec3(v); });
  in.Vec3(p.normal);
  if (p.version == 2) p.mask = in.I32();
}

void ReadOccluder(Checked& in, OccluderRecord& o) {
  o.version = in.U32();
  if (o.version != 1) return;
  in.Sym(o.name);
  for (Vector3& corner : o.corners) in.Vec3(corner);
}

void ReadCellSubChunk(Checked& in, const ChunkHeader& sub, CellRecord& out) {
  if (Is(sub, "cellattr")) {
    in.Keywords(out.attributes);
  } else if (Is(sub, "portal2")) {
    in.List(out.portals, 4, [&](PortalRecord& p) { ReadPortal(in, p); });
  } else if (Is(sub, "childpor")) {
    in.List(out.childPortals, 4, [&](PortalRecord& p) { ReadPortal(in, p); });
  } else if (Is(sub, "terrains")) {
    in.Indexes(out.terrains);
  } else if (Is(sub, "markers")) {
    in.Indexes(out.markers);
  } else if (Is(sub, "childcel")) {
    in.Indexes(out.childCells);
  } else if (Is(sub, "predcels")) {
    in.Symbols(out.predictedCells);
  } else if (Is(sub, "terensim")) {
    in.List(out.terrainSims, 12, [&](TerrainSimEntry& e) {
      e.a = in.U32();
      e.b = in.U32();
      e.value = in.Float();
      e.flags |= TerrainSimEntry::kRead;
    });
  } else if (Is(sub, "occluder")) {
    in.List(out.occluders, 4, [&](OccluderRecord& o) { ReadOccluder(in, o); });
  } else if (Is(sub, "childbsp")) {
    // A tree that does not read is reported; the cell goes without.
    out.childTree = CellBSP::ReadChunk(in.In());
  }
}

}  // namespace

CookedModelRecord::~CookedModelRecord() { DeleteCollisionModel(collision); }

CollisionModel* CookedModelRecord::TakeCollision() {
  CollisionModel* taken = collision;
  collision = nullptr;
  return taken;
}

bool ReadCookedModel(ResourceInput& input, CookedModelRecord& out) {
  Checked in(input);
  out.version = in.U32();
  // Another version leaves the record without a model; its bytes cannot be
  // told from what follows, so the list stops here.
  if (!in.Ok() || out.version != CookedModelRecord::kVersion) return false;
  ChunkHeader model;
  if (!in.BeginChunk(model)) return false;
  out.flagA = in.U8() != 0;
  out.flagB = in.U8() != 0;
  out.valueC = in.U8() & 7;
  ReadSubChunks(in, [&](const ChunkHeader& sub) { ReadModelSubChunk(in, sub, out); });
  input.EndChunk();
  out.valid = in.Ok();
  return in.Ok();
}

bool ReadTerrainRecord(ResourceInput& input, TerrainRecord& out) {
  Checked in(input);
  in.Sym(out.name);
  in.Sym(out.modelName);
  out.modelIndex = in.I32();
  in.Vec3(out.position);
  Vector3 scale;
  in.Vec3(scale);
  in.Floats3(out.rotation);
  if (!out.modelName.IsEmpty()) {
    out.extraFlag = in.U8() != 0;
    in.Block(out.extra, kMemMisc);
  }
  out.instanceByte = static_cast<uint8_t>(in.U32());
  return in.Ok();
}

bool ReadMarkerRecord(ResourceInput& input, MarkerRecord& out) {
  Checked in(input);
  in.Indexes(out.modelIndices);
  out.firstAnimation = in.I32();
  in.Sym(out.name);
  in.Sym(out.secondName);
  in.Symbols(out.modelNames);
  in.Vec3(out.position);
  in.Floats3(out.rotation);
  out.flags = in.U32();
  in.Symbols(out.animationNames);
  in.List(out.dataBlocks, 4, [&](MemoryBuffer& b) { in.Block(b, kMemRModel); });
  return in.Ok();
}

bool ReadOriginRecord(ResourceInput& input, OriginRecord& out) {
  Checked in(input);
  out.version = in.U32();
  if (in.Ok() && out.version == 1) {
    in.Sym32(out.name);
    in.Vec3(out.position);
    in.Floats3(out.rotation);
    in.Vec3(out.second);
  }
  String lower(out.name);
  ToLower(lower);
  out.name = Symbol(lower);
  return in.Ok();
}

bool ReadMapPlaneRecord(ResourceInput& input, MapPlaneRecord& out) {
  Checked in(input);
  out.version = in.U32();
  if (in.Ok() && out.version == 1) {
    in.Vec3(out.centre);
    out.width = in.Float();
    out.depth = in.Float();
    in.Sym32(out.name);
    in.Sym32(out.texture);
  }
  return in.Ok();
}

bool ReadCameraRecord(ResourceInput& input, CameraRecord& out) {
  Checked in(input);
  out.version = in.U32();
  if (!in.Ok() || out.version != 0) return in.Ok();
  in.Sym(out.name);
  in.Vec3(out.position);
  in.Floats3(out.rotation);
  out.fieldOfView = in.Float();
  out.nearDistance = in.Float();
  out.farDistance = in.Float();
  return in.Ok();
}

bool ReadLightRecord(ResourceInput& input, LightRecord& out) {
  Checked in(input);
  const uint32_t v = out.version = in.U32();
  if (!in.Ok() || v > LightRecord::kLastVersion) return in.Ok();
  if (v >= 3) in.Text(out.name);
  in.Vec3(out.position);
  in.Vec4(out.colour);
  out.intensity = in.Float();
  out.parameters[0] = in.Float();
  out.parameters[1] = in.Float();
  if (v >= 1) {
    out.parameters[2] = in.Float();
    out.parameters[3] = in.Float();
  }
  out.flags[0] = in.U8() != 0;
  if (v >= 1) out.flags[1] = in.U8() != 0;
  out.flags[2] = in.U8() != 0;
  if (v == 0) in.U16();
  if (v == 1) in.U8();
  if (v >= 2) {
    out.type = in.U8();
    if (out.type == 1 || out.type == 2) in.Vec3(out.typeVector);
    if (out.type == 1) {
      out.typeValues[0] = in.Float();
      out.typeValues[1] = in.Float();
    }
    for (int i = 3; i < 6; ++i) out.flags[i] = in.U8() != 0;
    in.List(out.ids, 4, [&](uint32_t& id) { id = in.U32(); });
  }
  if (v >= 4) out.valueA = in.U32();
  if (v >= 5) {
    out.valueB = in.U32();
    in.Symbols32(out.names);
  }
  return in.Ok();
}

bool ReadSplineRecord(ResourceInput& input, SplineRecord& out) {
  Checked in(input);
  out.version = in.U32();
  if (!in.Ok() || out.version != SplineRecord::kVersion) return in.Ok();
  // Each point brings an id and three vectors.
  const uint32_t n = in.Count(4 + 3 * 12);
  in.Sym32(out.name);
  if (!in.Ok() || !out.ids.Reserve(static_cast<int>(n)) || !out.points.Reserve(static_cast<int>(n)) ||
      !out.inHandles.Reserve(static_cast<int>(n)) || !out.outHandles.Reserve(static_cast<int>(n))) {
    return false;
  }
  for (uint32_t i = 0; i < n; ++i) out.ids.Add(in.U32());
  for (Array<Vector3>* list : {&out.points, &out.inHandles, &out.outHandles}) {
    for (uint32_t i = 0; i < n; ++i) {
      Vector3 v;
      in.Vec3(v);
      list->Add(v);
    }
  }
  return in.Ok();
}

bool ReadVolumeRecord(ResourceInput& input, Volume& out) {
  Checked in(input);
  out.version = in.U32();
  if (!in.Ok() || out.version < 1 || out.version > 3) return in.Ok();
  in.Sym32(out.name);
  in.Vec3(out.position);
  in.Vec3(out.rotation);
  out.kind = in.I32();
  if (out.version >= 2) {
    in.Vec3(out.boundsMin);
    in.Vec3(out.boundsMax);
  }
  in.List(out.parameters, 4, [&](float& f) { f = in.Float(); });
  if (out.version == 3) {
    out.usage = in.U16();
    in.Symbols32(out.names);
  }
  return in.Ok();
}

bool ReadCellRecord(ResourceInput& input, CellRecord& out) {
  Checked in(input);
  in.Sym(out.name);
  out.hasBounds = in.U32() != 0;
  in.Vec3(out.boundsMin);
  in.Vec3(out.boundsMax);
  out.flags = in.U32();
  out.recordValue = in.Float();
  in.Vec4(out.colour);
  ChunkHeader cell;
  if (!in.BeginChunk(cell)) return false;
  ReadSubChunks(in, [&](const ChunkHeader& sub) { ReadCellSubChunk(in, sub, out); });
  input.EndChunk();
  return in.Ok();
}

// ---- the reader ----

CellGroupChunkReader* CellGroupChunkReader::Create(ResourceInput& input, const Symbol& name) {
  Checked in(input);
  in.U16();
  const uint16_t format = in.U16();
  const uint32_t layout = in.U32();
  const uint32_t hold = in.U32();
  if (!in.Ok()) {
    ReportError("cell group %s: header cut short\n", name.GetText());
    return nullptr;
  }
  if (format != 1 || layout != 1) {
    ReportError("cell group %s: version %u.%u not read\n", name.GetText(), format, layout);
    return nullptr;
  }
  auto* reader = new (kMemVrkScene) CellGroupChunkReader(input, name);
  if (reader == nullptr) return nullptr;
  if (reader->builder_ == nullptr || reader->builder_->GetGroup() == nullptr) {
    ReportError("cell group %s: no memory for the group\n", name.GetText());
    delete reader;
    return nullptr;
  }
  SetHoldActivation(hold != 0);
  return reader;
}

CellGroupChunkReader::CellGroupChunkReader(ResourceInput& input, const Symbol& name)
    : input_(&input), name_(name), builder_(new (std::nothrow) CellGroupBuilder(name)), bodyDepth_(input.GetLimitDepth()) {}

CellGroupChunkReader::~CellGroupChunkReader() {
  for (CellRecord* cell : cells_) delete cell;
  delete builder_;
}

bool CellGroupChunkReader::WindowReady() {
  const uint32_t left = input_->GetLimitRemaining();
  return input_->GetAvailable() >= (left < kWindow ? left : kWindow);
}

int32_t CellGroupChunkReader::Step() {
  if (state_ == kComplete) return kFinished;
  if (!WindowReady()) return kWaiting;
  bool progress = false;
  switch (state_) {
    case kNextChunk: progress = StepNextChunk(); break;
    case kModels:
    case kAnimations:
    case kTerrains:
    case kMarkers: progress = StepRecords(); break;
    case kEndChunk:
      input_->EndChunk();
      state_ = kNextChunk;
      progress = true;
      break;
    case kBuild: progress = StepBuild(); break;
    case kCollision: state_ = kDone; progress = true; break;
    case kDone: state_ = kComplete; progress = true; break;
    case kComplete: break;
  }
  if (state_ == kComplete) return kFinished;
  return progress ? kWorking : kWaiting;
}

bool CellGroupChunkReader::Fail(const char* what) {
  if (!failed_) ReportError("cell group %s: %s; the group is dropped\n", name_.GetText(), what);
  failed_ = true;
  // Leave every chunk this reader began, so the caller's limit is back.
  while (input_->GetLimitDepth() > bodyDepth_) input_->EndChunk();
  delete builder_;
  builder_ = nullptr;
  state_ = kComplete;
  return true;
}

bool CellGroupChunkReader::StepNextChunk() {
  input_->Align(4);
  if (input_->GetLimitRemaining() == 0) {
    state_ = kBuild;
    return true;
  }
  Checked in(*input_);
  ChunkHeader header;
  if (!in.BeginChunk(header)) return Fail("chunk header cut short or too long");
  const ChunkTag& tag = header.tag;
  State records = kEndChunk;
  if (tag == ChunkTag("cellmdls")) records = kModels;
  else if (tag == ChunkTag("cellanim")) records = kAnimations;
  else if (tag == ChunkTag("cellinst")) records = kTerrains;
  else if (tag == ChunkTag("cellmark")) records = kMarkers;
  if (records == kEndChunk) {
    if (!ReadWholeChunk(tag)) return Fail("record cut short or corrupt");
    state_ = kEndChunk;
    return true;
  }
  // Every record of the four lists takes at least four bytes.
  left_ = in.Count(4);
  if (!in.Ok()) return Fail("record count larger than its chunk");
  if (records == kModels) builder_->ReserveModels(left_);
  if (records == kTerrains) builder_->ReserveTerrains(left_);
  if (records == kMarkers) builder_->ReserveMarkers(left_);
  if (records == kAnimations) builder_->ReserveAnimations(left_);
  state_ = records;
  return true;
}

bool CellGroupChunkReader::StepRecords() {
  const uint32_t start = GetCycleCount();
  uint32_t elapsed = 0;
  while (left_ > 0) {
    if (!WindowReady()) break;
    if (!ReadOneRecord()) return Fail("record cut short or corrupt");
    --left_;
    elapsed = GetElapsedMicroseconds(start);
    if (elapsed >= kBudgetMicroseconds) break;
  }
  spent_ += elapsed;
  if (left_ > 0) return false;
  state_ = kEndChunk;
  return true;
}

bool CellGroupChunkReader::ReadOneRecord() {
  switch (state_) {
    case kModels: {
      auto* record = new (std::nothrow) CookedModelRecord;
      if (record == nullptr) return false;
      const bool ok = ReadCookedModel(*input_, *record);
      const bool known = record->version == CookedModelRecord::kVersion;
      builder_->AddModel(record);  // takes the record: one that is not valid dies here
      // Without a record of the known version, where the next one starts
      // cannot be told: the rest of the list is skipped.
      if (!known) left_ = 1;
      return ok || !known;
    }
    case kAnimations: {
      // A record is its reel format and the reel data of that format.
      Checked in(*input_);
      const int32_t format = static_cast<int32_t>(in.U32());
      if (!in.Ok()) return false;
      if (format < 4 || format > 7) {
        // Where the next record starts cannot be told: the rest of the list
        // is skipped.
        builder_->AddAnimation(nullptr);
        left_ = 1;
        return true;
      }
      RefPtr<AnimReelData> record = AnimReelData::Read(*input_, format);
      if (!record) return false;
      builder_->AddAnimation(record.Get());
      return true;
    }
    case kTerrains: {
      TerrainRecord record;
      if (!ReadTerrainRecord(*input_, record)) return false;
      builder_->AddTerrain(record);
      return true;
    }
    case kMarkers: {
      MarkerRecord record;
      if (!ReadMarkerRecord(*input_, record)) return false;
      builder_->AddMarker(record);
      return true;
    }
    default: return false;
  }
}

bool CellGroupChunkReader::ReadWholeChunk(const ChunkTag& tag) {
  Checked in(*input_);
  if (tag == ChunkTag("cellorgn")) {
    const uint32_t n = in.Count(4);
    if (in.Ok()) builder_->ReserveOrigins(n);
    for (uint32_t i = 0; i < n && in.Ok(); ++i) {
      OriginRecord record;
      if (!ReadOriginRecord(*input_, record)) return false;
      builder_->AddOrigin(record);
      // A record of another version stops after its version word and keeps
      // its defaults; where the next one starts cannot be told.
      if (record.version != 1) break;
    }
  } else if (tag == ChunkTag("mapplans")) {
    const uint32_t n = in.Count(4);
    if (in.Ok()) builder_->ReserveMapPlanes(n);
    for (uint32_t i = 0; i < n && in.Ok(); ++i) {
      MapPlaneRecord record;
      if (!ReadMapPlaneRecord(*input_, record)) return false;
      builder_->AddMapPlane(record);
      if (record.version != 1) break;
    }
  } else if (tag == ChunkTag("cellcams")) {
    const uint32_t n = in.Count(4);
    for (uint32_t i = 0; i < n && in.Ok(); ++i) {
      CameraRecord record;
      if (!ReadCameraRecord(*input_, record)) return false;
      // A record of another version stops after its version word.
      if (record.version != 0) break;
      builder_->AddCamera(record);
    }
  } else if (tag == ChunkTag("cellight")) {
    const uint32_t n = in.Count(4);
    if (in.Ok()) builder_->ReserveLights(n);
    for (uint32_t i = 0; i < n && in.Ok(); ++i) {
      LightRecord record;
      if (!ReadLightRecord(*input_, record)) return false;
      if (record.version > LightRecord::kLastVersion) break;
      builder_->AddLight(record);
    }
  } else if (tag == ChunkTag("cellspln")) {
    const uint32_t n = in.Count(4);
    for (uint32_t i = 0; i < n && in.Ok(); ++i) {
      SplineRecord record;
      if (!ReadSplineRecord(*input_, record)) return false;
      if (record.version != SplineRecord::kVersion) break;
      builder_->AddSpline(record);
    }
  } else if (tag == ChunkTag("volumes")) {
    const uint32_t n = in.Count(4);
    for (uint32_t i = 0; i < n && in.Ok(); ++i) {
      Volume record;
      if (!ReadVolumeRecord(*input_, record)) return false;
      // A record of another version has no shape and adds nothing.
      if (record.version < 1 || record.version > 3) break;
      builder_->AddVolume(record);
    }
  } else if (tag == ChunkTag("cells")) {
    const uint32_t n = in.Count(4);
    if (!in.Ok() || !cells_.Reserve(cells_.GetCount() + static_cast<int>(n))) return false;
    for (uint32_t i = 0; i < n; ++i) {
      auto* record = new (std::nothrow) CellRecord;
      if (record == nullptr) return false;
      cells_.Add(record);
      if (!ReadCellRecord(*input_, *record)) return false;
    }
  } else if (tag == ChunkTag("cellbsp")) {
    builder_->SetBSP(CellBSP::ReadChunk(*input_));
  } else if (tag == ChunkTag("attrs")) {
    if (!attributes_.Read(*input_)) return false;
    SetAmbient();
  }
  return in.Ok();
}

void CellGroupChunkReader::SetAmbient() {
  float colour[4];
  if (attributes_.GetColor(Symbol("ambient"), colour)) builder_->SetAmbient(Vector4(colour[0], colour[1], colour[2], 1.0f));
}

bool CellGroupChunkReader::StepBuild() {
  for (int i = 0; i < cells_.GetCount(); ++i)
    if (!builder_->CheckCell(*cells_[i], i)) return Fail("cell index out of range");
  for (const CellRecord* record : cells_) builder_->AddCell(*record);
  for (CellRecord* record : cells_) delete record;
  cells_.Clear();
  result_ = builder_->Finish();
  state_ = kCollision;
  return true;
}

RefPtr<CellGroup> CellGroupChunkReader::TakeResult() {
  RefPtr<CellGroup> group;
  if (state_ != kComplete || failed_) return group;
  group = result_;
  result_ = nullptr;
  return group;
}

RefObject* CellGroupChunkReader::GetResult() { return state_ == kComplete && !failed_ ? result_.Get() : nullptr; }

}  // namespace vrk
