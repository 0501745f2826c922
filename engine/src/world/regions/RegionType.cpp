#include "world/regions/RegionType.h"

#include "foundation/DebugOutput.h"
#include "foundation/Timer.h"
#include "world/regions/Region.h"
#include "world/regions/RegionLoad.h"
#include "world/creatures/StateStream.h"
#include "world/regions/RegionRegistry.h"

namespace vrk {
namespace {
// The longest a request reads its region in one step.
constexpr uint32_t kReadSliceMicroseconds = 1000;
}  // namespace

RegionType::RegionType() : ::ResourceType("region") {}

RegionType::~RegionType() {
  filed_.clear();
  handlers_.clear();
}

LoadRequest* RegionType::BeginLoad(ResourceInput& input, const Symbol& name) {
  return new (kMemVrkSys) RegionLoadRequest(input, name, *this);
}

RefPtr<Region> RegionType::TakeRegion(const String& name) {
  auto found = filed_.find(name);
  if (found == filed_.end()) return nullptr;
  RefPtr<Region> region = found->second;
  filed_.erase(found);
  return region;
}

bool RegionType::HasRegion(const String& name) const { return filed_.find(name) != filed_.end(); }

void RegionType::FileRegion(const String& name, Region* region) {
  if (region != nullptr) filed_.emplace(name, RefPtr<Region>(region));
}

void RegionType::AddChunkHandler(RegionChunkHandler* handler) {
  if (handler != nullptr) handlers_.emplace(handler->GetTag(), handler);
}

void RegionType::RemoveChunkHandler(RegionChunkHandler* handler) {
  if (handler != nullptr) handlers_.erase(handler->GetTag());
}

RegionChunkHandler* RegionType::FindChunkHandler(const ChunkTag& tag) const {
  auto found = handlers_.find(tag);
  return found == handlers_.end() ? nullptr : found->second;
}

void RegionType::NotifyRegionRemoved(Region* region) {
  if (region == nullptr) return;
  for (const auto& [tag, handler] : handlers_) handler->OnRegionRemoved(*region);
}

RegionLoadRequest::RegionLoadRequest(ResourceInput& input, const Symbol& name, RegionType& type)
    : input_(&input), name_(name), type_(&type) {}

RegionLoadRequest::~RegionLoadRequest() = default;

int32_t RegionLoadRequest::GetStatus() {
  switch (state_) {
    case kCheckName:
      state_ = type_->HasRegion(String(name_)) ? kDone : kWaitForChunk;
      break;
    case kWaitForChunk:
      // The reader never waits on the disc: the whole chunk must be buffered.
      if (input_->GetAvailable() < input_->GetLimitRemaining()) return kWaiting;
      state_ = kCreate;
      break;
    case kCreate:
      region_ = RefPtr<Region>(new Region(name_));
      state_ = region_ ? kRead : kDone;
      break;
    case kRead: {
      const uint32_t start = GetCycleCount();
      bool more = true;
      while (more && GetElapsedMicroseconds(start) < kReadSliceMicroseconds) more = region_->ReadChunkStep(*input_);
      if (!more) state_ = kFile;
      break;
    }
    case kFile:
      // A chunk that was cut short or bad leaves no half-read region.
      if (!region_->HasReadFailed()) type_->FileRegion(String(name_), region_.Get());
      region_ = nullptr;
      state_ = kDone;
      break;
    default:
      break;
  }
  return state_ == kDone ? kFinished : kWorking;
}

int LoadNamedBigFileRegions() {
  RegionType* type = RegionType::Get();
  if (type == nullptr) return 0;
  int count = 0;
  StateReader fresh;
  while (!type->filed_.empty()) {
    const String key = type->filed_.begin()->first;
    // The chunks came with the named bigfile: the load takes the filed
    // region without opening a file of its own.
    RegionLoaderContext context(Symbol(key), kRegionLoadBase, Symbol(), fresh, nullptr);
    context.UseFiledRegion();
    while (!context.Step()) {
    }
    const bool taken = !type->HasRegion(key);
    if (taken && context.GetRegion() != nullptr) ++count;
    // One the load could not take (a name registered already, or not in
    // normal form) is dropped.
    if (!taken) type->filed_.erase(key);
  }
  return count;
}

}  // namespace vrk
