#include "collision/CollisionModel.h"

#include <cmath>
#include <cstring>

#include "collision/Collideable.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/ResourceInput.h"

namespace vrk {

namespace collision_detail {

void* AllocBlock(uint32_t bytes, const MemCategory& category) {
  Alloc::EnsureInit();
  return bytes == 0 ? nullptr : Alloc::s_defAllocator->Alloc(bytes, category);
}

void FreeBlock(void* p) {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

}  // namespace collision_detail

using collision_detail::AllocBlock;
using collision_detail::FreeBlock;

namespace {

// Stored sizes.
constexpr uint32_t kStoredFace = 20;
constexpr uint32_t kStoredSphere = 24;
constexpr uint32_t kStoredNode = 28;
constexpr uint32_t kStoredKeywordChunk = 16;  // a keyword set is at least a chunk header
constexpr uint32_t kNoLink = 0xFFFFFFFFu;

// Reads the fields of a record, checking that each one is there before it
// is read; the first failure is kept as the reason.
class RecordReader {
 public:
  explicit RecordReader(ResourceInput& in) : in_(in) {}

  bool Ok() const { return reason_ == nullptr; }
  const char* Reason() const { return reason_; }
  void Fail(const char* why) {
    if (reason_ == nullptr) reason_ = why;
  }
  // Whether n bytes at the next multiple of align are inside the limit.
  bool Has(uint32_t align, uint64_t n) {
    if (!Ok()) return false;
    const uint32_t pad = (align - in_.GetPosition() % align) % align;
    if (in_.GetLimitRemaining() < pad + n) {
      Fail("the record is cut short");
      return false;
    }
    return true;
  }
  uint8_t U8() { return Has(1, 1) ? in_.ReadU8() : 0; }
  uint16_t U16() { return Has(2, 2) ? in_.ReadU16() : 0; }
  uint32_t U32() { return Has(4, 4) ? static_cast<uint32_t>(in_.ReadI32()) : 0; }
  float Float() { return Has(4, 4) ? in_.ReadFloat() : 0.0f; }

  void Sphere(CollisionContact& s) {
    if (!Has(4, kStoredSphere)) return;
    s.centre.x = in_.ReadFloat();
    s.centre.y = in_.ReadFloat();
    s.centre.z = in_.ReadFloat();
    s.radius = in_.ReadFloat();
    s.flags = static_cast<uint32_t>(in_.ReadI32());
    s.tag = in_.ReadU16();
    s.material = in_.ReadU16();
  }

