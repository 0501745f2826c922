// Writer for cell groups: the body of a "cellgrup" chunk (u16 unused, u16
// format version, u32 layout version, u32 hold activation, then chunks) and
// the records of its chunks. Symbols are 16-bit (or, where the format says
// so, 32-bit) indexes into the chunk's own name list, whose entry 0 is the
// empty name ("no symbol").
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/AnimReelWriter.h"
#include "tools/ChunkFileWriter.h"
#include "tools/CollisionModelWriter.h"
#include "tools/KeywordWriter.h"
#include "tools/ResourceWriter.h"

namespace tools {

using Float3 = std::array<float, 3>;

struct CellGroupModelPoint {
  Float3 position{};
  Float3 rotation{};
  uint16_t id = 0;
  uint16_t value = 0;
};

// A chunk written as given: a tag the reader does not know, or a chunk whose
// records another writer makes.
struct RawChunk {
  std::string tag;
  std::vector<uint8_t> body;
  uint32_t version = 1;
};

// A bone of a model's skeleton ("modlskel"); values[0] == 0xFEED0001
// adds the extension. The skeleton is built from values[1] (the node id),
// values[2] (the bone's own index), values[3] (its parent's index as i32,
// negative for a root) and vectors[0] (the bind position).
struct CellGroupBone {
  std::string name;
  std::array<uint32_t, 9> values{};
  std::array<uint16_t, 2> shorts{};
  std::array<Float3, 5> vectors{};
  uint32_t extensionValue = 0;
  std::array<float, 6> extension{};
};

// A skeleton bone of that node id (also its index), parent index and bind
// position.
CellGroupBone SkeletonBone(const std::string& name, uint16_t nodeId, int32_t parent, const Float3& bindPosition);

struct CellGroupModel {
  uint32_t version = 106;
  bool flagA = false;
  bool flagB = false;
  uint8_t valueC = 0;
  bool hasCollision = false;  // a "collmodc" sub-chunk with these sets
  KeywordList collision;
  std::vector<KeywordList> moreCollision;
  std::vector<CollisionModelRecord> collisionModels;  // after the sets, when not empty
  bool hasMesh = false;  // a "rendmesh" sub-chunk
  std::vector<uint8_t> mesh;
  std::vector<std::string> textures;
  std::vector<std::pair<int32_t, float>> renderSims;  // "rendsims" when not empty
  std::vector<CellGroupModelPoint> points;            // "modpoint" when not empty
  std::vector<CellGroupBone> bones;                    // "modlskel" when not empty
  std::vector<RawChunk> extra;                         // further sub-chunks
};

struct CellGroupTerrain {
  std::string name;
  std::string modelName;  // "": modelIndex names a cooked model
  int32_t modelIndex = 0;
  Float3 position{};
  Float3 scale{1.0f, 1.0f, 1.0f};
  Float3 rotation{};
  bool extraFlag = false;          // with a model name only
  std::vector<uint8_t> extra;      // with a model name only
  uint32_t instanceByte = 0;
};

struct CellGroupMarker {
  std::vector<int32_t> modelIndices;
  int32_t firstAnimation = -1;
  std::string name;
  std::string secondName;
  std::vector<std::string> modelNames;
  Float3 position{};
  Float3 rotation{};
  uint32_t flags = 0;
  std::vector<std::string> animationNames;
  std::vector<std::vector<uint8_t>> dataBlocks;
};

struct CellGroupOrigin {
  uint32_t version = 1;
  std::string name;
  Float3 position{};
  Float3 rotation{};
  Float3 second{};
};

struct CellGroupCamera {
  uint32_t version = 0;  // only 0 carries the fields below
  std::string name;
  Float3 position{};
  Float3 rotation{};
  float fieldOfView = 0.0f;
  float nearDistance = 1.0f;
  float farDistance = 1000.0f;
};

// A light; each version writes the fields it holds (versions above 5
// write only the version word).
struct CellGroupLight {
  uint32_t version = 5;
  std::string name;  // versions 3 to 5
  Float3 position{};
  std::array<float, 4> colour{};
  float intensity = 0.0f;
  std::array<float, 4> parameters{};  // 3 and 4 from version 1
  std::array<bool, 6> flags{};        // flags 1 to 6
  uint8_t type = 0;                   // from version 2
  Float3 typeVector{};                // types 1 and 2
  std::array<float, 2> typeValues{};  // type 1
  std::vector<uint32_t> ids;          // from version 2
  uint32_t valueA = 0;                // from version 4
  uint32_t valueB = 0xFFFFFFFFu;      // version 5
  std::vector<std::string> names;     // version 5
};

// A spline ("cellspln"); only version 2 carries the fields below. The
// point count is points.size(); ids, inHandles and outHandles are written
// as they are, one entry per point expected.
struct CellGroupSpline {
  uint32_t version = 2;
  std::string name;
  std::vector<uint32_t> ids;
  std::vector<Float3> points;
  std::vector<Float3> inHandles;
  std::vector<Float3> outHandles;
};

struct CellGroupMapPlane {
  uint32_t version = 1;
  Float3 centre{};
  float width = 0.0f;
  float depth = 0.0f;
  std::string name;
  std::string texture;
};

struct CellGroupVolume {
  uint32_t version = 3;
  std::string name;
  Float3 position{};
  Float3 rotation{};
  int32_t kind = 0;
  Float3 min{};  // versions 2 and 3
  Float3 max{};
  std::vector<float> parameters;
  uint16_t usage = 0;              // version 3
  std::vector<std::string> links;  // version 3
};

struct CellGroupPortal {
  uint32_t version = 2;
  std::string name;
  std::string target;
  std::vector<Float3> points;
  Float3 normal{};
  int32_t mask = -1;  // version 2
};

struct CellGroupOccluder {
  uint32_t version = 1;
  std::string name;
  std::array<Float3, 8> corners{};
};

// A node of a cell BSP, in pre-order: type 0 a leaf of `cell`, type 1 a
// split by the plane normal . p = d (its front, then its back subtree
// follow); other types are written as the bare type byte.
struct CellBspNode {
  uint8_t type = 0;
  uint16_t cell = 0;
  Float3 normal{};
  float d = 0.0f;
};

// A cell BSP body: format 1 writes the reserved word, the maximum depth and
// the nodes; any other format only itself.
struct CellBsp {
  uint32_t format = 1;
  uint32_t maxDepth = 1;
  std::vector<CellBspNode> nodes;
};

struct CellGroupCell {
  std::string name;
  bool hasBounds = true;
  Float3 min{};
  Float3 max{};
  uint32_t flags = 0;
  float value = 0.0f;
  std::array<float, 4> colour{};
  bool hasAttributes = false;  // a "cellattr" sub-chunk
  KeywordList attributes;
  std::vector<CellGroupPortal> portals;       // "portal2" when not empty
  std::vector<CellGroupPortal> childPortals;  // "childpor" when not empty
  std::vector<int32_t> terrains;              // each list its sub-chunk when not empty
  std::vector<int32_t> markers;
  std::vector<int32_t> childCells;
  std::vector<std::string> predicted;
  struct TerrainSim {
    uint32_t a = 0;
    uint32_t b = 0;
    float value = 0.0f;
  };
  std::vector<TerrainSim> terrainSims;
  std::vector<CellGroupOccluder> occluders;
  bool hasChildBsp = false;  // a "childbsp" sub-chunk
  CellBsp childBsp;
  std::vector<RawChunk> extra;
};

// A whole body. Each list is written as its chunk only when it has records
// (or, with `always`, also when it has none); chunks go in the order of the
// fields, then `extra`.
struct CellGroupBody {
  uint16_t formatVersion = 1;
  uint32_t layoutVersion = 1;
  bool holdActivation = false;
  std::vector<CellGroupModel> models;
  // "cellanim": reels (format 6) that markers and lights name by index.
  std::vector<AnimReelImage> animations;
  std::vector<CellGroupTerrain> terrains;
  std::vector<CellGroupMarker> markers;
  std::vector<CellGroupCamera> cameras;
  std::vector<CellGroupLight> lights;
  std::vector<CellGroupOrigin> origins;
  std::vector<CellGroupSpline> splines;
  std::vector<CellGroupVolume> volumes;
  std::vector<CellGroupMapPlane> mapPlanes;
  std::vector<CellGroupCell> cells;
  bool hasAttributes = false;  // an "attrs" chunk
  KeywordList attributes;
  bool hasBsp = false;  // a "cellbsp" chunk
  CellBsp bsp;
  std::vector<RawChunk> extra;
  bool always = false;
};

// Writes the pieces of a body in any order; names go to one list.
class CellGroupWriter {
 public:
  // basePosition: the stream position of the body's first byte.
  explicit CellGroupWriter(uint32_t basePosition = 0);

