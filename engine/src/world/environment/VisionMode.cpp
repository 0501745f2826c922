#include "world/environment/VisionMode.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/core/Address.h"
#include "console/core/Wire.h"
#include "foundation/DebugOutput.h"
#include "foundation/Symbol.h"
#include "platform/TuneData.h"
#include "platform/ValueGraph.h"
#include "render/device/CameraView.h"
#include "render/device/DrawCallbackHandle.h"
#include "render/screen/FullScreenEffect.h"
#include "render/textures/PixmapManager.h"
#include "render/models/RenderInstance.h"
#include "render/screen/WorldLook.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureComponents.h"
#include "world/creatures/CreatureProcess.h"
#include "world/models/Model.h"
#include "world/models/ModelManager.h"
#include "world/environment/Scene.h"
#include "world/services/WorldState.h"

namespace vrk {

// ---- the record ----

namespace {

using console::wire::GetF32;
using console::wire::GetU32;

// Checks pointers and texts of one record block.
class RecordReader {
 public:
  RecordReader(const uint8_t* block, uint32_t size) : block_(block), size_(size), base_(console::ToAddr(block)) {}

  bool ok() const { return ok_; }

  // The text a pointer names (0: none); a pointer outside the block or a
  // text without its end inside it fails the record.
  String Text(uint32_t address, const char* field) {
    if (address == 0 || !ok_) return String();
    const int64_t at = console::wire::OffsetInBlock(address, base_, size_, 1);
    const char* text = at < 0 ? nullptr : reinterpret_cast<const char*>(block_ + at);
    if (text == nullptr || std::memchr(text, 0, size_ - static_cast<uint32_t>(at)) == nullptr) {
      return Fail("%s names no text inside the record", field);
    }
    return String(text);
  }

  // count elements of elementSize bytes at address; null (with the record
  // failed) when they do not all lie inside the block.
  const uint8_t* Elements(uint32_t address, uint32_t count, uint32_t elementSize, const char* field) {
    if (count == 0 || !ok_) return nullptr;
    const int64_t at = console::wire::OffsetInBlock(address, base_, size_, uint64_t{count} * elementSize);
    if (at < 0) {
      Fail("%s claims %u entries that do not lie inside the record", field, count);
      return nullptr;
    }
    return block_ + at;
  }

  float Float(const uint8_t* p, const char* field) {
    const float v = GetF32(p);
    if (!std::isfinite(v) && ok_) Fail("%s is not a number", field);
    return v;
  }

 private:
  template <class... A>
  String Fail(const char* format, A... args) {
    char what[160];
    std::snprintf(what, sizeof what, format, args...);
    ReportError("Vision: the \"%s\" record is unusable: %s\n", VisionMode::kTuneName, what);
    ok_ = false;
    return String();
  }