 private:
  ResourceInput& in_;
  const char* reason_ = nullptr;
};

bool MaterialInTable(uint32_t index, uint32_t none, int32_t count) {
  return index == none || index < static_cast<uint32_t>(count);
}

Vector3 Corner(const int16_t* xyz) { return Vector3(xyz[0], xyz[1], xyz[2]); }

}  // namespace

// ---- The model ----

CollisionModel::CollisionModel() = default;

CollisionModel::~CollisionModel() {
  FreeBlock(faces_.get());
  FreeBlock(spheres_.get());
  FreeBlock(nodes_.get());
  ReleaseMaterials();
  // The rest of the chain goes one model at a time, so that a long chain
  // needs no deep recursion.
  CollisionModel* rest = next_.get();
  next_ = nullptr;
  while (rest != nullptr) {
    CollisionModel* after = rest->next_.get();
    rest->next_ = nullptr;
    delete rest;
    rest = after;
  }
}

void* CollisionModel::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void CollisionModel::operator delete(void* p) noexcept { FreeBlock(p); }

void CollisionModel::ReleaseMaterials() {
  for (int32_t i = 0; i < materialCount_; ++i) delete materials_.get()[i].get();
  FreeBlock(materials_.get());
  materials_ = nullptr;
  materialCount_ = 0;
  delete properties_.get();
  properties_ = nullptr;
}

const CollisionMaterial* CollisionModel::GetMaterial(int32_t i) const {
  if (i < 0 || i >= materialCount_) return nullptr;
  return materials_.get()[i].get();
}

void CollisionModel::SetMaterials(const CollisionMaterialSource& source, const CollisionMaterialFactory* factory) {
  if (factory == nullptr) factory = &CollisionMaterialFactory::GetDefault();
  ReleaseMaterials();
  properties_ = factory->CreatePartProperties(source.properties);
  const int32_t count = source.materials.GetCount();
  if (count <= 0 || count > INT16_MAX) return;
  auto* table = static_cast<console::Ptr32<CollisionMaterial>*>(
      AllocBlock(static_cast<uint32_t>(count) * sizeof(console::Ptr32<CollisionMaterial>), kMemCModelAttr));
  if (table == nullptr) return;
  for (int32_t i = 0; i < count; ++i) new (&table[i]) console::Ptr32<CollisionMaterial>(
      factory->CreateMaterial(source.materials[i]));
  materials_ = table;
  materialCount_ = static_cast<int16_t>(count);
}

void CollisionModel::UpdateCategoryAndMask() { GetPartCategoryAndMask(properties_.get(), category_, mask_); }

void CollisionModel::UpdateFaceClass() {
  const CollisionPartProperties* p = properties_.get();
  const bool signal = p != nullptr && (p->GetBool(Symbol("SignalObject")) || p->GetBool(Symbol("FallToDeath")));
  faceClass_ = signal ? kFaceSignal : kFaceSolid;
}

void CollisionModel::UpdateClassUnion() {
  classUnion_ = faceCount_ > 0 ? faceClass_ : 0;
  for (int32_t i = 0; i < sphereCount_; ++i) classUnion_ |= spheres_.get()[i].flags;
}

// A model that is not solid marks its exposed edges on the even bits only.
void CollisionModel::FoldEdgeFlags() {
  if ((faceClass_ & kFaceSolid) != 0) return;
  for (int32_t i = 0; i < faceCount_; ++i) {
    uint16_t& bits = faces_.get()[i].bits;
    for (int k = 0; k < 3; ++k) {
      const uint16_t odd = static_cast<uint16_t>(1u << (11 + 2 * k));
      if ((bits & odd) != 0) bits = static_cast<uint16_t>((bits & ~odd) | (1u << (10 + 2 * k)));
    }
  }
}

// The box around the spheres gives the first sphere; its radius then
// shrinks by halving steps while it still holds every sphere.
void CollisionModel::ComputeBoundingSphere() {
  boundingSphere_ = CollisionContact();
  flags_ &= static_cast<uint16_t>(~kBoundingSphereValid);
  if (sphereCount_ < 4) return;
  const CollisionContact* s = spheres_.get();
  Vector3 lo = s[0].centre, hi = s[0].centre;
  uint32_t flags = 0;
  for (int32_t i = 0; i < sphereCount_; ++i) {
    const Vector3& c = s[i].centre;
    const float r = s[i].radius;
    lo = Vector3(std::fmin(lo.x, c.x - r), std::fmin(lo.y, c.y - r), std::fmin(lo.z, c.z - r));
    hi = Vector3(std::fmax(hi.x, c.x + r), std::fmax(hi.y, c.y + r), std::fmax(hi.z, c.z + r));
    flags |= s[i].flags;
  }
  const Vector3 centre((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
  const float dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
  float radius = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5f;
  auto holdsAll = [&](float trial) {
    for (int32_t i = 0; i < sphereCount_; ++i) {
      const float x = centre.x - s[i].centre.x, y = centre.y - s[i].centre.y, z = centre.z - s[i].centre.z;
      if (!(std::sqrt(x * x + y * y + z * z) < trial - s[i].radius)) return false;
    }
    return true;
  };
  float best = radius;
  bool contained = true;  // the first trial counts as holding them all
  for (float step = radius / 2.0f; step > 1.0f; step /= 2.0f) {
    radius += contained ? -step : step;
    contained = holdsAll(radius);
    if (contained) best = radius;
  }
  boundingSphere_.centre = centre;
  boundingSphere_.radius = best;
  boundingSphere_.flags = flags;
  boundingSphere_.tag = 0;
  boundingSphere_.material = CollisionContact::kNoMaterial;
  flags_ |= kBoundingSphereValid;
}

void CollisionModel::FindSphereBone() {
  for (CollisionModel* m = this; m != nullptr; m = m->next_.get()) {
    bool solid = m->faces_.get() != nullptr;
    for (int32_t i = 0; i < m->sphereCount_ && !solid; ++i) solid = (m->spheres_.get()[i].flags & 1) != 0;
    if (solid) {
      m->flags_ |= kPrimary;
      return;
    }
  }
}

void CollisionModel::GetWorldBox(const Matrix& matrix, Vector3& min, Vector3& max) const {
  Vector3 lo, hi;
  GetCollisionModelExtents(lo, hi, this);
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 local((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z);
    Vector3 p;
    Matrix::TransformPoint(p, matrix, local);
    if (corner == 0) {
      min = p;
      max = p;
      continue;
    }
    min = Vector3(std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z));
    max = Vector3(std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z));
  }
}

// ---- Reading ----

bool CollisionMaterialSource::Read(ResourceInput& input) {
  RecordReader in(input);
  if (in.Has(4, kStoredKeywordChunk) && !properties.Read(input)) return false;
  const uint32_t count = in.U32();
  if (in.Ok() && count > input.GetLimitRemaining() / kStoredKeywordChunk) in.Fail("the material count is too large");
  for (uint32_t i = 0; i < count && in.Ok(); ++i) {
    KeywordSet set;
    if (!set.Read(input)) return false;  // reported by the keyword reader
    if (materials.Add(set) != static_cast<int32_t>(i) + 1) in.Fail("no memory for the materials");
  }
  if (!in.Ok()) ReportError("Collision materials: %s\n", in.Reason());
  return in.Ok();
}

bool CollisionModel::ReadFaces(ResourceInput& input, int32_t materials) {
  RecordReader in(input);
  const uint32_t count = in.U16();
  const uint32_t bytes = in.U32();
  if (!in.Ok()) return false;
  if (bytes != count * kStoredFace || !in.Has(1, bytes)) return false;
  if (count == 0) return true;
  auto* faces = static_cast<CFace*>(AllocBlock(bytes, kMemCModelFace));
  if (faces == nullptr) return false;
  faces_ = faces;
  faceBytes_ = bytes;
  faceCount_ = static_cast<uint16_t>(count);
  bool ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    CFace& f = *new (&faces[i]) CFace;
    for (auto& corner : f.corner)
      for (int16_t& c : corner) c = static_cast<int16_t>(input.ReadU16());
    f.bits = input.ReadU16();
    ok = ok && MaterialInTable(f.GetMaterial(), CFace::kNoMaterial, materials);
  }
  return ok;
}

bool CollisionModel::ReadSpheres(ResourceInput& input, int32_t materials) {
  RecordReader in(input);
  const uint32_t count = in.U16();
  if (!in.Ok() || !in.Has(4, uint64_t{count} * kStoredSphere)) return false;
  if (count == 0) return true;
  auto* spheres = static_cast<CollisionContact*>(AllocBlock(count * sizeof(CollisionContact), kMemCModelMisc));
  if (spheres == nullptr) return false;
  spheres_ = spheres;
  sphereCount_ = static_cast<uint16_t>(count);
  bool ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    CollisionContact& s = *new (&spheres[i]) CollisionContact;
    in.Sphere(s);
    ok = ok && MaterialInTable(s.material, CollisionContact::kNoMaterial, materials);
  }
  return ok && in.Ok();
}

