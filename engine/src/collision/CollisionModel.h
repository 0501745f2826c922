// Collision models: the collision shape of one bone of a model, made of
// quantised faces, spheres and a box tree over the faces in 16-bit
// integer coordinates of the bone's frame. The models of one model are
// chained (each owns the next); a chain comes from a "collmodc" chunk or
// is built from descriptions (collision/CollisionModelBuild.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/KeywordSet.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/Vector.h"

namespace vrk {

class CollisionMaterial;
class CollisionMaterialFactory;
class CollisionPartProperties;
class ResourceInput;

// One triangle: three corners as x, y, z, then the material index (bits 0
// to 9, kNoMaterial for none) and the exposed-edge bits: edge k (corner k
// to corner k+1 mod 3) at bits 10 + 2k and 11 + 2k. The winding gives the
// front: normal = (p1 - p0) x (p2 - p0).
struct CFace {
  static constexpr uint16_t kNoMaterial = 0x3FF;
  static constexpr uint16_t kMaterialMask = 0x3FF;

  int16_t corner[3][3] = {};
  uint16_t bits = kNoMaterial;

  uint16_t GetMaterial() const { return bits & kMaterialMask; }
  Vector3 GetCorner(int k) const { return Vector3(corner[k][0], corner[k][1], corner[k][2]); }
};
static_assert(sizeof(CFace) == 20, "a face is 20 bytes, in memory as stored");

// A sphere: of a model, of a description, or struck by a query.
struct CollisionContact {
  static constexpr uint16_t kNoMaterial = 0xFFFF;

  Vector3 centre;
  float radius = 0.0f;
  uint32_t flags = 0;  // bit 0 solid; bits 2 and 3 further query classes
  uint16_t tag = 0;
  uint16_t material = kNoMaterial;
};

// A node of a model's box tree. A leaf holds faceCount faces from
// firstFace on; an inner node has two children. The box is closed and
// holds everything below the node.
struct CollisionNode {
  static constexpr uint16_t kLeaf = 0x0001;

  int16_t min[3] = {};
  int16_t max[3] = {};
  uint16_t flags = 0;
  uint16_t faceCount = 0;
  console::Ptr32<CFace> firstFace;
  console::Ptr32<CollisionNode> child[2];

  bool IsLeaf() const { return (flags & kLeaf) != 0; }
};

// What the models of a "collmodc" chunk share: the part properties and the
// materials, each a keyword set, as the chunk stores them before its
// models.
struct CollisionMaterialSource {
  KeywordSet properties;
  Array<KeywordSet> materials{kMemCModelAttr};

  // The properties set, a u32 count and that many material sets. False
  // (reported) when the data is cut short or a set is bad.
  bool Read(ResourceInput& input);
};

class CollisionModel {
 public:
  static constexpr MemCategory kCategory = kMemCModelMain;
  // Flag bits.
  static constexpr uint16_t kBoundingSphereValid = 0x0001;
  static constexpr uint16_t kPrimary = 0x0002;
  // Face classes.
  static constexpr uint32_t kFaceSolid = 1;
  static constexpr uint32_t kFaceSignal = 4;
  // The deepest box tree a stored model may have: the depth-first walks
  // keep a stack of this many nodes (a walk never holds more nodes than the
  // tree is deep).
  static constexpr int32_t kMaxTreeDepth = 1000;

  // An empty model: no faces, spheres or tree.
  CollisionModel();
  CollisionModel(const CollisionModel&) = delete;
  CollisionModel& operator=(const CollisionModel&) = delete;
  // Frees what the model owns and deletes the rest of its chain.
  virtual ~CollisionModel();

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Fills this fresh model from one stored record, then makes its
  // properties and materials from source (none when null). False, with one
  // report, when the record is cut short or holds a bad count or index;
  // the model then holds what it owned so far and is fit only for deleting.
  bool Read(ResourceInput& input, const CollisionMaterialSource* source,
            const CollisionMaterialFactory* factory = nullptr);

  // Properties (copied) and one material per set of source, made by
  // factory (the default one when null).
  void SetMaterials(const CollisionMaterialSource& source, const CollisionMaterialFactory* factory = nullptr);
  // Category and mask from the properties (the defaults without them).
  void UpdateCategoryAndMask();
  // Face class: 4 when the properties say "SignalObject" or "FallToDeath",
  // else 1.
  void UpdateFaceClass();
  // The OR of every sphere's flags, plus the face class when there are
  // faces.
  void UpdateClassUnion();
  // Without face class bit 0, exposed-edge bits move to the even bits.
  void FoldEdgeFlags();
  // The bounding sphere of the spheres (kept only for four or more).
  void ComputeBoundingSphere();
  // Marks the first solid model of the chain from this one as primary.
  void FindSphereBone();

