#include "render/effects/EffectFactory.h"

#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "platform/ResourceType.h"
#include "platform/StreamManager.h"
#include "render/effects/EffectManager.h"
#include "render/textures/PixmapManager.h"

namespace vrk {

namespace {

// Bytes of the body before the optional blocks: timing, shape, emission and
// the four keys.
constexpr uint32_t kFixedHead = 208;
// Bytes after the optional blocks up to the sub-effect count: params,
// flags2, attractor, beam amplitude, drag, flags3, count.
constexpr uint32_t kFixedTail = 44 + 4 + 12 + 4 + 4 + 4 + 4 + 4;
constexpr uint32_t kSubEffectBytes = 32;

float ReadF(ResourceInput& in) { return in.ReadFloat(); }
int16_t ReadS16(ResourceInput& in) { return static_cast<int16_t>(in.ReadU16()); }
void ReadXyz(ResourceInput& in, Vector3& v) {
  v.x = in.ReadFloat();
  v.y = in.ReadFloat();
  v.z = in.ReadFloat();
}

// A zero-terminated name; false when the limit ends before the terminator.
bool ReadName(ResourceInput& in, String& out) {
  out = String("");
  while (in.GetLimitRemaining() > 0) {
    const char c[2] = {static_cast<char>(in.ReadU8()), '\0'};
    if (c[0] == '\0') return true;
    out += c;
  }
  return false;
}

// Reads the zero-terminated name as a symbol (empty text: the empty symbol).
bool ReadNameSymbol(ResourceInput& in, Symbol& out) {
  String text("");
  if (!ReadName(in, text)) return false;
  out = text.IsEmpty() ? Symbol() : Symbol(text);
  return true;
}

}  // namespace

EffectFactory::EffectFactory(const Symbol& name) : name_(name) {}

EffectFactory* EffectFactory::Read(ResourceInput& input, const Symbol& name) {
  EffectFactory* factory = new (kCategory) EffectFactory(name);
  if (!factory) return nullptr;
  if (!factory->ReadBody(input)) {
    ReportError("effect %s: definition cut short or its counts do not fit the chunk\n", name.GetText());
    factory->name_ = Symbol();  // never registered: nothing to remove
    factory->Delete();
    return nullptr;
  }
  factory->ResolveDrawables();
  if ((factory->flags & kMayRunForever) == 0) factory->ForceFinite(5.0f, 5.0f);
  return factory;
}

EffectFactory::~EffectFactory() {
  EffectManager* manager = EffectManager::Get();
  if (manager && !name_.IsEmpty() && manager->Find(name_) == this) EffectManager::RemoveFactory(name_);
}

bool EffectFactory::ReadBody(ResourceInput& in) {
  in.Align(4);
  if (in.GetLimitRemaining() < kFixedHead) return false;
  frameTime = ReadF(in);
  flags = static_cast<uint32_t>(in.ReadI32());
  spinStartMin = ReadF(in);
  spinStartMax = ReadF(in);
  spinRateMin = ReadF(in);
  spinRateMax = ReadF(in);
  ReadXyz(in, gravity);
  coneMin = ReadF(in);
  coneMax = ReadF(in);
  shapeSizeX = ReadS16(in);
  shapeSizeY = ReadS16(in);
  shapeSizeZ = ReadS16(in);
  maxParticles = ReadS16(in);
  timeScale = ReadF(in);
  sortBias = ReadF(in);
  burstCount = ReadS16(in);
  intervalMin = ReadF(in);
  intervalMax = ReadF(in);
  countPerEmission = ReadS16(in);
  emitDuration = ReadF(in);
  lifeMin = ReadF(in);
  lifeMax = ReadF(in);
  speedMin = ReadF(in);
  speedMax = ReadF(in);
  for (Key& key : keys) {
    key.time = ReadF(in);
    key.red = ReadF(in);
    key.green = ReadF(in);
    key.blue = ReadF(in);
    key.alpha = ReadF(in);
    key.sizeMin = ReadF(in);
    key.sizeMax = ReadF(in);
  }
  if (maxParticles < 0) return false;
  hasBounds = (flags & kHasBounds) != 0;
  hasSpriteScale = (flags & kHasSpriteScale) != 0;
  const uint32_t optional = (hasBounds ? 24u : 0u) + (hasSpriteScale ? 24u : 0u);
  if (in.GetLimitRemaining() < optional + kFixedTail) return false;
  if (hasBounds) {
    ReadXyz(in, boundsMin);
    ReadXyz(in, boundsMax);
  }
  if (hasSpriteScale) {
    spriteScale.ratioXMin = ReadF(in);
    spriteScale.ratioXMax = ReadF(in);
    spriteScale.ratioYMin = ReadF(in);
    spriteScale.ratioYMax = ReadF(in);
    spriteScale.ratioXRate = ReadF(in);
    spriteScale.ratioYRate = ReadF(in);
  }
  for (float& p : params) p = ReadF(in);
  flags2 = static_cast<uint32_t>(in.ReadI32());
  ReadXyz(in, attractorOffset);
  attractorStrength = ReadF(in);
  beamAmplitude = ReadF(in);
  drag = ReadF(in);
  flags3 = static_cast<uint32_t>(in.ReadI32());
  const uint32_t subCount = static_cast<uint32_t>(in.ReadI32());
  // Each sub-effect needs its record and two names of at least one byte.
  if (subCount > in.GetLimitRemaining() / (kSubEffectBytes + 2)) return false;
  if (!subEffects.Resize(static_cast<int>(subCount))) return false;
  for (uint32_t i = 0; i < subCount; ++i) {
    SubEffect& sub = subEffects[static_cast<int>(i)];
    sub.delay = ReadF(in);
    ReadXyz(in, sub.offset);
    ReadXyz(in, sub.angles);
    sub.switchDistance = ReadF(in);
  }
  for (uint32_t i = 0; i < subCount; ++i) {
    Symbol nearName, farName;
    if (!ReadNameSymbol(in, nearName) || !ReadNameSymbol(in, farName)) return false;
    SubEffect& sub = subEffects[static_cast<int>(i)];
    sub.nearFactory = EffectManager::FindFactory(nearName);
    sub.farFactory = EffectManager::FindFactory(farName);
  }
  in.Align(4);
  if (in.GetLimitRemaining() < 4) return false;
  const uint32_t textureCount = static_cast<uint32_t>(in.ReadI32());
  if (textureCount > in.GetLimitRemaining()) return false;
  for (uint32_t i = 0; i < textureCount; ++i) {
    Symbol path;
    if (!ReadNameSymbol(in, path) || textureNames.Add(path) != static_cast<int>(i) + 1) return false;
  }
  return ReadNameSymbol(in, modelName);
}

void EffectFactory::ResolveDrawables() {
  if (textureNames.GetCount() > 0) {
    if (!textures.Resize(textureNames.GetCount())) return;
    PixmapManager* pixmaps = PixmapManager::Get();
    for (int i = 0; i < textureNames.GetCount(); ++i)
      if (pixmaps && !textureNames[i].IsEmpty()) textures[i] = pixmaps->GetTexture(textureNames[i].GetText());
    return;
  }
  if (modelName.IsEmpty()) return;
  StreamManager* streams = GetStreamManager();
  if (::ResourceType* type = streams ? streams->FindType("model") : nullptr) model = type->Find(modelName);
}

int EffectFactory::GetKeyCount() const {
  const int n = static_cast<int>((flags >> 12) & 7);
  return n > kMaxKeys ? kMaxKeys : n;
}

bool EffectFactory::IsTextureLoaded(int i) const {
  if (i < 0 || i >= textures.GetCount()) return false;
  const auto* pixmap = dynamic_cast<const Pixmap*>(textures[i].Get());
  return pixmap != nullptr && pixmap->GetTexture() != nullptr;
}

bool EffectFactory::IsFinite() const {
  if (GetKind() == 7) {
    for (int i = 0; i < subEffects.GetCount(); ++i) {
      const SubEffect& sub = subEffects[i];
      if (sub.nearFactory && !sub.nearFactory->IsFinite()) return false;
      if (sub.farFactory && !sub.farFactory->IsFinite()) return false;
    }
    return true;
  }
  return (burstCount != 0 || emitDuration != 0.0f) && (flags & kImmortal) == 0;
}

void EffectFactory::ForceFinite(float life, float duration) {
  if (flags & kImmortal) {
    lifeMin = lifeMax = life;
    flags &= ~kImmortal;
  }
  if (emitDuration == 0.0f && burstCount == 0) emitDuration = duration;
}

}  // namespace vrk