  const uint8_t* block_;
  uint32_t size_;
  uint32_t base_;
  bool ok_ = true;
};

constexpr uint32_t kListOffsets[kVisionOverlayLists] = {20, 28, 36, 60, 68, 76};
constexpr const char* kListNames[kVisionOverlayLists] = {"overlay list A", "overlay list B", "overlay list C",
                                                         "overlay list D", "overlay list E", "overlay list F"};

void ReadOverlay(RecordReader& r, const uint8_t* e, VisionOverlayDef& d) {
  d.r = r.Float(e + 0, "an overlay's red");
  d.g = r.Float(e + 4, "an overlay's green");
  d.b = r.Float(e + 8, "an overlay's blue");
  d.blendType = GetU32(e + 12);
  d.x = r.Float(e + 16, "an overlay's x");
  d.y = r.Float(e + 20, "an overlay's y");
  d.z = r.Float(e + 24, "an overlay's z");
  d.phase = r.Float(e + 28, "an overlay's graph phase");
  d.width = r.Float(e + 32, "an overlay's width");
  d.height = r.Float(e + 36, "an overlay's height");
  d.graph = r.Text(GetU32(e + 40), "an overlay's graph");
  d.flagA = GetU32(e + 44);
  d.flagB = GetU32(e + 48);
  d.uExtent = r.Float(e + 52, "an overlay's u extent");
  d.vExtent = r.Float(e + 56, "an overlay's v extent");
  d.texture = r.Text(GetU32(e + 60), "an overlay's texture");
  d.model = r.Text(GetU32(e + 64), "an overlay's model");
}

}  // namespace

bool ReadVisionRecord(const uint8_t* block, uint32_t size, VisionRecordData& out) {
  if (block == nullptr || size < kVisionRecordBytes) {
    ReportError("Vision: the \"%s\" record holds %u bytes, fewer than its %u\n", VisionMode::kTuneName, size,
                kVisionRecordBytes);
    return false;
  }
  RecordReader r(block, size);
  const uint32_t names = GetU32(block + 4);
  if (const uint8_t* p = r.Elements(GetU32(block), names, 4, "the effect name list")) {
    for (uint32_t i = 0; i < names && r.ok(); ++i) out.effectNames.Add(r.Text(GetU32(p + 4 * i), "an effect name"));
  }
  out.weightGraph = r.Text(GetU32(block + 8), "the weight graph");
  out.keepAmbient = GetU32(block + 12);
  out.texture = r.Text(GetU32(block + 16), "the texture name");
  for (int c = 0; c < 3; ++c) out.colour[c] = r.Float(block + 44 + 4 * c, "the colour block");
  out.colourGraph = r.Text(GetU32(block + 56), "the colour graph");
  out.visionRange = r.Float(block + 84, "the vision range");
  out.worldIntensity = r.Float(block + 88, "the world intensity");
  for (int l = 0; l < kVisionOverlayLists && r.ok(); ++l) {
    const uint32_t at = kListOffsets[l];
    const uint32_t count = GetU32(block + at + 4);
    const uint8_t* p = r.Elements(GetU32(block + at), count, kVisionOverlayBytes, kListNames[l]);
    if (p == nullptr) continue;
    if (out.overlays[l].Resize(static_cast<int32_t>(count)) == false) {
      ReportError("Vision: no memory for %u overlays\n", count);
      return false;
    }
    for (uint32_t i = 0; i < count && r.ok(); ++i) ReadOverlay(r, p + i * kVisionOverlayBytes, out.overlays[l][i]);
  }
  return r.ok();
}

// ---- overlays ----

namespace {

uint32_t ColourByte(float v) {
  const float scaled = v * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

uint32_t PackColour(float r, float g, float b, float a) {
  return ColourByte(a) << 24 | ColourByte(r) << 16 | ColourByte(g) << 8 | ColourByte(b);
}

// A graph of dimension values parsed from text, or null (a graph that does
// not parse is dropped).
RefPtr<ValueGraph> MakeGraph(const String& text, int32_t dimension) {
  if (text.IsEmpty()) return nullptr;
  bool ok = false;
  RefPtr<ValueGraph> graph(new ValueGraph(ok, text.CStr(), dimension, 0));
  if (!ok) return nullptr;
  return graph;
}

}  // namespace

uint32_t VisionBlendValue(uint32_t blendType) {
  switch (blendType) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    case 4: return 7;
    default: return 0;
  }
}

VisionOverlay::~VisionOverlay() {
  if (graph) graph->Stop();
  if (instance) instance->Release();
}

void VisionMode::BuildOverlays(int list, const Array<VisionOverlayDef>& defs) {
  Array<VisionOverlay*>& out = lists_[list];
  for (const VisionOverlayDef& d : defs) {
    VisionOverlay* o = new VisionOverlay;
    if (o == nullptr) break;
    o->r = d.r;
    o->g = d.g;
    o->b = d.b;
    o->a = 1.0f;
    o->blend = VisionBlendValue(d.blendType);
    o->baseX = d.x;
    o->baseY = d.y;
    o->baseZ = d.z;
    o->width = d.width;
    o->height = d.height;
    o->flagA = d.flagA != 0;
    o->flagB = d.flagB != 0;
    const float xs[4] = {d.x, d.x + d.width, d.x + d.width, d.x};
    const float ys[4] = {d.y, d.y, d.y + d.height, d.y + d.height};
    const float u = d.uExtent, v = d.vExtent;
    const float uvPlain[4][2] = {{0.0f, v}, {u, v}, {u, 0.0f}, {0.0f, 0.0f}};
    const float uvFlagA[4][2] = {{0.0f, v}, {0.0f, 0.0f}, {0.0f, v}, {u, v}};
    const uint32_t colour = PackColour(d.r, d.g, d.b, 1.0f);
    for (int c = 0; c < 4; ++c) {
      PS2RenderDevice::QuadVertex& q = o->corners[c];
      q.x = xs[c];
      q.y = ys[c];
      q.z = d.z;
      q.colour = colour;
      q.u = o->flagA ? uvFlagA[c][0] : uvPlain[c][0];
      q.v = o->flagA ? uvFlagA[c][1] : uvPlain[c][1];
    }
    if (!d.texture.IsEmpty())
      if (PixmapManager* pixmaps = PixmapManager::Get()) o->texture = pixmaps->GetTexture(d.texture.CStr());
    if (!d.model.IsEmpty()) {
      o->model = ModelManager::GetModel(Symbol(d.model.CStr()));
      if (o->model && o->model->GetRenderModel() != nullptr) {
        o->instance = CreateRenderInstance(o->model->GetRenderModel());
        if (o->instance != nullptr) {
          o->instance->SetMaterialDepthFlag(ModelSetInst::kAllAnims, false);
          if (list == kListA || list == kListB) o->instance->SetMaterialWrites(ModelSetInst::kAllAnims, true, false);
        }
      }
    }
    o->graph = MakeGraph(d.graph, 2);
    if (o->graph && d.phase > 0.0f) {
      o->graph->Start();
      o->graph->Advance(d.phase);
      o->graph->Stop();
    }
    out.Add(o);
  }
}

// ---- the mode ----

namespace {
VisionMode* g_visionMode = nullptr;
}  // namespace

VisionMode* VisionMode::Create() {
  if (g_visionMode == nullptr) {
    g_visionMode = new VisionMode;
    if (g_visionMode != nullptr) g_visionMode->Load();
  }
  return g_visionMode;
}

void VisionMode::Destroy() {
  delete g_visionMode;
  g_visionMode = nullptr;
}

VisionMode* VisionMode::Get() { return g_visionMode; }

VisionMode::VisionMode() {
  view_.farClip = 100.0f;
  view_.nearClip = 1.0f;
  view_.orthoWidth = 640.0f;
  view_.orthoHeight = 480.0f;
  scene_ = new Scene;
}

VisionMode::~VisionMode() {
  Unload();
  flashes_.clear();
  delete scene_;
}

void VisionMode::Unload() {
  for (Array<VisionOverlay*>& list : lists_) {
    for (VisionOverlay* o : list) delete o;
    list.Clear();
  }
  if (weightGraph_) weightGraph_->Stop();
  if (colourGraph_) colourGraph_->Stop();
  weightGraph_ = nullptr;
  colourGraph_ = nullptr;
  effects_.Clear();
  texture_ = nullptr;
  delete data_;
  data_ = nullptr;
  record_ = nullptr;
}

void VisionMode::Load() {
  Unload();
  TuneDataType* type = GetTuneDataType();
  TuneData* record = type ? FindTuneData(type, Symbol(kTuneName)) : nullptr;
  if (record == nullptr) return;
  VisionRecordData* data = new VisionRecordData;
  if (data == nullptr) return;
  if (!ReadVisionRecord(record->GetData(), record->GetSize(), *data)) {
    delete data;
    return;
  }
  record_ = record;
  data_ = data;
  if (!data->texture.IsEmpty())
    if (PixmapManager* pixmaps = PixmapManager::Get()) texture_ = pixmaps->GetTexture(data->texture.CStr());
  for (const String& name : data->effectNames)
    effects_.Add(name.IsEmpty() ? nullptr : RefPtr<FullScreenEffect>(FullScreenEffectManager::GetEffect(Symbol(name.CStr()))));
  if (data->effectNames.GetCount() != 0) weightGraph_ = MakeGraph(data->weightGraph, data->effectNames.GetCount());
  for (int c = 0; c < 3; ++c) colour_[c] = data->colour[c];
  colour_[3] = 1.0f;
  colourGraph_ = MakeGraph(data->colourGraph, 4);
  for (int l = 0; l < kVisionOverlayLists; ++l) BuildOverlays(l, data->overlays[l]);
}

void VisionMode::SetGraphsRunning(bool on) {
  auto run = [on](ValueGraph* graph) {
    if (graph == nullptr) return;
    if (on) {
      graph->Start();
    } else {
      graph->Stop();
    }
  };
  for (int l : {kListA, kListB, kListC})
    for (VisionOverlay* o : lists_[l]) run(o->graph.Get());
  run(colourGraph_.Get());
  run(weightGraph_.Get());
}

void VisionMode::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  for (Creature* creature : GetActiveCreatures())
    if (creature != nullptr && (creature->GetSecondFlags() & Creature::kVisionMarker) != 0)
      ApplyCreatureHighlight(creature);
  // Without a record the world keeps its intensity.
  SetWorldIntensity(on && data_ != nullptr ? data_->worldIntensity : 1.0f);
  if (!on) {
    scene_->ClearMembers();
    sceneCreatures_.Clear();
  }
  SetGraphsRunning(on);
  if (data_ != nullptr && data_->keepAmbient == 0) {
    if (on) {
      SetAmbientSuppression(kAmbientSuppressVision);
    } else {
      ClearAmbientSuppression(kAmbientSuppressVision);
    }
  }
}

