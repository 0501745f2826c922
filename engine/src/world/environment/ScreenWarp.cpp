#include "world/environment/ScreenWarp.h"

#include <cmath>

#include "render/screen/ScreenGrid.h"
#include "world/creatures/Creature.h"
#include "world/environment/Scene.h"

namespace vrk {

namespace {

// The installed effect of a scene and the slot of its draw callback.
struct Installed {
  ScreenWarpEffect* effect = nullptr;
  int32_t slot = -1;
};

struct WarpState {
  Map<Scene*, Installed> installed{kMemStlMap};
  ScreenWarpEffect* current = nullptr;
  Vector3 centre{0.5f, 0.5f, 0.0f};
  float lastRefresh = -1.0f;
  float timeOffset = 0.0f;
};

WarpState& State() {
  static WarpState state;
  return state;
}

Scene* SceneOrWorld(Scene* scene) { return scene != nullptr ? scene : Scene::Get(); }

// One refresh of the shared centre per effect time: without a live
// creature it goes back to the middle of the screen; with one it stays.
void RefreshCentre(float t, const WeakRef& creature) {
  WarpState& s = State();
  if (t == s.lastRefresh) return;
  s.lastRefresh = t;
  if (creature.Get<Creature>() == nullptr) s.centre = Vector3(0.5f, 0.5f, 0.0f);
}

// The direction (dx, dy), normalised when longer than 0.001.
void Direction(float dx, float dy, float* ox, float* oy) {
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length > 0.001f) {
    dx /= length;
    dy /= length;
  }
  *ox = dx;
  *oy = dy;
}

void SetColour(float* rgba, float r, float g, float b, float a) {
  rgba[0] = r;
  rgba[1] = g;
  rgba[2] = b;
  rgba[3] = a;
}

uintptr_t Packed(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16 | (a & 0xFF) << 24;
}

// Truncated to an integer, as the fill colour's bytes take it.
uint32_t Byte(float v) { return std::isfinite(v) && v > -2.0e9f && v < 2.0e9f ? static_cast<uint32_t>(static_cast<int32_t>(v)) : 0u; }

void SwitchRenderAnims(Creature* creature, bool on) {
  if (creature != nullptr) creature->ModelSetInst::SetRenderAnimParams(ModelSetInst::kAllAnims, true, on);
}

// Fill-colour effects answer 1 (no halving code), 3, 4, 7 and 8 alike.
uintptr_t FillQuery(ScreenWarpEffect& e, int32_t code, uintptr_t halvings, uintptr_t mode, uintptr_t fill) {
  switch (code) {
    case 1: return 0;
    case 3: return halvings;
    case 4: return mode;
    case 7: return 1;
    case 8: return fill;
    case 20: return 1;
    default: return e.ScreenWarpEffect::Query(code);
  }
}

}  // namespace

// ---- the base ----

uintptr_t ScreenWarpEffect::Query(int32_t code) {
  if (code == screengrid::kVertexFunction) return reinterpret_cast<uintptr_t>(&ScreenWarpEffect::WarpThunk);
  return static_cast<uintptr_t>(static_cast<intptr_t>(GetScreenGridDefault(code)));
}

void ScreenWarpEffect::Warp(float, float, float, float*, float*, float*, float*) {}

void ScreenWarpEffect::DrawCallback(void* scene, float seconds) {
  auto it = State().installed.find(static_cast<Scene*>(scene));
  ScreenWarpEffect* effect = it != State().installed.end() ? it->second.effect : nullptr;
  if (effect == nullptr) return;
  DrawScreenGrid(GetRenderDevice(), &ScreenWarpEffect::QueryCallback, effect, seconds);
}

uintptr_t ScreenWarpEffect::QueryCallback(int32_t code, void* effect) {
  auto* e = static_cast<ScreenWarpEffect*>(effect);
  State().current = e;
  return e != nullptr ? e->Query(code) : 0;
}

int32_t ScreenWarpEffect::WarpThunk(float x, float y, float t, float* u, float* v, float* extra, float* rgba) {
  ScreenWarpEffect* e = State().current;
  if (e == nullptr) return 0;
  e->Warp(x, y, t, u, v, extra, rgba);
  return 0;
}

CreatureWarpEffect::CreatureWarpEffect(Creature* creature)
    : creature_(creature != nullptr ? creature->GetWeakRef() : WeakRef()) {}

Creature* CreatureWarpEffect::GetCreature() const { return creature_.Get<Creature>(); }

void CreatureWarpEffect::Start() { SwitchRenderAnims(GetCreature(), true); }

void CreatureWarpEffect::Stop() { SwitchRenderAnims(GetCreature(), false); }

void CreatureWarpEffect::TakeCreature(const CreatureWarpEffect& other) {
  if (other.creature_ == creature_) return;
  Stop();
  SwitchRenderAnims(other.GetCreature(), true);
  creature_ = other.creature_;
}