  void Header(const CellGroupBody& body);
  void Models(const std::vector<CellGroupModel>& models);
  // "cellanim": each record the reel format (6) and the reel data.
  void Animations(const std::vector<AnimReelImage>& animations);
  void Terrains(const std::vector<CellGroupTerrain>& terrains);
  void Markers(const std::vector<CellGroupMarker>& markers);
  void Cameras(const std::vector<CellGroupCamera>& cameras);
  void Lights(const std::vector<CellGroupLight>& lights);
  void Origins(const std::vector<CellGroupOrigin>& origins);
  void Splines(const std::vector<CellGroupSpline>& splines);
  void Volumes(const std::vector<CellGroupVolume>& volumes);
  void MapPlanes(const std::vector<CellGroupMapPlane>& planes);
  void Cells(const std::vector<CellGroupCell>& cells);
  void Attributes(const KeywordList& attributes);
  // A "cellbsp" chunk.
  void Bsp(const CellBsp& bsp);
  void Raw(const RawChunk& chunk);
  // One cooked model: its version, then its "model" chunk.
  void Model(const CellGroupModel& model);

  ResourceWriter& Out() { return out_; }
  // The chunk's name list, entry 0 the empty name.
  const std::vector<std::string>& Names() const { return names_.Names(); }
  uint16_t Name(const std::string& name) { return names_.Index(name); }

 private:
  void Light(const CellGroupLight& light);
  void Cell(const CellGroupCell& cell);
  void Portal(const CellGroupPortal& portal);
  void Keywords(const KeywordList& list);
  void Vec3(const Float3& v);
  void Symbol(const std::string& name) { out_.WriteSymbolIndex(Name(name)); }
  void Symbol32(const std::string& name) { out_.WriteU32(Name(name)); }
  void Block(const std::vector<uint8_t>& bytes);
  void BspBody(const CellBsp& bsp);

  ResourceWriter out_;
  SymbolNames names_;
};

// The whole body, starting at basePosition; its names in `names`.
std::vector<uint8_t> WriteCellGroupBody(const CellGroupBody& body, std::vector<std::string>& names,
                                        uint32_t basePosition = 0);
// The chunk's name list (a symbol list chunk) followed by the body, aligned
// as one stream: what a reader of the body sees.
std::vector<uint8_t> WriteCellGroupStream(const CellGroupBody& body);
// A whole "cellgrup" resource for a chunk file.
ChunkFileResource CellGroupResource(const std::string& name, const CellGroupBody& body);

}  // namespace tools
