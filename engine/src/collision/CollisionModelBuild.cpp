#include "collision/CollisionModelBuild.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "collision/BoxTree.h"
#include "foundation/DebugOutput.h"

namespace vrk {

namespace collision_detail {
void* AllocBlock(uint32_t bytes, const MemCategory& category);
void FreeBlock(void* p);
}  // namespace collision_detail

namespace {

// The most faces and spheres one model holds (their counts are 16-bit).
constexpr int32_t kMaxParts = INT16_MAX;
// The largest vertex index a face can hold.
constexpr int32_t kMaxVertices = UINT16_MAX + 1;

Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Vector3& v) { return std::sqrt(Dot(v, v)); }
Vector3 Normalize(const Vector3& v) {
  const float l = Length(v);
  return l > 0.0f ? Vector3(v.x / l, v.y / l, v.z / l) : Vector3();
}

// Rounds to whole units; a NaN becomes 0 so that every vertex compares.
float Round(float x) {
  const float r = std::floor(x + 0.5f);
  return r == r ? r : 0.0f;
}

bool VertexLess(const Vector3& a, const Vector3& b) {
  if (a.x != b.x) return a.x < b.x;
  if (a.y != b.y) return a.y < b.y;
  return a.z < b.z;
}
bool VertexEqual(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

// The geometry steps of building one model, on temporary arrays.
class CollisionModelBuilder {
 public:
  explicit CollisionModelBuilder(CollisionModel& model) : model_(model) {}

  // Fills the model from vertices and items; false when memory is short.
  bool Build(int32_t vertexCount, const Vector3* vertices, int32_t itemCount, const CollisionBuildItem* items);
  // The words, classes and ids of the built model (it has no materials).
  void Finish(int16_t boneId, int16_t secondId) {
    model_.UpdateCategoryAndMask();
    model_.UpdateFaceClass();
    model_.UpdateClassUnion();
    model_.FoldEdgeFlags();
    model_.boneId_ = boneId;
    model_.secondId_ = secondId;
  }

 private:
  bool TakeItems(int32_t vertexCount, int32_t itemCount, const CollisionBuildItem* items);
  void Weld();
  void DropDegenerate();
  void DropDuplicates();
  void MarkEdges();
  bool BuildTree();
  Vector3 FaceNormal(const CollisionBuildFace& f) const;

  CollisionModel& model_;
  Array<Vector3> vertices_{kMemCollTemp};
  Array<CollisionBuildFace> faces_{kMemCollTemp};
  Array<CollisionContact> spheres_{kMemCollTemp};
};

bool CollisionModelBuilder::TakeItems(int32_t vertexCount, int32_t itemCount, const CollisionBuildItem* items) {
  for (int32_t i = 0; i < itemCount; ++i) {
    const CollisionBuildItem& item = items[i];
    if (item.data.get() == nullptr) continue;
    if (item.kind == CollisionBuildItem::kFace || item.kind == CollisionBuildItem::kFaceWithMaterial) {
      const auto* words = static_cast<const uint16_t*>(item.data.get());
      CollisionBuildFace face;
      bool inside = true;
      for (int k = 0; k < 3; ++k) {
        face.vertex[k] = words[k];
        inside = inside && words[k] < vertexCount;
      }
      if (!inside) {
        ReportError("Collision model build: a face names a vertex beyond the %d given\n", vertexCount);
        continue;
      }
      face.material = item.kind == CollisionBuildItem::kFace ? -1 : static_cast<int16_t>(words[3]);
      if (faces_.Add(face) == 0) return false;
    } else if (item.kind == CollisionBuildItem::kSphere || item.kind == CollisionBuildItem::kSphereWithMaterial) {
      const auto* record = static_cast<const CollisionBuildSphere*>(item.data.get());
      CollisionContact s;
      s.centre = Vector3(record->centre.x, record->centre.y, record->centre.z);
      s.radius = record->radius;
      s.flags = item.packed & 0xFF;
      s.tag = static_cast<uint16_t>((item.packed >> 8) & 0xFF);
      s.material = item.kind == CollisionBuildItem::kSphere ? CollisionContact::kNoMaterial
                                                            : static_cast<uint16_t>(record->material);
      if (spheres_.Add(s) == 0) return false;
    }
  }
  return true;
}

// Equal vertices (after rounding) become the first of them.
void CollisionModelBuilder::Weld() {
  const int32_t n = vertices_.GetCount();
  if (n == 0) return;
  Array<int32_t> order(kMemCollTemp), first(kMemCollTemp);
  if (!order.Reserve(n) || !first.Resize(n, 0)) return;
  for (int32_t i = 0; i < n; ++i) order.Add(i);
  std::sort(&order[0], &order[0] + n, [&](int32_t a, int32_t b) {
    if (VertexLess(vertices_[a], vertices_[b])) return true;
    return !VertexLess(vertices_[b], vertices_[a]) && a < b;
  });
  for (int32_t i = 0; i < n; ++i) {
    const bool same = i > 0 && VertexEqual(vertices_[order[i]], vertices_[order[i - 1]]);
    first[order[i]] = same ? first[order[i - 1]] : order[i];
  }
  for (CollisionBuildFace& f : faces_)
    for (uint16_t& v : f.vertex) v = static_cast<uint16_t>(first[v]);
}

Vector3 CollisionModelBuilder::FaceNormal(const CollisionBuildFace& f) const {
  const Vector3& p0 = vertices_[f.vertex[0]];
  return Cross(Sub(vertices_[f.vertex[1]], p0), Sub(vertices_[f.vertex[2]], p0));
}

void CollisionModelBuilder::DropDegenerate() {
  int32_t kept = 0;
  for (const CollisionBuildFace& f : faces_) {
    if (Length(FaceNormal(f)) > 0.01f) faces_[kept++] = f;
  }
  faces_.Resize(kept);
}

// Faces with the same corners in the same turning order repeat each other:
// the last of them stays.
void CollisionModelBuilder::DropDuplicates() {
  const int32_t n = faces_.GetCount();
  if (n < 2) return;
  struct Key {
    uint16_t v[3];
    int32_t index;
  };
  Array<Key> keys(kMemCollTemp);
  Array<uint8_t> dropped(kMemCollTemp);
  if (!keys.Reserve(n) || !dropped.Resize(n, 0)) return;
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t* v = faces_[i].vertex;
    const int r = (v[0] <= v[1] && v[0] <= v[2]) ? 0 : (v[1] <= v[2] ? 1 : 2);
    keys.Add(Key{{v[r], v[(r + 1) % 3], v[(r + 2) % 3]}, i});
  }
  auto same = [](const Key& a, const Key& b) { return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2]; };
  std::sort(&keys[0], &keys[0] + n, [](const Key& a, const Key& b) {
    for (int k = 0; k < 3; ++k)
      if (a.v[k] != b.v[k]) return a.v[k] < b.v[k];
    return a.index < b.index;
  });
  for (int32_t i = 0; i + 1 < n; ++i) {
    if (same(keys[i], keys[i + 1])) dropped[keys[i].index] = 1;
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!dropped[i]) faces_[kept++] = faces_[i];
  }
  faces_.Resize(kept);
}

