// The "cellgrup" chunk body: the records of one cell group and the reader
// that decodes them a bounded amount per call and hands each record to the
// cell group builder.
//
// Body: u16 (unused), u16 format version 1, u32 layout version 1, u32 hold
// activation, then chunks until the body ends. Chunks the reader does not
// know are skipped whole. The body comes from files: every count, length and
// index is checked against what the chunk holds, and a cut or corrupted body
// is refused with one report; the half-built group is destroyed.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/KeywordSet.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "platform/LoadRequest.h"
#include "world/cells/CellBsp.h"
#include "world/cells/CellGroup.h"
#include "world/cells/VolumeShape.h"

namespace vrk {

class CellGroup;
class CellGroupBuilder;
class CollisionModel;

// One {i32 value, float weight} pair of a model's render simulations.
struct RenderSimEntry {
  int32_t value = 0;
  float weight = 0.0f;
};

// A named point of a cooked model.
struct CookedModelPoint {
  Vector3 position;
  float rotation[3] = {};
  uint16_t id = 0;
  uint16_t value = 0;
};

// A bone of a cooked model's skeleton; the extension is read only when the
// first value is kExtended.
// A bone of a model's skeleton ("modlskel"). The skeleton is built from
// values[1] (node id), values[2] (own index), values[3] (parent index as a
// signed word, negative for a root) and vectors[0] (bind position).
struct BoneRecord {
  static constexpr uint32_t kExtended = 0xFEED0001u;
  String name;
  uint32_t values[9] = {};
  uint16_t shorts[2] = {};
  Vector3 vectors[5];
  uint32_t extensionValue = 0;
  float extension[6] = {};
};

// A cooked model ("cellmdls"). valid is false for a record of another
// version than 106: nothing is built from it.
struct CookedModelRecord {
  static constexpr uint32_t kVersion = 106;
  uint32_t version = 0;
  bool valid = false;
  bool flagA = false;
  bool flagB = false;
  uint8_t valueC = 0;  // three bits
  KeywordSet collisionAttributes;
  Array<KeywordSet> moreAttributes{kMemModel};
  MemoryBuffer mesh;  // render-mesh data, 16-byte aligned
  Array<Symbol> textures{kMemModel};
  Array<RenderSimEntry> renderSims{kMemModel};
  Array<CookedModelPoint> points{kMemModel};
  Array<BoneRecord> bones{kMemModel};
  // The models of the "collmodc" sub-chunk, owned until a model takes them.
  CollisionModel* collision = nullptr;

  CookedModelRecord() = default;
  ~CookedModelRecord();
  CookedModelRecord(const CookedModelRecord&) = delete;
  CookedModelRecord& operator=(const CookedModelRecord&) = delete;
  // The collision models, which the caller now owns (null when none).
  CollisionModel* TakeCollision();
};

// A placed terrain instance ("cellinst").
struct TerrainRecord {
  Symbol name;
  Symbol modelName;         // empty: modelIndex names a cooked model
  int32_t modelIndex = -1;
  Vector3 position;         // the file's scale is not kept
  float rotation[3] = {};
  bool extraFlag = false;
  MemoryBuffer extra;       // only with a model name
  uint8_t instanceByte = 0;
};

// A marker ("cellmark").
struct MarkerRecord {
  Array<int32_t> modelIndices{kMemCell};
  int32_t firstAnimation = -1;
  Symbol name;
  Symbol secondName;
  Array<Symbol> modelNames{kMemCell};
  Vector3 position;
  float rotation[3] = {};
  uint32_t flags = 0;
  Array<Symbol> animationNames{kMemCell};
  Array<MemoryBuffer> dataBlocks{kMemCell};
};

// An origin marker ("cellorgn"); records of another version keep the
// defaults.
struct OriginRecord {
  uint32_t version = 0;
  Symbol name;  // lower case
  Vector3 position;
  float rotation[3] = {};
  Vector3 second;
};

// A map plane ("mapplans").
struct MapPlaneRecord {
  uint32_t version = 0;
  Vector3 centre;
  float width = 0.0f;
  float depth = 0.0f;
  Symbol name;
  Symbol texture;
};

// A placed camera ("cellcams"); only version 0 is read.
struct CameraRecord {
  uint32_t version = 0;
  Symbol name;
  Vector3 position;
  float rotation[3] = {};
  float fieldOfView = 0.0f;
  float nearDistance = 0.0f;
  float farDistance = 0.0f;
};

// A placed light ("cellight") of versions 0 to 5; fields a version does
// not hold keep their defaults.
struct LightRecord {
  static constexpr uint32_t kLastVersion = 5;
  uint32_t version = 0;
  String name;
  Vector3 position;
  Vector4 colour;
  float intensity = 0.0f;
  float parameters[4] = {};
  bool flags[6] = {};  // flags 1 to 6
  uint8_t type = 0;    // 0 point, 1 spot, 2 directional
  Vector3 typeVector;  // spot and directional: Euler angles
  float typeValues[2] = {};
  Array<uint32_t> ids{kMemCell};
  uint32_t valueA = 0;
  uint32_t valueB = 0xFFFFFFFFu;
  Array<Symbol> names{kMemCell};
};

// A spline ("cellspln"); only version 2 is read. One id, point, in-handle
// and out-handle per control point.
struct SplineRecord {
  static constexpr uint32_t kVersion = 2;
  uint32_t version = 0;
  Symbol name;
  Array<uint32_t> ids{kMemVrkScene};
  Array<Vector3> points{kMemVrkScene};
  Array<Vector3> inHandles{kMemVrkScene};
  Array<Vector3> outHandles{kMemVrkScene};
};

// A portal of a cell; version 1 portals have mask -1.
struct PortalRecord {
  uint32_t version = 0;
  Symbol name;
  Symbol targetCell;
  Array<Vector3> points{kMemCell};
  Vector3 normal;
  int32_t mask = -1;
};

// One u32, u32, float entry of a cell's terrain simulation; reading it
// sets kRead in its flags.
struct TerrainSimEntry {
  static constexpr uint32_t kRead = 2;
  uint32_t a = 0;
  uint32_t b = 0;
  float value = 0.0f;
  uint32_t flags = 0;
};

// An occluding box of a cell.
struct OccluderRecord {
  uint32_t version = 0;
  Symbol name;
  Vector3 corners[8];
};

// A cell ("cells"), kept until the body ends.
struct CellRecord {
  static constexpr uint32_t kAlwaysResident = 1;
  static constexpr uint32_t kParentPortalsOpen = 2;
  Symbol name;
  bool hasBounds = false;
  Vector3 boundsMin;
  Vector3 boundsMax;
  uint32_t flags = 0;
  float recordValue = 0.0f;
  Vector4 colour;
  KeywordSet attributes;
  Array<PortalRecord> portals{kMemCell};
  Array<PortalRecord> childPortals{kMemCell};
  Array<int32_t> terrains{kMemCell};
  Array<int32_t> markers{kMemCell};
  Array<int32_t> childCells{kMemCell};
  Array<Symbol> predictedCells{kMemCell};
  Array<TerrainSimEntry> terrainSims{kMemCell};
  Array<OccluderRecord> occluders{kMemCell};
  RefPtr<CellBSP> childTree;  // "childbsp", when it reads
};

class CellGroupChunkReader : public LoadRequest {
 public:
  enum State : int32_t {
    kNextChunk = 0,
    kModels = 1,
    kAnimations = 2,
    kTerrains = 3,
    kMarkers = 4,
    kEndChunk = 5,
    kBuild = 6,
    kCollision = 7,
    kDone = 8,
    kComplete = 9,
  };
  // Records of the four large lists are read until a call has spent this
  // long.
  static constexpr uint32_t kBudgetMicroseconds = 1000;
  // At least min(this, what is left of the chunk) must be buffered for a
  // step to read.
  static constexpr uint32_t kWindow = 65536;