// The nodes with their links as stored: left, right and first-face offset
// per node, resolved by LinkNodes once the root index is known.
bool CollisionModel::ReadNodes(ResourceInput& input) {
  RecordReader in(input);
  const uint32_t count = in.U32();
  if (!in.Ok() || count > UINT16_MAX || !in.Has(4, uint64_t{count} * kStoredNode)) return false;
  Array<uint32_t> links(kMemCollTemp);
  if (count > 0 && !links.Resize(static_cast<int32_t>(count * 3), 0)) return false;
  if (count > 0) {
    auto* nodes = static_cast<CollisionNode*>(AllocBlock(count * sizeof(CollisionNode), kMemCModelBsp));
    if (nodes == nullptr) return false;
    nodes_ = nodes;
    nodeCount_ = static_cast<uint16_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
      CollisionNode& n = *new (&nodes[i]) CollisionNode;
      for (int16_t& v : n.min) v = static_cast<int16_t>(input.ReadU16());
      for (int16_t& v : n.max) v = static_cast<int16_t>(input.ReadU16());
      links[static_cast<int32_t>(3 * i)] = static_cast<uint32_t>(input.ReadI32());
      links[static_cast<int32_t>(3 * i + 1)] = static_cast<uint32_t>(input.ReadI32());
      n.flags = input.ReadU16();
      n.faceCount = input.ReadU16();
      links[static_cast<int32_t>(3 * i + 2)] = static_cast<uint32_t>(input.ReadI32());
    }
  }
  const uint16_t root = in.U16();
  return in.Ok() && LinkNodes(links, root);
}