  const CollisionContact& GetBoundingSphere() const { return boundingSphere_; }
  uint32_t GetFaceBytes() const { return faceBytes_; }
  const CFace* GetFaces() const { return faces_.get(); }
  int32_t GetFaceCount() const { return faceCount_; }
  const CollisionContact* GetSpheres() const { return spheres_.get(); }
  int32_t GetSphereCount() const { return sphereCount_; }
  const CollisionNode* GetNodes() const { return nodes_.get(); }
  const CollisionNode* GetRoot() const { return root_.get(); }
  int32_t GetNodeCount() const { return nodeCount_; }
  CollisionModel* GetNext() const { return next_.get(); }
  void SetNext(CollisionModel* next) { next_ = next; }
  int16_t GetBoneId() const { return boneId_; }
  int16_t GetSecondId() const { return secondId_; }
  // The part word: bone id, then second id.
  const int16_t* GetPartReference() const { return &boneId_; }
  uint32_t GetFaceClass() const { return faceClass_; }
  uint32_t GetClassUnion() const { return classUnion_; }
  uint32_t GetCategory() const { return category_; }
  uint32_t GetMask() const { return mask_; }
  uint16_t GetFlags() const { return flags_; }
  bool IsPrimary() const { return (flags_ & kPrimary) != 0; }
  const CollisionPartProperties* GetProperties() const { return properties_.get(); }
  int32_t GetMaterialCount() const { return materialCount_; }
  // Material i, or null outside the table.
  const CollisionMaterial* GetMaterial(int32_t i) const;

  // The axis-aligned world box around the root node's box placed by
  // matrix; a model without a tree gives the point at the matrix's origin.
  void GetWorldBox(const Matrix& matrix, Vector3& min, Vector3& max) const;

 private:
  friend class CollisionModelBuilder;

  void ReleaseMaterials();
  bool ReadFaces(ResourceInput& input, int32_t materials);
  bool ReadSpheres(ResourceInput& input, int32_t materials);
  bool ReadNodes(ResourceInput& input);
  bool LinkNodes(const Array<uint32_t>& links, uint16_t rootIndex);

  CollisionContact boundingSphere_;
  uint32_t faceBytes_ = 0;
  console::Ptr32<CFace> faces_;
  console::Ptr32<CollisionContact> spheres_;
  console::Ptr32<CollisionNode> nodes_;
  console::Ptr32<CollisionNode> root_;
  console::Ptr32<CollisionModel> next_;
  int16_t boneId_ = 0;
  int16_t secondId_ = 0;
  uint32_t faceClass_ = 0;
  uint32_t classUnion_ = 0;
  console::Ptr32<console::Ptr32<CollisionMaterial>> materials_;
  console::Ptr32<CollisionPartProperties> properties_;
  uint32_t category_ = 0;
  uint32_t mask_ = 0;
  uint16_t flags_ = 0;
  int16_t materialCount_ = 0;
  // Stored as u16: a model may hold up to 65535 of each.
  uint16_t faceCount_ = 0;
  uint16_t sphereCount_ = 0;
  uint16_t nodeCount_ = 0;
};

// The models of a "collmodc" chunk after its properties and materials (read
// into source): a u32 count and the records, chained in file order. Null
// for a count of 0, and null with one report for bad data (nothing of the
// chain is kept).
CollisionModel* ReadCollisionModels(ResourceInput& input, const CollisionMaterialSource* source,
                                    const CollisionMaterialFactory* factory = nullptr);
// Deletes a whole chain (null allowed).
void DeleteCollisionModel(CollisionModel* model);
// The root node's box (zeros without a model or a tree).
void GetCollisionModelExtents(Vector3& min, Vector3& max, const CollisionModel* model);
// Whether two chains are equal model by model.
bool CollisionModelsEqual(const CollisionModel* a, const CollisionModel* b);
// Whether two trees are equal node by node (boxes, flags, faces, children).
bool CollisionTreesEqual(const CollisionNode* a, const CollisionNode* b);

// Debug drawing goes through world-space lines that the renderer draws;
// collision sits below the renderer, so the program installs the drawer.
struct CollisionLineVertex {
  Vector3 position;
  uint32_t colour = 0;  // alpha << 24 | red << 16 | green << 8 | blue
};
using CollisionLineDrawer = void (*)(const CollisionLineVertex* vertices, uint32_t lines, uint32_t flags);
void SetCollisionLineDrawer(CollisionLineDrawer drawer);
// Draws the edges of a model's faces placed by matrix in colour (red,
// green, blue, alpha, each 0..1), one call of three lines per face. Only
// modes 0, 2 and 3 draw, and only a model whose face class has bit 0;
// spheres are not drawn. Nothing without a drawer.
void DrawCollisionModel(const CollisionModel* model, const Matrix& matrix, int32_t mode, const float colour[4]);

}  // namespace vrk