// ---- the effects ----

uintptr_t ShockwaveWarp::Query(int32_t code) {
  switch (code) {
    case 0:
    case 3: return 0;
    case 4: return 1;
    case 9: return 32;
    case 10: return 32;
    case 20: return 1;
    default: return ScreenWarpEffect::Query(code);
  }
}

void ShockwaveWarp::Warp(float x, float y, float t, float* u, float* v, float* extra, float* rgba) {
  const float T = t + State().timeOffset;
  RefreshCentre(T, creature);
  const Vector3& c = State().centre;
  const float dx = c.x - x, dy = c.y - y;
  const float d = std::sqrt(dx * dx + dy * dy);
  float dirX, dirY;
  Direction(dx, dy, &dirX, &dirY);
  const float p = speed * T;
  const float r = p >= 0.0f ? p - std::floor(p) : 1.0f - (-p - std::floor(-p));
  float displacement = 0.0f, a = 0.0f;
  if (r - ringWidth < d && d < r + ringWidth) {
    displacement = amplitude * std::sin(frequency * (r - d) / ringWidth);
    a = alpha;
  }
  *u = x + dirX * displacement;
  *v = y + dirY * displacement;
  *extra = 1.0f;
  SetColour(rgba, brightness, brightness, brightness, a);
}

void ShockwaveWarp::Assign(const ScreenWarpEffect& other) {
  const auto& o = static_cast<const ShockwaveWarp&>(other);
  creature = o.creature;
  node = o.node;
  amplitude = o.amplitude;
  speed = o.speed;
  ringWidth = o.ringWidth;
  frequency = o.frequency;
  alpha = o.alpha;
  brightness = o.brightness;
}

uintptr_t RippleWarp::Query(int32_t code) {
  switch (code) {
    case 0:
    case 3: return 0;
    case 4: return 1;
    case 9:
    case 10: return 16;
    case 20: return 1;
    default: return ScreenWarpEffect::Query(code);
  }
}

void RippleWarp::Warp(float x, float y, float t, float* u, float* v, float* extra, float* rgba) {
  const float T = t + State().timeOffset;
  RefreshCentre(T, creature);
  const Vector3& c = State().centre;
  *u = x;
  *v = y;
  *extra = 1.0f;
  SetColour(rgba, brightness, brightness, brightness, alpha);
  const int32_t shape = options & kShapeMask;
  float d;
  switch (shape) {
    case 0: d = std::sqrt((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y)); break;
    case 1: d = std::fabs(x - c.x); break;
    case 2: d = std::fabs(y - c.y); break;
    default: return;
  }
  float a = amplitude;
  if ((options & kNoFalloff) == 0) a *= 1.0f - d;
  if (d > radius) a = 0.0f;
  const float s = std::sin(speed * T + frequency * d);
  if (shape == 0) {
    float dirX, dirY;
    Direction(x - c.x, y - c.y, &dirX, &dirY);
    *u = x + dirX * a * s;
    *v = y + dirY * a * s;
  } else if (shape == 1) {
    *u = x + a * s;
  } else {
    *v = y + a * s;
  }
}

void RippleWarp::Assign(const ScreenWarpEffect& other) {
  const auto& o = static_cast<const RippleWarp&>(other);
  creature = o.creature;
  node = o.node;
  options = o.options;
  amplitude = o.amplitude;
  frequency = o.frequency;
  radius = o.radius;
  speed = o.speed;
  alpha = o.alpha;
  brightness = o.brightness;
}

uintptr_t TintWarp::Query(int32_t code) {
  return FillQuery(*this, code, 1, 2, Packed(Byte(fillRed), Byte(fillGreen), Byte(fillBlue), Byte(fillAlpha)));
}

void TintWarp::Warp(float x, float y, float, float* u, float* v, float* extra, float* rgba) {
  *u = x;
  *v = y;
  *extra = 1.0f;
  SetColour(rgba, brightness, brightness, brightness, alpha);
}

void TintWarp::Assign(const ScreenWarpEffect& other) {
  const auto& o = static_cast<const TintWarp&>(other);
  TakeCreature(o);
  fillAlpha = o.fillAlpha;
  fillRed = o.fillRed;
  fillGreen = o.fillGreen;
  fillBlue = o.fillBlue;
  alpha = o.alpha;
  brightness = o.brightness;
}

void PullWarpBase::Warp(float x, float y, float t, float* u, float* v, float* extra, float* rgba) {
  const float T = t + State().timeOffset;
  RefreshCentre(T, creature_);
  const Vector3& c = State().centre;
  float dirX, dirY;
  Direction(c.x - x, c.y - y, &dirX, &dirY);
  *u = x + pull * dirX;
  *v = y + pull * dirY;
  *extra = 1.0f;
  SetColour(rgba, brightness, brightness, brightness, alpha);
}

