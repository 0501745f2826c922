// Game networks: "gamenet" chunks read into a region's networks, resolved
// against the region's creatures and walked from node to node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameFixture.h"
#include "game/support/GameNet.h"
#include "tools/GameNetWriter.h"
#include "tools/RegionWriter.h"
#include "world/creatures/Creature.h"
#include "world/regions/Region.h"
#include "world/regions/RegionType.h"

namespace {

using console::test::RunOnEe;
using game::GameNet;
using game::GameNetChunkHandler;
using vrk::Creature;
using vrk::Symbol;

class GameNetworksTest : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    RunOnEe([] {
      vrk::RegionType::Create();
      GameNetChunkHandler::Create();
    });
  }
  void Clear() override {
    GameNetChunkHandler::Destroy();
    vrk::RegionType::Destroy();
    for (Creature* c : creatures_) delete c;
    creatures_.clear();
    region_ = nullptr;
  }

  Creature* Spawn(const char* name) {
    vrk::CreatureSetup setup;
    setup.name = Symbol(name);
    setup.region = region_.Get();
    creatures_.push_back(new Creature(setup));
    return creatures_.back();
  }

  // Reads one chunk body made by the writer into region_.
  void Read(const std::vector<tools::GameNetDesc>& nets) { ReadBytes(Bytes(nets, locals_)); }
  void ReadBytes(const std::vector<uint8_t>& bytes) {
    worldtest::Body body(bytes, locals_);
    body.input.PushLimit(static_cast<uint32_t>(bytes.size()));
    GameNetChunkHandler::Get()->ReadChunk(body.input, *region_);
  }
  static std::vector<uint8_t> Bytes(const std::vector<tools::GameNetDesc>& nets, std::vector<std::string>& locals) {
    return tools::GameNetChunkBody(nets, locals);
  }

  GameNet* Net(const char* name) { return GameNetChunkHandler::Get()->FindNet(region_.Get(), Symbol(name)); }

  vrk::RefPtr<vrk::Region> region_;
  std::vector<Creature*> creatures_;
  std::vector<std::string> locals_;
};

TEST_F(GameNetworksTest, LinksCountBothWaysAndRepeatedLinksRepeat) {
  RunOnEe([this] {
    region_ = new vrk::Region(Symbol("yard"));
    Creature* a = Spawn("a");
    Creature* b = Spawn("b");
    Creature* c = Spawn("c");
    Creature* stranger = Spawn("d");
    Read({{"chain", {"a", "b", "c"}, {{"a", "b"}, {"b", "c"}}}, {"twice", {"a", "b"}, {{"a", "b"}, {"b", "a"}}}});
    GameNet* chain = Net("chain");
    ASSERT_NE(chain, nullptr);
    EXPECT_FALSE(chain->IsResolved());
    ASSERT_EQ(chain->Resolve(region_.Get()), 1);
    const struct {
      Creature* of;
      std::vector<Creature*> neighbours;
    } cases[] = {{a, {b}}, {b, {a, c}}, {c, {b}}};
    for (const auto& k : cases) {
      std::vector<Creature*> out{stranger};
      chain->GetNeighbours(k.of, out);
      EXPECT_EQ(out, k.neighbours) << k.of->GetName().GetText();
    }
    std::vector<Creature*> untouched{a, c};
    chain->GetNeighbours(stranger, untouched);
    EXPECT_EQ(untouched, (std::vector<Creature*>{a, c})) << "not a node: the array stays";
    EXPECT_FALSE(chain->Contains(stranger));

    GameNet* twice = Net("twice");
    ASSERT_EQ(twice->Resolve(region_.Get()), 1);
    std::vector<Creature*> out;
    twice->GetNeighbours(a, out);
    EXPECT_EQ(out, (std::vector<Creature*>{b, b}));

    // A node's creature that died reads null among its neighbour's.
    delete c;
    creatures_.erase(creatures_.begin() + 2);
    chain->GetNeighbours(b, out);
    EXPECT_EQ(out, (std::vector<Creature*>{a, nullptr}));
    EXPECT_EQ(chain->Resolve(region_.Get()), 0) << "a node name without a creature";
    EXPECT_FALSE(chain->IsResolved());
  });
}