void VisionMode::SetLayerD(bool on) {
  for (VisionOverlay* o : lists_[kListD])
    if (o->graph) on ? o->graph->Start() : o->graph->Stop();
  layerD_ = on;
}

void VisionMode::SetLayerE(bool on) {
  for (VisionOverlay* o : lists_[kListE])
    if (o->graph) on ? o->graph->Start() : o->graph->Stop();
  layerE_ = on;
}

void VisionMode::SetBrightness(int32_t index, float value) {
  if (index >= 0 && index < 3) brightness_[index] = value;
}

// ---- creatures ----

void VisionMode::ApplyCreatureHighlight(Creature* creature) {
  if (creature == nullptr) return;
  const bool on = enabled_ && (creature->GetSecondFlags() & Creature::kVisionMarker) != 0;
  const uint8_t value = on ? 2 : 0;
  creature->SetPartsFlag(value);
  if (CreatureRenderComponent* render = GetRenderComponent(*creature))
    for (int32_t i = 0; i < render->GetInstanceCount(); ++i)
      if (ModelSetInst* instance = render->GetInstance(i)) instance->SetPartsFlag(value);
  if (on) {
    creature->SetSecondFlagBits(Creature::kVisionHighlight);
  } else {
    creature->ClearSecondFlagBits(Creature::kVisionHighlight);
  }
}