// An edge is exposed (2) when no other face shares it, or when a sharing
// face leans out over it (its normal has a part along this face's outward
// edge direction); else inner (0).
void CollisionModelBuilder::MarkEdges() {
  const int32_t n = faces_.GetCount();
  Array<Array<int32_t>> users(kMemCollTemp);
  if (!users.Resize(vertices_.GetCount(), Array<int32_t>(10, kMemCollTemp))) return;
  for (int32_t f = 0; f < n; ++f) {
    for (uint16_t v : faces_[f].vertex) {
      Array<int32_t>& list = users[v];
      if (list.GetCount() == 0 || list.Back() != f) list.Add(f);  // faces come in order: the lists stay sorted
    }
  }
  for (int32_t f = 0; f < n; ++f) {
    CollisionBuildFace& face = faces_[f];
    const Vector3 normal = Normalize(FaceNormal(face));
    for (int k = 0; k < 3; ++k) {
      const uint16_t a = face.vertex[k], b = face.vertex[(k + 1) % 3];
      const Vector3 outward = Normalize(Cross(Sub(vertices_[b], vertices_[a]), normal));
      bool shared = false, convex = false;
      const Array<int32_t>& la = users[a];
      const Array<int32_t>& lb = users[b];
      for (int32_t i = 0, j = 0; i < la.GetCount() && j < lb.GetCount();) {
        if (la[i] < lb[j]) {
          ++i;
        } else if (lb[j] < la[i]) {
          ++j;
        } else {
          const int32_t g = la[i];
          if (g != f) {
            shared = true;
            convex = convex || Dot(Normalize(FaceNormal(faces_[g])), outward) > 0.00001f;
          }
          ++i;
          ++j;
        }
      }
      face.edge[k] = (!shared || convex) ? 2 : 0;
    }
  }
}