void PullWarpBase::Assign(const ScreenWarpEffect& other) {
  const auto& o = static_cast<const PullWarpBase&>(other);
  TakeCreature(o);
  node = o.node;
  pull = o.pull;
  fillAlpha = o.fillAlpha;
  fillGrey = o.fillGrey;
  alpha = o.alpha;
  brightness = o.brightness;
}

uintptr_t BlurredPullWarp::Query(int32_t code) {
  const uint32_t g = static_cast<uint32_t>(fillGrey);
  return FillQuery(*this, code, 1, 2, Packed(g, g, g, static_cast<uint32_t>(fillAlpha)));
}

uintptr_t PullWarp::Query(int32_t code) {
  const uint32_t g = static_cast<uint32_t>(fillGrey);
  return FillQuery(*this, code, 0, 1, Packed(g, g, g, static_cast<uint32_t>(fillAlpha)));
}

uintptr_t ShiftWarp::Query(int32_t code) {
  const uint32_t g = static_cast<uint32_t>(fillGrey);
  return FillQuery(*this, code, 1, 2, Packed(g, g, g, static_cast<uint32_t>(fillAlpha)));
}

void ShiftWarp::Warp(float x, float y, float, float* u, float* v, float* extra, float* rgba) {
  *u = x + shift * shift;
  *v = y;
  *extra = 1.0f;
  SetColour(rgba, brightness, brightness, brightness, alpha);
}

void ShiftWarp::Assign(const ScreenWarpEffect& other) {
  const auto& o = static_cast<const ShiftWarp&>(other);
  TakeCreature(o);
  shift = o.shift;
  fillGrey = o.fillGrey;
  fillAlpha = o.fillAlpha;
  options = o.options;
  alpha = o.alpha;
  brightness = o.brightness;
}

uintptr_t WaveWarp::Query(int32_t code) {
  switch (code) {
    case 3: return 1;
    case 4: return 3;
    case 20: return 1;
    default: return ScreenWarpEffect::Query(code);
  }
}

void WaveWarp::Warp(float x, float y, float t, float* u, float* v, float* extra, float* rgba) {
  const float T = t + State().timeOffset;
  *u = x;
  *v = y;
  *extra = 1.0f;
  // A wave without a duration is over at once.
  if (!(duration > 0.0f) || T > duration) {
    SetColour(rgba, 1.0f, 1.0f, 1.0f, 0.0f);
    return;
  }
  const float k = T / duration;
  *u = x + amplitude * k * std::sin(y * yFrequency + T * speed);
  SetColour(rgba, 1.0f, 1.0f, 1.0f, 1.0f - k);
}

void WaveWarp::Assign(const ScreenWarpEffect& other) {
  const auto& o = static_cast<const WaveWarp&>(other);
  duration = o.duration;
  amplitude = o.amplitude;
  yFrequency = o.yFrequency;
  speed = o.speed;
}

// ---- the module ----

namespace {

void Delete(ScreenWarpEffect* effect) {
  if (effect == nullptr) return;
  if (State().current == effect) State().current = nullptr;
  delete effect;
}

}  // namespace

void SetScreenWarp(ScreenWarpEffect* effect, Scene* scene) {
  scene = SceneOrWorld(scene);
  if (scene == nullptr) {  // nothing to draw it on
    Delete(effect);
    return;
  }
  Installed& entry = State().installed[scene];
  ScreenWarpEffect* old = entry.effect;
  const uint32_t oldType = old != nullptr ? old->GetType() : 0;
  const uint32_t newType = effect != nullptr ? effect->GetType() : 0;
  if (oldType == newType) {
    if (effect == nullptr) return;
    // The running effect takes the parameters and keeps its clock.
    old->Assign(*effect);
    Delete(effect);
    return;
  }
  if (old != nullptr) {
    old->Stop();
    Delete(old);
  }
  // Each scene keeps its own slot, so a callback is only ever removed from
  // the scene that registered it.
  if (entry.slot >= 0) scene->RemoveDrawCallback(entry.slot);
  entry.slot = -1;
  if (effect != nullptr) {
    effect->Start();
    entry.slot = scene->AddDrawCallback(&ScreenWarpEffect::DrawCallback, scene, 0);
  }
  entry.effect = effect;
}

void ClearScreenWarps() {
  for (auto& [scene, entry] : State().installed) {
    Delete(entry.effect);
    entry.effect = nullptr;
  }
}

ScreenWarpEffect* GetScreenWarp(Scene* scene) {
  auto it = State().installed.find(SceneOrWorld(scene));
  return it != State().installed.end() ? it->second.effect : nullptr;
}