void VisionMode::UpdateCreatureHighlight(Creature* creature) {
  if (!enabled_ || creature == nullptr) return;
  const uint32_t flags = creature->GetSecondFlags();
  const bool marked = (flags & Creature::kVisionMarker) != 0;
  const bool highlighted = (flags & Creature::kVisionHighlight) != 0;
  if (marked != highlighted) ApplyCreatureHighlight(creature);
}

void VisionMode::AddToVisionScene(Creature* creature) {
  if (creature == nullptr) return;
  for (Creature* member : sceneCreatures_)
    if (member == creature) return;
  sceneCreatures_.Add(creature);
}

void VisionMode::RemoveFromVisionScene(Creature* creature) {
  for (Creature*& member : sceneCreatures_) {
    if (member == creature) {
      sceneCreatures_.Erase(&member, &member + 1);
      return;
    }
  }
}

void VisionMode::DrawSceneCreatures() {
  for (Creature* creature : sceneCreatures_) creature->Draw();
}

// ---- update ----

bool VisionMode::TimeRuns() const { return !(GetWorldGateBit(0) && GetWorldGateBit(2)); }

void VisionMode::Tick(float dt) {
  if (TimeRuns()) {
    total_ += dt;
    clock_ += dt;
    if (clock_ >= 1.0f) clock_ -= 1.0f;
  }
  if (enabled_) {
    const int32_t n = effects_.GetCount();
    if (weightGraph_ && n <= ValueGraph::kMaxTextDimension) {
      float weights[ValueGraph::kMaxTextDimension] = {};
      weightGraph_->Evaluate(weights);
      for (int32_t i = 0; i < n; ++i) FullScreenEffectManager::AddActive(effects_[i].Get(), weights[i]);
    } else {
      for (int32_t i = 0; i < n; ++i) FullScreenEffectManager::AddActive(effects_[i].Get(), 1.0f);
    }
  }
  for (VisionFlash& flash : flashes_) UpdateFlash(flash, dt);
  // Finished entries are reclaimed here, never inside a flash update.
  flashes_.remove_if([](const VisionFlash& f) { return f.def == nullptr; });
}