// The tree over the faces, its root grown round the spheres and by 0.01,
// then quantised into the model.
bool CollisionModelBuilder::BuildTree() {
  CFace* faces = nullptr;
  uint32_t faceBytes = 0;
  ModelTreeNode* root = nullptr;
  if (faces_.GetCount() > 0) {
    root = BuildModelTree(&faces_[0], faces_.GetCount(), &vertices_[0], faces, faceBytes);
  } else {
    root = NewModelTreeLeaf(Vector3(-0.1f, -0.1f, -0.1f), Vector3(0.1f, 0.1f, 0.1f));
  }
  if (root == nullptr) return false;
  for (const CollisionContact& s : spheres_) {
    const float r = s.radius;
    root->min = Vector3(std::min(root->min.x, s.centre.x - r), std::min(root->min.y, s.centre.y - r),
                        std::min(root->min.z, s.centre.z - r));
    root->max = Vector3(std::max(root->max.x, s.centre.x + r), std::max(root->max.y, s.centre.y + r),
                        std::max(root->max.z, s.centre.z + r));
  }
  root->min = Vector3(root->min.x - 0.01f, root->min.y - 0.01f, root->min.z - 0.01f);
  root->max = Vector3(root->max.x + 0.01f, root->max.y + 0.01f, root->max.z + 0.01f);
  CollisionNode* block = nullptr;
  uint16_t count = 0;
  CollisionNode* top = QuantiseModelTree(root, block, count);
  FreeModelTree(root);
  if (top == nullptr) {
    collision_detail::FreeBlock(faces);
    return false;
  }
  model_.faces_ = faces;
  model_.faceBytes_ = faceBytes;
  model_.faceCount_ = static_cast<uint16_t>(faces_.GetCount());
  model_.nodes_ = block;
  model_.nodeCount_ = count;
  model_.root_ = top;
  return true;
}

bool CollisionModelBuilder::Build(int32_t vertexCount, const Vector3* vertices, int32_t itemCount,
                                  const CollisionBuildItem* items) {
  if (vertexCount > kMaxVertices) {
    ReportError("Collision model build: %d vertices, more than faces can name\n", vertexCount);
    vertexCount = kMaxVertices;
  }
  if (vertexCount > 0 && !vertices_.Reserve(vertexCount)) return false;
  for (int32_t i = 0; i < vertexCount; ++i) {
    vertices_.Add(Vector3(Round(vertices[i].x), Round(vertices[i].y), Round(vertices[i].z)));
  }
  if (!TakeItems(vertexCount, itemCount, items)) return false;
  Weld();
  DropDegenerate();
  DropDuplicates();
  if (faces_.GetCount() > kMaxParts || spheres_.GetCount() > kMaxParts) {
    ReportError("Collision model build: %d faces and %d spheres; a model keeps at most %d of each\n",
                faces_.GetCount(), spheres_.GetCount(), kMaxParts);
    faces_.Resize(std::min(faces_.GetCount(), kMaxParts));
    spheres_.Resize(std::min(spheres_.GetCount(), kMaxParts));
  }
  MarkEdges();
  if (!BuildTree()) return false;
  const int32_t s = spheres_.GetCount();
  if (s > 0) {
    auto* spheres = static_cast<CollisionContact*>(
        collision_detail::AllocBlock(static_cast<uint32_t>(s) * sizeof(CollisionContact), kMemCModelMisc));
    if (spheres == nullptr) return false;
    for (int32_t i = 0; i < s; ++i) new (&spheres[i]) CollisionContact(spheres_[i]);
    model_.spheres_ = spheres;
    model_.sphereCount_ = static_cast<uint16_t>(s);
  }
  model_.ComputeBoundingSphere();
  return true;
}

namespace {

// Builds one model and gives it its words and ids.
CollisionModel* BuildOne(int32_t vertexCount, const Vector3* vertices, int32_t itemCount,
                         const CollisionBuildItem* items, int16_t boneId, int16_t secondId) {
  auto* model = new CollisionModel;
  if (model == nullptr) return nullptr;
  CollisionModelBuilder builder(*model);
  if (!builder.Build(vertexCount, vertices, itemCount, items)) {
    delete model;
    return nullptr;
  }
  builder.Finish(boneId, secondId);
  return model;
}

}  // namespace