  // Reads the body's header; null (nothing built) when a version is not 1
  // or the header is cut short. The input is not owned and must outlive the
  // reader.
  static CellGroupChunkReader* Create(ResourceInput& input, const Symbol& name);
  ~CellGroupChunkReader() override;

  // kFinished, kWaiting (for data or the next slice) or kWorking.
  int32_t Step();
  // The built group, or null unless the reader finished without fault; the
  // reader no longer holds it.
  RefPtr<CellGroup> TakeResult();

  int32_t GetStatus() override { return Step(); }
  // The built group, still held by the reader until it is deleted (the
  // chunk-file loader takes its own reference first).
  RefObject* GetResult() override;

  State GetState() const { return state_; }
  bool Failed() const { return failed_; }
  uint32_t GetMicrosecondsSpent() const { return spent_; }

 private:
  CellGroupChunkReader(ResourceInput& input, const Symbol& name);

  bool WindowReady();
  // Each returns true for progress, false for waiting.
  bool StepNextChunk();
  bool StepRecords();
  bool ReadOneRecord();
  bool ReadWholeChunk(const ChunkTag& tag);
  bool StepBuild();
  // The attributes' "ambient" colour (three or four bytes, 0-255) to the
  // group's light set.
  void SetAmbient();
  // Reports the fault once, destroys what was built and finishes.
  bool Fail(const char* what);

  ResourceInput* input_;
  Symbol name_;
  CellGroupBuilder* builder_ = nullptr;
  State state_ = kNextChunk;
  uint32_t left_ = 0;  // records left in the current list
  uint32_t spent_ = 0;
  int32_t bodyDepth_ = 0;
  bool failed_ = false;
  KeywordSet attributes_;
  Array<CellRecord*> cells_{kMemCell};
  RefPtr<CellGroup> result_;
};

// Record readers, exposed for the tools and tests. Each returns false when
// the record is cut short or a count does not fit the bytes left.
bool ReadCookedModel(ResourceInput& input, CookedModelRecord& out);
bool ReadTerrainRecord(ResourceInput& input, TerrainRecord& out);
bool ReadMarkerRecord(ResourceInput& input, MarkerRecord& out);
bool ReadOriginRecord(ResourceInput& input, OriginRecord& out);
bool ReadMapPlaneRecord(ResourceInput& input, MapPlaneRecord& out);
bool ReadCameraRecord(ResourceInput& input, CameraRecord& out);
bool ReadLightRecord(ResourceInput& input, LightRecord& out);
bool ReadSplineRecord(ResourceInput& input, SplineRecord& out);
// A volume of versions 1 to 3 ("volumes").
bool ReadVolumeRecord(ResourceInput& input, Volume& out);
bool ReadCellRecord(ResourceInput& input, CellRecord& out);

}  // namespace vrk