TEST_F(GameNetworksTest, FirstNetworkOfANameStaysAndReleaseDropsTheRegion) {
  RunOnEe([this] {
    region_ = new vrk::Region(Symbol("yard"));
    Spawn("a");
    Spawn("b");
    Read({{"net", {"a"}, {}}});
    Read({{"net", {"a", "b"}, {{"a", "b"}}}, {"other", {"b"}, {}}});
    ASSERT_NE(Net("net"), nullptr);
    EXPECT_EQ(Net("net")->GetNodeNames().size(), 1u) << "the first chunk's network stays";
    EXPECT_NE(Net("other"), nullptr);
    EXPECT_EQ(GameNetChunkHandler::Get()->FindRegionNets(region_.Get())->size(), 2u);
    EXPECT_EQ(Net("missing"), nullptr);
    GameNetChunkHandler::Get()->ReleaseRegion(region_.Get());
    EXPECT_EQ(GameNetChunkHandler::Get()->FindRegionNets(region_.Get()), nullptr);
    EXPECT_EQ(Net("net"), nullptr);
  });
}

// Bad bodies are refused with a report; the networks read before the fault
// stay, and a link naming no node of its network is dropped alone.
TEST_F(GameNetworksTest, BadBodiesAreRefusedAndStrayLinksSkipped) {
  RunOnEe([this] {
    region_ = new vrk::Region(Symbol("yard"));
    Spawn("a");
    Spawn("b");
    Read({{"stray", {"a", "b"}, {{"a", "z"}, {"a", "b"}}}});
    ASSERT_NE(Net("stray"), nullptr);
    EXPECT_EQ(Net("stray")->GetLinkNames().size(), 1u);
    ASSERT_EQ(Net("stray")->Resolve(region_.Get()), 1);
    EXPECT_EQ(Net("stray")->GetLinkCount(), 1);

    std::vector<std::string> locals = locals_;
    const std::vector<uint8_t> good = Bytes({{"first", {"a"}, {}}, {"second", {"b"}, {}}}, locals);
    locals_ = locals;
    // Offsets: count 0, name 2, node count 4, node 8, link count 12; the
    // second network's name at 16, node count at 20.
    struct Case {
      const char* what;
      std::vector<uint8_t> bytes;
      bool firstStays;
      bool secondStays;
    };
    auto patched = [&good](size_t at, std::vector<uint8_t> v) {
      std::vector<uint8_t> b = good;
      for (size_t i = 0; i < v.size(); ++i) b[at + i] = v[i];
      return b;
    };
    const Case cases[] = {
        {"empty", {}, false, false},
        {"cut in the second network", std::vector<uint8_t>(good.begin(), good.begin() + 18), true, false},
        {"symbol outside the table", patched(2, {0xFF, 0x7F}), false, false},
        {"negative node count", patched(4, {0xFF, 0xFF, 0xFF, 0xFF}), false, false},
        {"node count past the body", patched(20, {0x00, 0x00, 0x00, 0x40}), true, false},
        {"network count past the body", patched(0, {9, 0}), true, true},
    };
    for (const Case& k : cases) {
      GameNetChunkHandler::Get()->ReleaseRegion(region_.Get());
      ReadBytes(k.bytes);
      EXPECT_EQ(Net("first") != nullptr, k.firstStays) << k.what;
      EXPECT_EQ(Net("second") != nullptr, k.secondStays) << k.what;
    }
    GameNetChunkHandler::Get()->ReleaseRegion(region_.Get());
    ReadBytes(good);
    EXPECT_NE(Net("second"), nullptr) << "the unpatched body reads whole";
  });
}

// Through a whole "region" chunk: the region type hands the sub-chunk to
// the handler and tells it when the region goes.
TEST_F(GameNetworksTest, RegionChunksReachTheHandler) {
  RunOnEe([this] {
    std::vector<std::string> locals;
    tools::RegionChunk chunk;
    chunk.extra = {{"gamenet", tools::GameNetChunkBody({{"points", {"p1", "p2"}, {{"p1", "p2"}}}}, locals)}};
    tools::ResourceWriter w;
    tools::AppendRegionChunk(w, chunk, locals);
    {
      worldtest::Body body(w.Data(), locals);
      vrk::RegionType::Get()->Read(body.input, Symbol("field"));
    }
    region_ = vrk::RegionType::Get()->TakeRegion(vrk::String("field"));
    ASSERT_TRUE(region_);
    GameNet* net = Net("points");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->GetLinkNames().size(), 1u);
    vrk::RegionType::Get()->NotifyRegionRemoved(region_.Get());
    EXPECT_EQ(Net("points"), nullptr);
  });
}

}  // namespace