CollisionModel* BuildCollisionModel(const CollisionMeshDesc& desc) {
  const int32_t triangles = std::min(desc.triangles.GetCount(), kMaxVertices / 3);
  if (triangles < desc.triangles.GetCount()) {
    ReportError("Collision model build: %d triangles, only %d are taken\n", desc.triangles.GetCount(), triangles);
  }
  const int32_t spheres = desc.spheres.GetCount();
  Array<Vector3> vertices(kMemCollTemp);
  Array<uint16_t> words(kMemCollTemp);
  Array<CollisionBuildSphere> records(kMemCollTemp);
  Array<CollisionBuildItem> items(kMemCollTemp);
  if (!vertices.Reserve(3 * triangles) || !words.Reserve(4 * triangles) || !records.Reserve(spheres) ||
      !items.Reserve(triangles + spheres)) {
    return nullptr;
  }
  for (int32_t i = 0; i < triangles; ++i) {
    for (int k = 0; k < 3; ++k) {
      vertices.Add(desc.triangles[i].corner[k]);
      words.Add(static_cast<uint16_t>(3 * i + k));
    }
    words.Add(0xFFFF);  // no material
  }
  for (int32_t i = 0; i < spheres; ++i) {
    const CollisionContact& s = desc.spheres[i];
    CollisionBuildSphere record;
    record.centre = s.centre;
    record.radius = s.radius;
    records.Add(record);
  }
  // Items point into the arrays only once these are complete, so that no
  // growth moves what they point at.
  for (int32_t i = 0; i < triangles; ++i) {
    CollisionBuildItem item;
    item.kind = CollisionBuildItem::kFaceWithMaterial;
    item.data = &words[4 * i];
    items.Add(item);
  }
  for (int32_t i = 0; i < spheres; ++i) {
    const CollisionContact& s = desc.spheres[i];
    CollisionBuildItem item;
    item.kind = CollisionBuildItem::kSphereWithMaterial;
    item.packed = (s.flags & 0xFF) | (static_cast<uint32_t>(s.tag & 0xFF) << 8);
    item.data = &records[i];
    items.Add(item);
  }
  return BuildOne(vertices.GetCount(), vertices.GetCount() > 0 ? &vertices[0] : nullptr, items.GetCount(),
                  items.GetCount() > 0 ? &items[0] : nullptr, desc.boneId, desc.secondId);
}

namespace {

// Appends model to the chain whose last model is last.
void Append(CollisionModel*& first, CollisionModel*& last, CollisionModel* model) {
  if (last != nullptr) last->SetNext(model);
  else first = model;
  last = model;
}

}  // namespace

CollisionModel* CreateCollisionModelChain(const CollisionMeshDesc* descs, int32_t count) {
  if (descs == nullptr || count <= 0) return BuildCollisionModel(CollisionMeshDesc());
  CollisionModel* first = nullptr;
  CollisionModel* last = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    CollisionModel* model = BuildCollisionModel(descs[i]);
    if (model == nullptr) {
      DeleteCollisionModel(first);
      return nullptr;
    }
    Append(first, last, model);
  }
  first->FindSphereBone();
  return first;
}

CollisionModel* CreateCollisionModels(int32_t vertexCount, const Vector3* vertices, int32_t itemCount,
                                      const CollisionBuildItem* items, const CollisionBuildPart* parts,
                                      int32_t partCount) {
  if (vertices == nullptr) vertexCount = 0;
  if (items == nullptr) itemCount = 0;
  if (parts == nullptr) return BuildOne(vertexCount, vertices, itemCount, items, 0, 0);
  CollisionModel* first = nullptr;
  CollisionModel* last = nullptr;
  int32_t at = 0;
  for (int32_t p = 0; p < partCount; ++p) {
    const int32_t n = parts[p].itemCount;
    if (n <= 0) continue;
    if (n > itemCount - at) {
      ReportError("Collision model build: part %d wants %d items, %d are left\n", p, n, itemCount - at);
      break;
    }
    CollisionModel* model = BuildOne(vertexCount, vertices, n, items + at, parts[p].boneId, parts[p].secondId);
    if (model == nullptr) {
      DeleteCollisionModel(first);
      return nullptr;
    }
    Append(first, last, model);
    at += n;
  }
  if (first != nullptr) first->FindSphereBone();
  return first;
}

}  // namespace vrk