// ---- flashes ----

const VisionFlash* VisionMode::FindFlash(const VisionFlashDef* def) const {
  for (const VisionFlash& flash : flashes_)
    if (flash.def == def) return &flash;
  return nullptr;
}

void VisionMode::StartFlash(const VisionFlashDef* def, float strength) {
  if (def == nullptr) return;
  for (VisionFlash& flash : flashes_) {
    if (flash.def == def) {
      flash.strength = strength;
      return;
    }
  }
  VisionFlash flash;
  flash.def = def;
  flash.strength = strength;
  if (!def->effectA.IsEmpty()) flash.effectA = FullScreenEffectManager::GetEffect(Symbol(def->effectA.CStr()));
  if (!def->effectB.IsEmpty()) flash.effectB = FullScreenEffectManager::GetEffect(Symbol(def->effectB.CStr()));
  const float b = Brightness();
  if (def->tintOn != 0) {
    SetWorldTint(def->tint[0] * b, def->tint[1] * b, def->tint[2] * b);
    SetWorldIntensity(1.0f - strength * (1.0f - def->intensityFactor));
  } else {
    SetWorldTint(b, b, b);
    SetWorldIntensity(1.0f);
  }
  flashes_.push_back(flash);
}

void VisionMode::FinishFlash(VisionFlash& flash) {
  if (flash.def == nullptr) return;
  if (!flash.def->effectA.IsEmpty()) ClearAmbientSuppression(kAmbientSuppressFlash);
  if (flash.def->tintOn != 0) {
    const float b = Brightness();
    SetWorldTint(b, b, b);
    SetWorldIntensity(1.0f);
  }
  flash.def = nullptr;
  flash.effectA = nullptr;
  flash.effectB = nullptr;
  flash.fadingOut = false;
}

void VisionMode::RequestStop(VisionFlash& flash) {
  if (flash.def == nullptr) return;
  if (flash.def->fadeOut > 0.0f) {
    flash.elapsed = 0.0f;
    flash.fadingOut = true;
  } else {
    FinishFlash(flash);
  }
}

void VisionMode::StopFlash(const VisionFlashDef* def, bool atOnce) {
  for (VisionFlash& flash : flashes_) {
    if (flash.def != def || def == nullptr) continue;
    atOnce ? FinishFlash(flash) : RequestStop(flash);
  }
}

void VisionMode::StopAllFlashes(bool atOnce) {
  for (VisionFlash& flash : flashes_) atOnce ? FinishFlash(flash) : RequestStop(flash);
}

namespace {

void Request(FullScreenEffect* effect, float weight) {
  if (effect != nullptr && weight > 0.0f) FullScreenEffectManager::AddActive(effect, weight);
}

}  // namespace