// Resolves the stored links. A leaf's faces must lie in the face array; an
// inner node needs two valid children. No node may be the child of two
// parents or of itself, nor the root a child at all, so the tree below the
// root has no cycle; its depth is checked against the traversal stack.
bool CollisionModel::LinkNodes(const Array<uint32_t>& links, uint16_t rootIndex) {
  const int32_t count = nodeCount_;
  if (count == 0) return true;
  if (rootIndex >= count) return false;
  CollisionNode* nodes = nodes_.get();
  Array<uint8_t> parented(kMemCollTemp);
  if (!parented.Resize(count, 0)) return false;
  for (int32_t i = 0; i < count; ++i) {
    CollisionNode& n = nodes[i];
    if (n.IsLeaf()) {
      const int32_t offset = static_cast<int32_t>(links[3 * i + 2]);
      if (offset < 0) {
        if (n.faceCount != 0) return false;
        continue;
      }
      const uint32_t first = static_cast<uint32_t>(offset) / kStoredFace;
      if (static_cast<uint32_t>(offset) % kStoredFace != 0 || first + n.faceCount > static_cast<uint32_t>(faceCount_)) {
        return false;
      }
      n.firstFace = faces_.get() + first;
      continue;
    }
    n.faceCount = 0;
    for (int side = 0; side < 2; ++side) {
      const uint32_t c = links[3 * i + side];
      if (c == kNoLink || c >= static_cast<uint32_t>(count) || c == rootIndex || parented[static_cast<int32_t>(c)]) {
        return false;
      }
      parented[static_cast<int32_t>(c)] = 1;
      n.child[side] = &nodes[c];
    }
  }
  // Depth of the tree below the root, walked with a stack of depths.
  Array<int32_t> stack(kMemCollTemp);
  Array<int32_t> depth(kMemCollTemp);
  stack.Add(rootIndex);
  depth.Add(1);
  while (stack.GetCount() > 0) {
    const int32_t at = stack.Back(), d = depth.Back();
    stack.Resize(stack.GetCount() - 1);
    depth.Resize(depth.GetCount() - 1);
    if (d > kMaxTreeDepth) return false;
    if (nodes[at].IsLeaf()) continue;
    for (const auto& c : nodes[at].child) {
      stack.Add(static_cast<int32_t>(c.get() - nodes));
      depth.Add(d + 1);
    }
  }
  root_ = &nodes[rootIndex];
  return true;
}

