// Regions: the "region" resource type, region loading (always on) and the
// handlers of game-side region sub-chunks.
//
// The type reads each "region" chunk into a Region, a slice at a time, and
// files it under its name until a load takes it (TakeRegion).
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "platform/LoadRequest.h"
#include "platform/ResourceType.h"
#include "world/regions/Region.h"

namespace vrk {

class Region;

// A reader of one kind of region sub-chunk that game code registers.
class RegionChunkHandler {
 public:
  explicit RegionChunkHandler(const char* tag) : tag_(tag) {}
  virtual ~RegionChunkHandler() = default;
  // Reads the sub-chunk's body (the input is limited to it).
  virtual void ReadChunk(ResourceInput& input, Region& region) = 0;
  // The region is being dumped.
  virtual void OnRegionRemoved(Region& region) = 0;
  const ChunkTag& GetTag() const { return tag_; }

 private:
  ChunkTag tag_;
};

class RegionType : public ::ResourceType, public Singleton<RegionType> {
 public:
  static constexpr MemCategory kCategory = kMemRegion;

  RegionType();
  // Deletes the regions not taken; the handlers stay their owners'.
  ~RegionType() override;

  // A request that reads the chunk into a new region once the whole chunk
  // is buffered, in slices of about 1 ms, and files it under name (a second
  // chunk of a name already filed is ignored; a chunk that is cut short or
  // bad is reported and its region dropped). Regions are not shared
  // resources: the request's result is null.
  LoadRequest* BeginLoad(ResourceInput& input, const Symbol& name) override;
  // Takes the region filed under name out of the type; null when none.
  RefPtr<Region> TakeRegion(const String& name);
  bool HasRegion(const String& name) const;
  void FileRegion(const String& name, Region* region);
  int GetFiledCount() const { return static_cast<int>(filed_.size()); }

  // Game-side sub-chunk readers, by tag: an existing entry of the tag stays.
  void AddChunkHandler(RegionChunkHandler* handler);
  void RemoveChunkHandler(RegionChunkHandler* handler);
  RegionChunkHandler* FindChunkHandler(const ChunkTag& tag) const;
  // OnRegionRemoved of every handler, in tag order.
  void NotifyRegionRemoved(Region* region);

 private:
  friend int LoadNamedBigFileRegions();
  struct ChunkTagLess {
    bool operator()(const ChunkTag& a, const ChunkTag& b) const { return a.Word() < b.Word(); }
  };
  struct StringLess {
    bool operator()(const String& a, const String& b) const { return a.Compare(b.CStr()) < 0; }
  };
  Map<String, RefPtr<Region>, StringLess> filed_{kCategory};
  Map<ChunkTag, RegionChunkHandler*, ChunkTagLess> handlers_{kCategory};
};

// The stepped read of one "region" chunk.
class RegionLoadRequest : public LoadRequest {
 public:
  RegionLoadRequest(ResourceInput& input, const Symbol& name, RegionType& type);
  ~RegionLoadRequest() override;
  int32_t GetStatus() override;
  RefObject* GetResult() override { return nullptr; }

 private:
  enum State : int32_t { kCheckName, kWaitForChunk, kCreate, kRead, kFile, kDone };
  ResourceInput* input_;
  Symbol name_;
  RegionType* type_;
  int32_t state_ = kCheckName;
  RefPtr<Region> region_;
};

inline void CreateRegionType() { RegionType::Create(); }
inline void DestroyRegionType() { RegionType::Destroy(); }
// Regions are loaded as maps ask for them.
inline constexpr bool RegionLoadingEnabled() { return true; }
// Registers every region filed by the type, in name order, with its
// creatures born through the stepped load: the regions that came with a named
// bigfile. The number of regions.
int LoadNamedBigFileRegions();

}  // namespace vrk