void VisionMode::UpdateFlash(VisionFlash& f, float dt) {
  const VisionFlashDef* d = f.def;
  if (d == nullptr) return;
  if (TimeRuns()) f.elapsed += dt;
  if (f.fadingOut) {
    if (f.elapsed >= d->fadeOut) {
      FinishFlash(f);
      return;
    }
    if (!d->effectA.IsEmpty() && f.effectA) {
      const float k = 1.0f - f.elapsed / d->fadeOut;
      if (!d->effectB.IsEmpty() && f.effectB) {
        const float wA = d->weightA * f.level * k * f.strength;
        const float wB = d->weightB * (1.0f - f.level) * k * f.strength;
        Request(f.effectA.Get(), wA);
        Request(f.effectB.Get(), wB);
        SetAmbientEffectShare(1.0f - (wA + wB));
      } else {
        const float w = d->weightA * f.level * k * f.strength;
        Request(f.effectA.Get(), w);
        SetAmbientEffectShare(1.0f - w);
      }
    }
  } else if (d->effectA.IsEmpty()) {
    f.level = f.elapsed < d->fadeIn ? f.elapsed / d->fadeIn : 1.0f;
    if (f.elapsed - d->holdA >= d->holdA && d->oneShot != 0) {
      f.elapsed = 0.0f;
      f.fadingOut = true;
    }
  } else if (!d->effectB.IsEmpty()) {
    float b = 0.0f;
    if (f.elapsed < d->fadeIn) {
      f.level = f.elapsed / d->fadeIn;
    } else {
      const float cycle = d->fadeIn + d->holdA + d->crossFade + d->holdB;
      if (cycle <= 0.0f) {
        f.level = 0.0f;
      } else if (d->oneShot != 0 && f.elapsed > cycle) {
        f.elapsed = 0.0f;
        f.fadingOut = true;
        f.level = 0.0f;
        b = 1.0f;
      } else {
        float p = std::fmod(f.elapsed, cycle);
        if (p < d->holdA) {
          f.level = 1.0f;
        } else {
          p -= d->holdA;
          if (p < d->crossFade) {
            b = p / d->crossFade;
            f.level = 1.0f - b;
          } else if (p - d->crossFade < d->holdB) {
            f.level = 0.0f;
            b = 1.0f;
          } else {
            f.level = (p - d->crossFade - d->holdB) / d->crossFade;
            b = 1.0f - f.level;
          }
        }
      }
    }
    const float wA = f.level * d->weightA * f.strength;
    const float wB = b * d->weightB * f.strength;
    Request(f.effectA.Get(), wA);
    Request(f.effectB.Get(), wB);
    SetAmbientEffectShare(1.0f - (wA + wB));
  } else {
    float w;
    if (f.elapsed < d->fadeIn) {
      f.level = f.elapsed / d->fadeIn;
      w = f.level * d->weightA;
    } else {
      f.level = 1.0f;
      w = d->weightA;
      if (f.elapsed - d->fadeIn >= d->holdA && d->oneShot != 0) {
        f.elapsed = 0.0f;
        f.fadingOut = true;
      }
    }
    Request(f.effectA.Get(), w * f.strength);
    SetAmbientEffectShare(1.0f - w * f.strength);
  }
  if (f.def != nullptr && d->tintOn != 0) {
    const float b = Brightness();
    SetWorldTint(d->tint[0] * b, d->tint[1] * b, d->tint[2] * b);
  }
}

// ---- drawing ----

void VisionMode::SetPassView(PS2RenderDevice* device, const CameraView* camera) {
  if (camera != nullptr) {
    view_.camera = camera->GetFrame();
    view_.fov = camera->GetFieldOfView();
    view_.aspect = camera->GetAspect();
    view_.nearClip = camera->GetNear();
    view_.farClip = camera->GetFar();
  } else {
    view_.camera = Matrix::kIdentity;
    view_.farClip = 1000.0f;
    view_.nearClip = 1.0f;
  }
  view_.viewportX = 0.0f;
  view_.viewportY = 0.0f;
  view_.viewportW = 1.0f;
  view_.viewportH = 1.0f;
  view_.orthoWidth = 640.0f;
  view_.orthoHeight = 480.0f;
  view_.clearKind = kClearNone;
  device->SetView(view_);
}

bool ScrollOverlay(VisionOverlay& o, float* scroll) {
  if (!o.graph) return false;
  float values[2] = {0.0f, 1.0f};
  o.graph->Evaluate(values);
  o.a = values[1];
  const float extent = o.flagA ? o.width : o.height;
  float s = (o.flagA ? o.baseX : o.baseY) + values[0];
  if (s > 1.0f) s -= 1.0f;
  if (s < -extent) s += 1.0f + extent;
  *scroll = s;
  if (o.flagA) {
    o.corners[0].x = o.corners[3].x = s;
    o.corners[1].x = o.corners[2].x = s + o.width;
  } else {
    o.corners[0].y = o.corners[1].y = s;
    o.corners[2].y = o.corners[3].y = s + o.height;
  }
  const uint32_t colour = PackColour(o.r, o.g, o.b, o.a);
  for (PS2RenderDevice::QuadVertex& q : o.corners) q.colour = colour;
  return true;
}