bool CollisionModel::Read(ResourceInput& input, const CollisionMaterialSource* source,
                          const CollisionMaterialFactory* factory) {
  const int32_t materials = source != nullptr ? source->materials.GetCount() : 0;
  RecordReader in(input);
  if (!ReadFaces(input, materials)) in.Fail("bad faces (count, size or material)");
  const bool sphereValid = in.U8() != 0;
  in.Sphere(boundingSphere_);
  if (in.Ok() && !ReadSpheres(input, materials)) in.Fail("bad spheres (count or material)");
  if (in.Ok() && !ReadNodes(input)) in.Fail("bad box tree (count, link, faces or depth)");
  boneId_ = static_cast<int16_t>(in.U16());
  secondId_ = static_cast<int16_t>(in.U32());
  const bool primary = in.U8() != 0;
  faceClass_ = in.U32();
  classUnion_ = in.U32();
  category_ = in.U32();
  mask_ = in.U32();
  flags_ = static_cast<uint16_t>((sphereValid ? kBoundingSphereValid : 0) | (primary ? kPrimary : 0));
  if (!in.Ok()) {
    ReportError("Collision model: %s\n", in.Reason());
    return false;
  }
  if (source != nullptr) SetMaterials(*source, factory);
  return true;
}

CollisionModel* ReadCollisionModels(ResourceInput& input, const CollisionMaterialSource* source,
                                    const CollisionMaterialFactory* factory) {
  RecordReader in(input);
  const uint32_t count = in.U32();
  if (!in.Ok()) {
    ReportError("Collision models: the model count is cut short\n");
    return nullptr;
  }
  CollisionModel* first = nullptr;
  CollisionModel* last = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    if (input.GetLimitRemaining() == 0) {
      ReportError("Collision models: %u of %u models are missing\n", count - i, count);
      DeleteCollisionModel(first);
      return nullptr;
    }
    auto* model = new CollisionModel;
    if (model == nullptr) {
      ReportError("Collision models: no memory for model %u of %u\n", i + 1, count);
      DeleteCollisionModel(first);
      return nullptr;
    }
    const bool ok = model->Read(input, source, factory);
    if (last != nullptr) last->SetNext(model);
    else first = model;
    last = model;
    if (!ok) {
      DeleteCollisionModel(first);
      return nullptr;
    }
  }
  return first;
}

void DeleteCollisionModel(CollisionModel* model) { delete model; }

void GetCollisionModelExtents(Vector3& min, Vector3& max, const CollisionModel* model) {
  const CollisionNode* root = model != nullptr ? model->GetRoot() : nullptr;
  if (root == nullptr) {
    min = Vector3();
    max = Vector3();
    return;
  }
  min = Corner(root->min);
  max = Corner(root->max);
}

// ---- Comparing ----

namespace {

bool FacesEqual(const CFace* a, const CFace* b, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (std::memcmp(a[i].corner, b[i].corner, sizeof(a[i].corner)) != 0) return false;
    if (a[i].GetMaterial() != b[i].GetMaterial()) return false;
  }
  return true;
}

bool NodesMatch(const CollisionNode& a, const CollisionNode& b) {
  if (a.IsLeaf() != b.IsLeaf() || a.flags != b.flags) return false;
  if (std::memcmp(a.min, b.min, sizeof(a.min)) != 0 || std::memcmp(a.max, b.max, sizeof(a.max)) != 0) return false;
  if (!a.IsLeaf()) return true;
  return a.faceCount == b.faceCount && FacesEqual(a.firstFace.get(), b.firstFace.get(), a.faceCount);
}

bool SpheresEqual(const CollisionContact& a, const CollisionContact& b) {
  return a.centre.x == b.centre.x && a.centre.y == b.centre.y && a.centre.z == b.centre.z && a.radius == b.radius &&
         a.flags == b.flags && a.tag == b.tag && a.material == b.material;
}