int32_t GetScreenWarpSlot(Scene* scene) {
  auto it = State().installed.find(SceneOrWorld(scene));
  return it != State().installed.end() ? it->second.slot : -1;
}

const Vector3& GetScreenWarpCentre() { return State().centre; }
void SetScreenWarpTimeOffset(float seconds) { State().timeOffset = seconds; }
float GetScreenWarpTimeOffset() { return State().timeOffset; }

void ResetScreenWarps() {
  ClearScreenWarps();
  WarpState& s = State();
  s.installed.clear();
  s.current = nullptr;
  s.centre = Vector3(0.5f, 0.5f, 0.0f);
  s.lastRefresh = -1.0f;
  s.timeOffset = 0.0f;
}

// ---- creation ----

void StartShockwaveWarp(Creature* creature, float amplitude, float speed, int32_t node, float ringWidth,
                        float frequency, float alpha, float brightness) {
  auto* e = new ShockwaveWarp;
  if (e == nullptr) return;
  if (creature != nullptr) e->creature = creature->GetWeakRef();
  e->node = node;
  e->amplitude = amplitude;
  e->speed = speed;
  e->ringWidth = ringWidth;
  e->frequency = frequency;
  e->alpha = alpha;
  e->brightness = brightness;
  SetScreenWarp(e, nullptr);
}

void StartRippleWarp(Creature* creature, int32_t options, float amplitude, float frequency, int32_t node,
                     float radius, float speed, float alpha, float brightness) {
  auto* e = new RippleWarp;
  if (e == nullptr) return;
  if (creature != nullptr) e->creature = creature->GetWeakRef();
  e->options = options;
  e->amplitude = amplitude;
  e->frequency = frequency;
  e->node = node;
  e->radius = radius;
  e->speed = speed;
  e->alpha = alpha;
  e->brightness = brightness;
  SetScreenWarp(e, nullptr);
}

void StartTintWarp(Creature* creature, float fillAlpha, float fillRed, float fillGreen, float fillBlue, float alpha,
                   float brightness) {
  auto* e = new TintWarp(creature);
  if (e == nullptr) return;
  e->fillAlpha = fillAlpha;
  e->fillRed = fillRed;
  e->fillGreen = fillGreen;
  e->fillBlue = fillBlue;
  e->alpha = alpha;
  e->brightness = brightness;
  SetScreenWarp(e, nullptr);
}

namespace {
int32_t Scale128(float v) { return static_cast<int32_t>(Byte(v * 128.0f)); }
}  // namespace

void StartBlurredPullWarp(Creature* creature, float pull, float fillAlpha, float fillGrey, int32_t node, float alpha,
                          float brightness) {
  auto* e = new BlurredPullWarp(creature);
  if (e == nullptr) return;
  e->pull = pull;
  e->fillAlpha = Scale128(fillAlpha);
  e->fillGrey = Scale128(fillGrey);
  e->node = node;
  e->alpha = alpha;
  e->brightness = brightness;
  SetScreenWarp(e, nullptr);
}

void StartPullWarp(Creature* creature, float pull, float fillGrey, float fillAlpha, int32_t node, float alpha,
                   float brightness) {
  auto* e = new PullWarp(creature);
  if (e == nullptr) return;
  e->pull = pull;
  e->fillGrey = Scale128(fillGrey);
  e->fillAlpha = Scale128(fillAlpha);
  e->node = node;
  e->alpha = alpha;
  e->brightness = brightness;
  SetScreenWarp(e, nullptr);
}

void StartShiftWarp(Creature* creature, float shift, float fillGrey, float fillAlpha, int32_t options, float alpha,
                    float brightness) {
  auto* e = new ShiftWarp(creature);
  if (e == nullptr) return;
  e->shift = shift;
  e->fillGrey = Scale128(fillGrey);
  e->fillAlpha = Scale128(fillAlpha);
  e->options = options;
  e->alpha = alpha;
  e->brightness = brightness;
  SetScreenWarp(e, nullptr);
}

void StartWaveWarp(float duration, float amplitude, float yFrequency, float speed) {
  auto* e = new WaveWarp;
  if (e == nullptr) return;
  e->duration = duration;
  e->amplitude = amplitude;
  e->yFrequency = yFrequency;
  e->speed = speed;
  SetScreenWarp(e, nullptr);
}

void StopScreenWarp() { SetScreenWarp(nullptr, nullptr); }

int32_t SetCreatureRenderAnimSwitches(const WeakRef& creature, int32_t a, int32_t b, int32_t c) {
  Creature* target = creature.Get<Creature>();
  if (target == nullptr) return b;
  target->ModelSetInst::SetRenderAnimParams(ModelSetInst::kAllAnims, a != 0, b != 0);
  target->ModelSetInst::SetRenderAnimMode(ModelSetInst::kAllAnims, (c ^ 1) != 0);
  return b;
}

}  // namespace vrk
