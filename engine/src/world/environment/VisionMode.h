// The vision mode: the other way of seeing the world that the vision powers
// switch on. While it is on, marked creatures draw apart in the mode's own
// scene, the world is dimmed, weighted full-screen effects run and textured
// overlays scroll over the screen. The mode also plays timed flashes
// (weighted full-screen effects that fade in, hold, cross-fade and fade out)
// for the weapon and power code. Designers tune it through the tune record
// "vision"; one instance lives from start-up to shutdown.
//
// The "vision" record (32-bit fields, pointers relocated into the block):
//   0 effect names (pointer to string pointers), 4 name count,
//   8 weight graph text, 12 keep ambient effects, 16 texture name,
//   20/28/36 overlay lists A, B, C {pointer, count}, 44 colour r, g, b,
//   56 colour graph text, 60/68/76 overlay lists D, E, F,
//   84 vision range, 88 world intensity while on.
// An overlay element is 68 bytes: r, g, b, blend type, x, y, z, graph phase,
// width, height, graph text, flag A, flag B, u extent, v extent, texture
// name, model name.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/Matrix.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/String.h"
#include "platform/TuneData.h"
#include "platform/ValueGraph.h"
#include "render/screen/FullScreenEffect.h"
#include "render/textures/PixmapManager.h"
#include "render/device/RenderDevice.h"
#include "render/device/View.h"
#include "foundation/Singleton.h"
#include "world/creatures/Behavior.h"
#include "world/models/Model.h"

namespace vrk {

class CameraView;
class Creature;
class RenderInstance;
class Scene;

// ---- the record, read and checked ----

inline constexpr uint32_t kVisionRecordBytes = 92;
inline constexpr uint32_t kVisionOverlayBytes = 68;
inline constexpr int kVisionOverlayLists = 6;  // A .. F

struct VisionOverlayDef {
  float r = 0.0f, g = 0.0f, b = 0.0f;
  uint32_t blendType = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float phase = 0.0f;
  float width = 0.0f, height = 0.0f;
  String graph;  // empty: none
  uint32_t flagA = 0, flagB = 0;
  float uExtent = 0.0f, vExtent = 0.0f;
  String texture;
  String model;
};

struct VisionRecordData : CategoryAllocated<VisionRecordData> {
  static constexpr MemCategory kCategory = kMemGame;
  Array<String> effectNames{kMemGame};  // empty entries: null names
  String weightGraph;
  uint32_t keepAmbient = 0;
  String texture;
  float colour[3] = {};
  String colourGraph;
  float visionRange = 0.0f;
  float worldIntensity = 1.0f;
  Array<VisionOverlayDef> overlays[kVisionOverlayLists] = {
      Array<VisionOverlayDef>(kMemGame), Array<VisionOverlayDef>(kMemGame), Array<VisionOverlayDef>(kMemGame),
      Array<VisionOverlayDef>(kMemGame), Array<VisionOverlayDef>(kMemGame), Array<VisionOverlayDef>(kMemGame)};
};

// Reads the record block: every pointer must name bytes inside the block,
// every text must end inside it and every float must be a number. False,
// with a report, when it does not hold; out is then left partly filled and
// must not be used.
bool ReadVisionRecord(const uint8_t* block, uint32_t size, VisionRecordData& out);

// ---- flashes ----

// A flash as the weapon and power code defines it (kept by the caller).
struct VisionFlashDef {
  String effectA;
  float weightA = 0.0f;
  float fadeIn = 0.0f;
  float fadeOut = 0.0f;
  float holdA = 0.0f;
  String effectB;
  float crossFade = 0.0f;
  float weightB = 0.0f;
  float holdB = 0.0f;
  uint32_t oneShot = 0;
  uint32_t tintOn = 0;
  float tint[3] = {};
  float intensityFactor = 1.0f;
};

struct VisionFlash {
  const VisionFlashDef* def = nullptr;  // null: finished
  bool fadingOut = false;
  float elapsed = 0.0f;
  RefPtr<FullScreenEffect> effectA;
  RefPtr<FullScreenEffect> effectB;
  float level = 0.0f;
  float strength = 0.0f;
};

// The drawn form of one overlay element.
struct VisionOverlay : CategoryAllocated<VisionOverlay> {
  static constexpr MemCategory kCategory = kMemGame;
  PS2RenderDevice::QuadVertex corners[4] = {};  // top-left, top-right, bottom-right, bottom-left
  float baseX = 0.0f, baseY = 0.0f, baseZ = 0.0f;
  RefPtr<ValueGraph> graph;
  float height = 0.0f, width = 0.0f;
  uint8_t flagA = 0, flagB = 0;
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
  uint32_t blend = 0;
  RefPtr<Pixmap> texture;
  RenderInstance* instance = nullptr;  // owned
  RefPtr<Model> model;