void VisionMode::DrawOverlay(PS2RenderDevice* device, VisionOverlay& o, uint32_t listFlags,
                             const CameraView* camera) {
  float scroll = 0.0f;
  const bool scrolled = ScrollOverlay(o, &scroll);
  uint32_t flags = listFlags;
  if (o.flagB) flags += 0x20;
  flags |= o.blend & 0xF;
  if (o.instance == nullptr) {
    device->DrawQuadList(o.texture ? o.texture->GetTexture() : nullptr, o.corners, 1, flags + 0x10000, -10000000.0f);
    return;
  }
  Vector3 point(o.baseX, o.baseY, o.baseZ);
  if (scrolled) {
    if (o.flagA) {
      point.x += scroll;
    } else {
      point.y += scroll;
    }
  }
  Matrix transform;
  Matrix::SetScale(transform, Vector3(0.01f, 0.01f, 0.01f));
  if (camera != nullptr) {
    const Vector3 local(point.x, point.y, -(camera->GetNear() + o.baseZ + 0.01f));
    Matrix::TransformPoint(point, camera->GetFrame(), local);
  }
  transform.m[3][0] = point.x;
  transform.m[3][1] = point.y;
  transform.m[3][2] = point.z;
  o.instance->Draw(&transform, 1);
}

void VisionMode::DrawList(PS2RenderDevice* device, int list, uint32_t flags, const CameraView* camera) {
  for (VisionOverlay* o : lists_[list]) DrawOverlay(device, *o, flags, camera);
}

void VisionMode::Draw(int32_t, const CameraView* camera) {
  PS2RenderDevice* device = GetRenderDevice();
  if (device == nullptr) return;
  if (enabled_) {
    drawing_ = true;
    const float range = data_ != nullptr ? data_->visionRange : 0.0f;
    // Pass 1: the marked creatures on their own.
    drawKey_ = NextDrawKey();
    pass_ = 0;
    SetPassView(device, camera);
    DrawFullScreenQuad(device, 0x10F50, 0x00FFFFFF, 10.0f, 0.0f);
    scene_->Draw(drawKey_);
    DrawSceneCreatures();
    DrawList(device, kListB, 0x56D0, camera);
    device->FlushDrawLists();
    // Pass 2: the range marker, then the creatures again and the overlays.
    drawKey_ = NextDrawKey();
    pass_ = 1;
    SetPassView(device, camera);
    const float farDepth = range < view_.farClip ? range : view_.farClip;
    DrawFullScreenQuad(device, 0x115D0, 0xFF00FF00, farDepth, 1000.0f);
    DrawFullScreenQuad(device, 0x155D0, 0xFFFF0000, view_.nearClip, 990.0f);
    device->FlushDrawLists();
    SetPassView(device, camera);
    DrawFullScreenQuad(device, 0x10F50, 0x00FFFFFF, 10.0f, 0.0f);
    for (Creature* creature : sceneCreatures_) creature->SetRenderAnimParams(ModelSetInst::kAllAnims, false, true);
    scene_->Draw(drawKey_);
    DrawSceneCreatures();
    for (Creature* creature : sceneCreatures_) creature->SetRenderAnimParams(ModelSetInst::kAllAnims, true, true);
    DrawList(device, kListA, 0x56D0, camera);
    DrawList(device, kListC, 0x16D0, camera);
    device->FlushDrawLists();
    scene_->ClearMembers();
    sceneCreatures_.Clear();
    drawing_ = false;
    pass_ = 0;
  }
  if (layerD_) {
    SetPassView(device, camera);
    DrawList(device, kListD, 0x16D0, camera);
    device->FlushDrawLists();
  }
  if (layerE_) {
    SetPassView(device, camera);
    DrawList(device, kListE, 0x16D0, camera);
    device->FlushDrawLists();
  }
}

// ---- the behaviour ----

String VisionBehavior::GetTypeName() const { return String("vision"); }

}  // namespace vrk
