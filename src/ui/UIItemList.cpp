#include "ui/UIItemList.h"

#include "foundation/DebugOutput.h"
#include "platform/ValueGraph.h"
#include "ui/HUDManager.h"
#include "ui/UIShapes.h"
#include "ui/UIStyleSheet.h"

const uint32_t UIItemList::kEntrySizes[kPairCount] = {56, 12, 84, 100, 92, 40, 68, 88, 4, 4, 4, 24, 96, 52, 4, 40};

namespace {

constexpr int kStyleReferences = 1;  // kinds by index from 0
constexpr int kFirstPointerKind = 8, kLastPointerKind = 10;
constexpr int kTyped = 14;
constexpr int kQuads = 15;

const char* const kTypeNames[UIItemList::kPairCount] = {"uimodelitem",    "uimodelitem",        "uistatictextitem",
                                                        "uifloatitem",    "uiflatrectitem",     "uioutlinerectitem",
                                                        "uilinesitem",    "uislideritem",       "hudmeterbar",
                                                        "hudcirclemeter", "hudcurvedmeter",     "uimeterbarselector",
                                                        "uieditint",      "uitextlistselector", nullptr,
                                                        nullptr};

bool IsPointerKind(int kind) { return (kind >= kFirstPointerKind && kind <= kLastPointerKind) || kind == kTyped; }

}  // namespace

UIItemList::~UIItemList() { DeleteQuads(); }

bool UIItemList::Load(UIPackage* package) {
  uint32_t type = 0;
  if (!record_.Word(0, type) || type != kRecordType) {
    vrk::ReportError("uiitemlist: not an item-list record\n");
    return false;
  }
  if (record_.GetRemaining() < kRecordSize) {
    vrk::ReportError("uiitemlist: record outside its block\n");
    return false;
  }
  SetPackage(package);
  if (package != nullptr && !CreateChildren(package)) return false;
  return UIContainer::Load(package);
}

// Every pair is checked against the block before any child is made.
bool UIItemList::CreateChildren(UIPackage*) {
  UIRecord arrays[kPairCount];
  uint32_t counts[kPairCount] = {};
  for (int kind = 0; kind < kPairCount; ++kind) {
    const uint32_t slot = 4 + 8 * kind;
    if (!record_.Word(slot + 4, counts[kind]) || !record_.Array(slot, counts[kind], kEntrySizes[kind], arrays[kind])) {
      vrk::ReportError("uiitemlist: array %d outside its block\n", kind + 1);
      return false;
    }
  }
  for (int kind = 0; kind < kQuads; ++kind)
    if (!CreateKind(kind, arrays[kind], counts[kind])) return false;
  return true;
}

bool UIItemList::CreateKind(int kind, const UIRecord& entries, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    UIRecord entry = entries.Element(i, kEntrySizes[kind]);
    UIElement* child = nullptr;
    if (kind == kStyleReferences) {
      const char* style = nullptr;
      if (!entry.String(4, style)) return false;
      const UIRecord model = style != nullptr ? UIStyleSheet::FindModelStyle(style) : UIRecord();
      if (model.IsValid()) child = HUDManager::CreateHUDType(vrk::Symbol(kTypeNames[kind]), nullptr, &entry, model);
    } else if (IsPointerKind(kind)) {
      UIRecord target;
      const char* type = kTypeNames[kind];
      if (!entry.Array(0, 1, 4, target) || !target.IsValid() || (kind == kTyped && !target.String(0, type))) {
        vrk::ReportError("uiitemlist: record pointer outside its block\n");
        return false;
      }
      if (type != nullptr) child = HUDManager::CreateHUDType(vrk::Symbol(type), nullptr, nullptr, target);
    } else {
      child = HUDManager::CreateHUDType(vrk::Symbol(kTypeNames[kind]), nullptr, nullptr, entry);
    }
    if (child != nullptr) AddChild(child, true);
  }
  return true;
}

void UIItemList::Activate(bool resumed) {
  UIContainer::Activate(resumed);
  if (!resumed) AddQuads();
}

void UIItemList::AddQuads() {
  uint32_t count = 0;
  UIRecord entries;
  if (!record_.Word(4 + 8 * kQuads + 4, count) || !record_.Array(4 + 8 * kQuads, count, kQuadSize, entries)) return;
  for (uint32_t i = 0; i < count; ++i) {
    const UIRecord r = entries.Element(i, kQuadSize);
    float x = 0, y = 0, z = 0, w = 0, h = 0;
    uint32_t blend = 0;
    const char* graphText = nullptr;
    auto* quad = new Quad;
    if (quad == nullptr) return;
    if (!r.Float(0, quad->colour[0]) || !r.Float(4, quad->colour[1]) || !r.Float(8, quad->colour[2]) ||
        !r.Word(12, blend) || !r.Float(16, x) || !r.Float(20, y) || !r.Float(24, z) || !r.Float(28, w) ||
        !r.Float(32, h) || !r.String(36, graphText)) {
      delete quad;
      return;
    }
    quad->height = h;
    quad->renderMode = UIBlendRenderMode(blend);
    const float xs[4] = {x, x + w, x + w, x};
    const float ys[4] = {y, y, y + h, y + h};
    const uint32_t packed = PackUIColour(vrk::Vector4(quad->colour[0], quad->colour[1], quad->colour[2], 1.0f));
    for (int v = 0; v < 4; ++v) {
      quad->vertices[v].x = xs[v];
      quad->vertices[v].y = ys[v];
      quad->vertices[v].z = z;
      quad->vertices[v].colour = packed;
    }
    if (graphText != nullptr) {
      bool ok = false;
      vrk::RefPtr<vrk::ValueGraph> graph(new vrk::ValueGraph(ok, graphText, 2, 0));
      if (ok) quad->graph = graph;
    }
    quads_.Add(quad);
    if (quad->graph.Get() != nullptr) quad->graph->Start();
  }
}

void UIItemList::Deactivate(bool removed) {
  UIContainer::Deactivate(removed);
  if (removed) DeleteQuads();
}

void UIItemList::DeleteQuads() {
  for (Quad* quad : quads_) {
    if (quad->graph.Get() != nullptr) quad->graph->Stop();
    delete quad;
  }
  quads_.Clear();
}

void UIItemList::RefreshQuad(Quad& quad) const {
  if (quad.graph.Get() == nullptr) return;
  float g[2] = {0.0f, 1.0f};
  quad.graph->Evaluate(g);
  quad.colour[3] = g[1];
  const uint32_t packed = PackUIColour(vrk::Vector4(quad.colour[0], quad.colour[1], quad.colour[2], g[1]));
  for (int v = 0; v < 4; ++v) {
    quad.vertices[v].y = v < 2 ? g[0] : g[0] + quad.height;
    quad.vertices[v].colour = packed;
  }
}

// The quads are drawn also while the list is Hidden.
void UIItemList::Draw() {
  UIContainer::Draw();
  PS2RenderDevice* device = GetRenderDevice();
  for (Quad* quad : quads_) {
    RefreshQuad(*quad);
    if (device != nullptr) device->DrawQuadList(nullptr, quad->vertices, 1, quad->renderMode | kQuadFlags, 0.0f);
  }
}

namespace {

UIElement* MakeItemList(void*, void*, const UIRecord& record) { return new UIItemList(record); }

}  // namespace

int RegisterItemListType() { return HUDManager::AddHUDType(vrk::Symbol("uiitemlist"), &MakeItemList) ? 1 : 0; }
