// The item list ("uiitemlist"): the UI's general container. One record
// lists, kind by kind, the widgets of a piece of screen art; the list
// creates, loads and owns them, and draws plain rectangles ("quads") whose
// height and alpha may follow a value graph.
//
// Record (132 bytes): type (32-bit, 100), then sixteen {array pointer,
// 32-bit count} pairs, in this order, each array holding records one after
// another:
//    1 model items (56 bytes)             2 style-sheet model references (12)
//    3 static texts (84)                  4 float items (100)
//    5 flat rectangles (92)               6 outline rectangles (40)
//    7 lines (68)                         8 sliders (88)
//    9 meter bars, 10 circle meters, 11 curved meters: 32-bit pointers to
//      their records (their sizes belong to those elements)
//   12 meter-bar selectors (24)          13 editable integers (96)
//   14 text list selectors (52)
//   15 32-bit pointers to typed records whose first field names their type
//   16 quads (40): colour RGB (alpha 1), blend mode, position (screen
//      fractions x, y, z), width, height, value graph text (C string, may
//      be null; two values a key: y and alpha)
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/RefObject.h"
#include "render/device/RenderDevice.h"
#include "ui/UIElement.h"
#include "ui/UIRecord.h"

namespace vrk {
class ValueGraph;
}

class UIItemList : public UIContainer {
 public:
  static constexpr uint32_t kRecordType = 100;
  static constexpr uint32_t kRecordSize = 132;
  static constexpr int kPairCount = 16;
  static constexpr uint32_t kQuadSize = 40;
  static constexpr uint32_t kQuadFlags = 0x10040;
  // Entry size of each pair's array (pointer arrays: 4).
  static const uint32_t kEntrySizes[kPairCount];

  struct Quad {
    PS2RenderDevice::QuadVertex vertices[4] = {};
    vrk::RefPtr<vrk::ValueGraph> graph;
    float height = 0.0f;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t renderMode = 0;
  };

  explicit UIItemList(const UIRecord& record) : record_(record) {}
  ~UIItemList() override;

  bool Load(UIPackage* package) override;
  void Activate(bool resumed) override;
  void Deactivate(bool removed) override;
  void Draw() override;

  int GetQuadCount() const { return quads_.GetCount(); }
  const Quad& GetQuad(int i) const { return *quads_[i]; }
  // Evaluates the quad's graph into its vertices (as Draw does).
  void RefreshQuad(Quad& quad) const;

 private:
  bool CreateChildren(UIPackage* package);
  bool CreateKind(int kind, const UIRecord& entries, uint32_t count);
  void AddQuads();
  void DeleteQuads();

  UIRecord record_;
  vrk::Array<Quad*> quads_{kCategory};
};

// Registers "uiitemlist"; 1 when it was new.
int RegisterItemListType();