  VisionOverlay() = default;
  VisionOverlay(const VisionOverlay&) = delete;
  VisionOverlay& operator=(const VisionOverlay&) = delete;
  // Stops the graph and releases the render instance.
  ~VisionOverlay();
};

// Scrolls an overlay by its graph (offset, alpha): the scrolled coordinate
// wraps back into the screen, the corners and their colour follow. False
// (nothing changed) without a graph.
bool ScrollOverlay(VisionOverlay& overlay, float* scroll);

// The render blend value of an overlay's blend type.
uint32_t VisionBlendValue(uint32_t blendType);

class VisionMode : public CategoryAllocated<VisionMode> {
 public:
  static constexpr MemCategory kCategory = kMemGame;
  static constexpr const char* kTuneName = "vision";
  enum OverlayList { kListA, kListB, kListC, kListD, kListE, kListF };

  // Start-up: the global mode, loaded from the record. Shutdown deletes it.
  static VisionMode* Create();
  static void Destroy();
  static VisionMode* Get();

  VisionMode();
  ~VisionMode();
  VisionMode(const VisionMode&) = delete;
  VisionMode& operator=(const VisionMode&) = delete;

  // Finds the record and builds every block from it; a missing or bad record
  // leaves every list empty.
  void Load();
  bool HasRecord() const { return record_.Get() != nullptr; }

  void SetEnabled(bool on);
  bool IsEnabled() const { return enabled_; }
  bool IsDrawing() const { return drawing_; }
  void SetLayerD(bool on);
  void SetLayerE(bool on);
  // Brightness factor 0, 1 or 2; other indexes are ignored.
  void SetBrightness(int32_t index, float value);

  void StartFlash(const VisionFlashDef* def, float strength);
  void StopFlash(const VisionFlashDef* def, bool atOnce);
  void StopAllFlashes(bool atOnce);
  // Finished entries are dropped at the end of every update.
  int32_t GetFlashCount() const { return static_cast<int32_t>(flashes_.size()); }
  const VisionFlash* FindFlash(const VisionFlashDef* def) const;

  void UpdateCreatureHighlight(Creature* creature);
  void ApplyCreatureHighlight(Creature* creature);
  // The creature draws in the mode's scene this frame, not in the world.
  void AddToVisionScene(Creature* creature);
  // A creature that goes leaves the scene.
  void RemoveFromVisionScene(Creature* creature);
  const Array<Creature*>& GetSceneCreatures() const { return sceneCreatures_; }
  Scene* GetScene() const { return scene_; }

  void Tick(float dt);
  // camera: the current camera (null: none).
  void Draw(int32_t pass, const CameraView* camera = nullptr);

  const Array<VisionOverlay*>& GetOverlays(int list) const { return lists_[list]; }
  int32_t GetEffectCount() const { return effects_.GetCount(); }
  FullScreenEffect* GetEffect(int32_t i) const { return effects_[i].Get(); }
  float GetClock() const { return clock_; }
  float GetTotalTime() const { return total_; }
  int32_t GetDrawKey() const { return drawKey_; }

  // One overlay's draw with the list's render flags (public for tests).
  void DrawOverlay(PS2RenderDevice* device, VisionOverlay& overlay, uint32_t listFlags, const CameraView* camera);

 private:
  void Unload();
  void BuildOverlays(int list, const Array<VisionOverlayDef>& defs);
  void SetGraphsRunning(bool on);
  void DrawList(PS2RenderDevice* device, int list, uint32_t flags, const CameraView* camera);
  void SetPassView(PS2RenderDevice* device, const CameraView* camera);
  void DrawSceneCreatures();
  void UpdateFlash(VisionFlash& flash, float dt);
  void FinishFlash(VisionFlash& flash);
  void RequestStop(VisionFlash& flash);
  float Brightness() const { return brightness_[0] * brightness_[1] * brightness_[2]; }
  bool TimeRuns() const;

  RefPtr<TuneData> record_;
  VisionRecordData* data_ = nullptr;  // null without a record
  bool enabled_ = false;
  bool drawing_ = false;
  uint8_t pass_ = 0;
  bool layerD_ = false, layerE_ = false, layerF_ = false;
  int32_t drawKey_ = 0;
  float total_ = 0.0f;
  float clock_ = 0.0f;
  RefPtr<Pixmap> texture_;
  Array<RefPtr<FullScreenEffect>> effects_{kMemGame};
  RefPtr<ValueGraph> weightGraph_;
  float colour_[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  RefPtr<ValueGraph> colourGraph_;
  Array<VisionOverlay*> lists_[kVisionOverlayLists] = {
      Array<VisionOverlay*>(kMemGame), Array<VisionOverlay*>(kMemGame), Array<VisionOverlay*>(kMemGame),
      Array<VisionOverlay*>(kMemGame), Array<VisionOverlay*>(kMemGame), Array<VisionOverlay*>(kMemGame)};
  List<VisionFlash> flashes_{kMemStlList};
  float brightness_[3] = {1.0f, 1.0f, 1.0f};
  ViewRecord view_;
  Scene* scene_ = nullptr;
  Array<Creature*> sceneCreatures_{kMemGame};
};

// "vision": a plain behaviour that keeps no state.
class VisionBehavior : public Behavior {
 public:
  String GetTypeName() const override;
};

}  // namespace vrk