bool ModelsEqual(const CollisionModel& a, const CollisionModel& b) {
  if (a.GetFaceCount() != b.GetFaceCount() || a.GetFaceBytes() != b.GetFaceBytes()) return false;
  if (a.GetFaceBytes() > 0 && std::memcmp(a.GetFaces(), b.GetFaces(), a.GetFaceBytes()) != 0) return false;
  if (a.GetSphereCount() != b.GetSphereCount()) return false;
  for (int32_t i = 0; i < a.GetSphereCount(); ++i) {
    if (!SpheresEqual(a.GetSpheres()[i], b.GetSpheres()[i])) return false;
  }
  return a.GetNodeCount() == b.GetNodeCount() && CollisionTreesEqual(a.GetRoot(), b.GetRoot()) &&
         a.GetBoneId() == b.GetBoneId() && a.GetSecondId() == b.GetSecondId() && a.IsPrimary() == b.IsPrimary() &&
         a.GetFaceClass() == b.GetFaceClass() && a.GetClassUnion() == b.GetClassUnion() &&
         a.GetCategory() == b.GetCategory() && a.GetMask() == b.GetMask();
}

}  // namespace

// Walks both trees side by side with one stack of node pairs.
bool CollisionTreesEqual(const CollisionNode* a, const CollisionNode* b) {
  Array<const CollisionNode*> stack(kMemCollTemp);
  stack.Add(a);
  stack.Add(b);
  while (stack.GetCount() > 0) {
    const CollisionNode* y = stack.Back();
    const CollisionNode* x = stack[stack.GetCount() - 2];
    stack.Resize(stack.GetCount() - 2);
    if (x == nullptr || y == nullptr) {
      if (x != y) return false;
      continue;
    }
    if (!NodesMatch(*x, *y)) return false;
    if (x->IsLeaf()) continue;
    for (int side = 0; side < 2; ++side) {
      stack.Add(x->child[side].get());
      stack.Add(y->child[side].get());
    }
  }
  return true;
}

// ---- Drawing ----

namespace {

CollisionLineDrawer g_lineDrawer = nullptr;

uint32_t ColourByte(float c) {
  const float scaled = c * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

}  // namespace

void SetCollisionLineDrawer(CollisionLineDrawer drawer) { g_lineDrawer = drawer; }

void DrawCollisionModel(const CollisionModel* model, const Matrix& matrix, int32_t mode, const float colour[4]) {
  if (g_lineDrawer == nullptr || model == nullptr || colour == nullptr) return;
  if (mode != 0 && mode != 2 && mode != 3) return;
  if ((model->GetFaceClass() & CollisionModel::kFaceSolid) == 0) return;
  const uint32_t packed = ColourByte(colour[3]) << 24 | ColourByte(colour[0]) << 16 | ColourByte(colour[1]) << 8 |
                          ColourByte(colour[2]);
  for (int32_t i = 0; i < model->GetFaceCount(); ++i) {
    Vector3 world[3];
    for (int k = 0; k < 3; ++k) Matrix::TransformPoint(world[k], matrix, model->GetFaces()[i].GetCorner(k));
    CollisionLineVertex lines[6];
    for (int k = 0; k < 3; ++k) {
      lines[2 * k].position = world[k];
      lines[2 * k + 1].position = world[(k + 1) % 3];
    }
    for (CollisionLineVertex& v : lines) v.colour = packed;
    g_lineDrawer(lines, 3, 0);
  }
}

bool CollisionModelsEqual(const CollisionModel* a, const CollisionModel* b) {
  for (; a != nullptr && b != nullptr; a = a->GetNext(), b = b->GetNext()) {
    if (!ModelsEqual(*a, *b)) return false;
  }
  return a == nullptr && b == nullptr;
}

}  // namespace vrk
