// Game networks: named graphs over creature names that level designers put
// in "gamenet" region chunks (the chain of assault points, for example).
// The chunk handler keeps each region's networks from its load to its
// release; a game object resolves a network against its region's creatures
// and then walks from a creature to the creatures linked to it.
//
// Chunk body: u16 network count; per network a symbol name, an int32 node
// count and that many symbols, an int32 link count and that many symbol
// pairs (16-bit values 2-aligned, 32-bit values 4-aligned).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "foundation/WeakRef.h"
#include "world/regions/RegionType.h"

namespace vrk {
class Creature;
class Region;
class ResourceInput;
}  // namespace vrk

namespace game {

class GameNet : public vrk::RefObject {
 public:
  struct Link;
  // A resolved node: its creature (weakly) and the links that touch it.
  struct Node {
    vrk::WeakRef creature;
    std::vector<const Link*> links;
  };
  struct Link {
    Node* ends[2];
  };

  explicit GameNet(const vrk::Symbol& name) : name_(name) {}

  const vrk::Symbol& GetName() const { return name_; }
  void AddNodeName(const vrk::Symbol& name) { nodeNames_.push_back(name); }
  void AddLinkNames(const vrk::Symbol& a, const vrk::Symbol& b) { linkNames_.emplace_back(a, b); }
  const std::vector<vrk::Symbol>& GetNodeNames() const { return nodeNames_; }
  const std::vector<std::pair<vrk::Symbol, vrk::Symbol>>& GetLinkNames() const { return linkNames_; }

  // Builds the nodes and links from the region's live creatures: 1 on
  // success, 0 when a node name has no creature (the network then stays
  // partly built and unresolved).
  int Resolve(vrk::Region* region);
  bool IsResolved() const { return resolved_ != 0; }

  const Node* FindNode(vrk::Creature* creature) const;
  bool Contains(vrk::Creature* creature) const { return FindNode(creature) != nullptr; }
  // For a node's creature: out is replaced by the creature at the other end
  // of each of its links, in link order (null for one that no longer
  // exists). For any other creature out is left alone.
  void GetNeighbours(vrk::Creature* creature, std::vector<vrk::Creature*>& out) const;
  int GetLinkCount() const { return static_cast<int>(links_.size()); }
  // The resolved links in chunk order (i below GetLinkCount) and a node's
  // creature (null once it died).
  const Link& GetLink(int i) const { return *links_[static_cast<size_t>(i)]; }
  static vrk::Creature* CreatureOf(const Node& node) { return node.creature.Get<vrk::Creature>(); }

 private:
  std::vector<vrk::Symbol> nodeNames_;
  std::vector<std::pair<vrk::Symbol, vrk::Symbol>> linkNames_;
  // Nodes by creature; map entries keep their address, so links point at them.
  std::map<vrk::Creature*, Node> nodes_;
  std::vector<std::unique_ptr<Link>> links_;
  vrk::Symbol name_;
  uint8_t resolved_ = 0;
};

class GameNetChunkHandler : public vrk::RegionChunkHandler {
 public:
  using NetMap = std::map<vrk::Symbol, vrk::RefPtr<GameNet>, vrk::SymbolIndexLess>;

  GameNetChunkHandler() : RegionChunkHandler("gamenet") {}

  // Start-up: the one handler, registered with the region type. Shutdown:
  // unregistered and deleted.
  static void Create();
  static void Destroy();
  static GameNetChunkHandler* Get() { return s_instance; }

  // Reads every network of the chunk into the region's map; a name already
  // there keeps its network. A chunk whose counts or symbols do not fit is
  // reported, and the networks read before the fault stay.
  void ReadChunk(vrk::ResourceInput& input, vrk::Region& region) override;
  // The region's networks are released.
  void OnRegionRemoved(vrk::Region& region) override { ReleaseRegion(&region); }
  void ReleaseRegion(vrk::Region* region);

  GameNet* FindNet(vrk::Region* region, const vrk::Symbol& name) const;
  const NetMap* FindRegionNets(vrk::Region* region) const;

 private:
  // One network; null (reported) when the body does not hold it.
  static vrk::RefPtr<GameNet> ReadNet(vrk::ResourceInput& input, const char* regionName);
  static bool ReadSymbolChecked(vrk::ResourceInput& input, vrk::Symbol& out);
  static bool ReadCount(vrk::ResourceInput& input, uint32_t itemBytes, int32_t& count);

  static GameNetChunkHandler* s_instance;
  std::map<vrk::Region*, NetMap> regions_;
};

}  // namespace game
