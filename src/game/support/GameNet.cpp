#include "game/support/GameNet.h"

#include "foundation/DebugOutput.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "world/creatures/Creature.h"
#include "world/regions/Region.h"

namespace game {

GameNetChunkHandler* GameNetChunkHandler::s_instance = nullptr;

// ---- GameNet ----

int GameNet::Resolve(vrk::Region* region) {
  links_.clear();
  nodes_.clear();
  resolved_ = 0;
  std::map<vrk::Symbol, Node*, vrk::SymbolIndexLess> byName;
  for (const vrk::Symbol& name : nodeNames_) {
    vrk::Creature* creature = vrk::FindCreatureByName(name, region);
    if (creature == nullptr) return 0;
    Node& node = nodes_[creature];
    node.creature = creature->GetWeakRef();
    node.links.clear();
    byName[name] = &node;
  }
  links_.reserve(linkNames_.size());
  for (const auto& [a, b] : linkNames_) {
    auto first = byName.find(a);
    auto second = byName.find(b);
    // The reader keeps only links between node names; a node listed twice
    // under one creature still has its entry.
    if (first == byName.end() || second == byName.end()) continue;
    links_.push_back(std::make_unique<Link>(Link{{first->second, second->second}}));
    first->second->links.push_back(links_.back().get());
    second->second->links.push_back(links_.back().get());
  }
  resolved_ = 1;
  return 1;
}

const GameNet::Node* GameNet::FindNode(vrk::Creature* creature) const {
  auto it = nodes_.find(creature);
  // A creature born where a dead node's creature lay is not that node.
  if (it == nodes_.end() || it->second.creature.Get<vrk::Creature>() != creature) return nullptr;
  return &it->second;
}

void GameNet::GetNeighbours(vrk::Creature* creature, std::vector<vrk::Creature*>& out) const {
  const Node* node = FindNode(creature);
  if (node == nullptr) return;
  out.clear();
  for (const Link* link : node->links) {
    const Node* other = link->ends[0] == node ? link->ends[1] : link->ends[0];
    out.push_back(other->creature.Get<vrk::Creature>());
  }
}

// ---- GameNetChunkHandler ----

void GameNetChunkHandler::Create() {
  if (s_instance != nullptr) return;
  s_instance = new GameNetChunkHandler();
  if (vrk::RegionType* type = vrk::RegionType::Get()) type->AddChunkHandler(s_instance);
}

void GameNetChunkHandler::Destroy() {
  if (s_instance == nullptr) return;
  if (vrk::RegionType* type = vrk::RegionType::Get()) type->RemoveChunkHandler(s_instance);
  delete s_instance;
  s_instance = nullptr;
}

bool GameNetChunkHandler::ReadSymbolChecked(vrk::ResourceInput& input, vrk::Symbol& out) {
  input.Align(2);
  if (input.GetLimitRemaining() < 2) return false;
  const uint16_t index = input.ReadU16();
  const vrk::SymbolTable* table = input.GetSymbolTable();
  if (table == nullptr || index >= table->GetCount()) return false;
  out = table->GetAt(index);
  return true;
}

bool GameNetChunkHandler::ReadCount(vrk::ResourceInput& input, uint32_t itemBytes, int32_t& count) {
  input.Align(4);
  if (input.GetLimitRemaining() < 4) return false;
  count = input.ReadI32();
  // Each item takes itemBytes of what is left, so a count that cannot fit
  // is refused before anything is reserved for it.
  return count >= 0 && static_cast<uint64_t>(count) * itemBytes <= input.GetLimitRemaining();
}

vrk::RefPtr<GameNet> GameNetChunkHandler::ReadNet(vrk::ResourceInput& input, const char* regionName) {
  vrk::Symbol name;
  int32_t nodeCount = 0;
  if (!ReadSymbolChecked(input, name) || !ReadCount(input, 2, nodeCount)) return nullptr;
  vrk::RefPtr<GameNet> net(new GameNet(name));
  for (int32_t i = 0; i < nodeCount; ++i) {
    vrk::Symbol node;
    if (!ReadSymbolChecked(input, node)) return nullptr;
    net->AddNodeName(node);
  }
  int32_t linkCount = 0;
  if (!ReadCount(input, 4, linkCount)) return nullptr;
  const std::vector<vrk::Symbol>& nodes = net->GetNodeNames();
  auto isNode = [&nodes](const vrk::Symbol& s) {
    for (const vrk::Symbol& n : nodes) {
      if (n == s) return true;
    }
    return false;
  };
  for (int32_t i = 0; i < linkCount; ++i) {
    vrk::Symbol a;
    vrk::Symbol b;
    if (!ReadSymbolChecked(input, a) || !ReadSymbolChecked(input, b)) return nullptr;
    if (!isNode(a) || !isNode(b)) {
      vrk::ReportError("region %s: network %s: link %s - %s names no node of the network; skipped\n", regionName,
                       name.GetText(), a.GetText(), b.GetText());
      continue;
    }
    net->AddLinkNames(a, b);
  }
  return net;
}

void GameNetChunkHandler::ReadChunk(vrk::ResourceInput& input, vrk::Region& region) {
  const char* regionName = region.GetName().GetText();
  if (input.GetLimitRemaining() < 2) {
    vrk::ReportError("region %s: \"gamenet\" chunk without a network count\n", regionName);
    return;
  }
  const int count = input.ReadU16();
  NetMap& nets = regions_[&region];
  for (int i = 0; i < count; ++i) {
    vrk::RefPtr<GameNet> net = ReadNet(input, regionName);
    if (!net) {
      vrk::ReportError("region %s: \"gamenet\" chunk: network %d of %d cut short or bad\n", regionName, i + 1, count);
      return;
    }
    nets.emplace(net->GetName(), net);  // an existing network of the name stays
  }
}

void GameNetChunkHandler::ReleaseRegion(vrk::Region* region) { regions_.erase(region); }

GameNet* GameNetChunkHandler::FindNet(vrk::Region* region, const vrk::Symbol& name) const {
  const NetMap* nets = FindRegionNets(region);
  if (nets == nullptr) return nullptr;
  auto it = nets->find(name);
  return it == nets->end() ? nullptr : it->second.Get();
}

const GameNetChunkHandler::NetMap* GameNetChunkHandler::FindRegionNets(vrk::Region* region) const {
  auto it = regions_.find(region);
  return it == regions_.end() ? nullptr : &it->second;
}

}  // namespace game
