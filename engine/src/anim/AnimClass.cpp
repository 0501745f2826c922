#include "anim/AnimClass.h"

#include <cstring>
#include <new>

#include "anim/AnimManager.h"
#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"

namespace vrk {

namespace {

AnimAssetFinder g_soundFinder = nullptr;
AnimAssetFinder g_effectFinder = nullptr;

// The registry that turns stored numbers into functions: the manager's, or
// the engine's when there is no manager.
const AnimFunctionRegistry& Registry() {
  static const AnimFunctionRegistry engine;
  AnimManager* manager = AnimManager::Get();
  return manager != nullptr ? *manager->GetRegistry() : engine;
}

// A list count that the rest of the chunk can hold at minBytes per element.
bool CountFits(ResourceInput& input, int32_t count, uint32_t minBytes, const char* what) {
  if (count >= 0 && static_cast<uint32_t>(count) <= input.GetLimitRemaining() / minBytes) return true;
  ReportError("ERROR: AnimClass: %s count %d does not fit the chunk\n", what, static_cast<int>(count));
  return false;
}

Symbol ReadSym(ResourceInput& input) { return input.ReadSymbolRaw(); }

void ReadVector(ResourceInput& input, Vector3& v) {
  float xyz[3];
  input.ReadVector3(xyz);
  v = Vector3(xyz[0], xyz[1], xyz[2]);
}

// Element n of a tagged reference (0 none, else 2n + 1), or null.
template <class T>
const T* Tagged(const Array<T>& list, int32_t ref) {
  if (ref <= 0) return nullptr;
  const int32_t n = ref >> 1;
  return n < list.GetCount() ? &list.Data()[n] : nullptr;
}
template <class T>
T* Tagged(Array<T>& list, int32_t ref) {
  return const_cast<T*>(Tagged(static_cast<const Array<T>&>(list), ref));
}
// Element i of an index reference, or null.
template <class T>
const T* Indexed(const Array<T>& list, int32_t i) {
  return i >= 0 && i < list.GetCount() ? &list.Data()[i] : nullptr;
}

// ---- blend curves ----

struct CurveKeys {
  uint32_t count;
  float keys[4];
};
constexpr CurveKeys kCurves[7] = {
    {4, {0.0f, 0.0625f, 0.25f, 1.0f}},  {4, {0.0f, 0.75f, 0.9375f, 1.0f}},
    {4, {0.0f, 0.0625f, 0.9375f, 1.0f}}, {4, {0.0f, 0.03125f, 0.125f, 1.0f}},
    {4, {0.0f, 0.875f, 0.97314453125f, 1.0f}}, {2, {1.0f, 1.0f}}, {2, {0.0f, 0.0f}},
};
uint8_t* g_curveBlock = nullptr;
const ReelChannel* g_curves[7] = {};

}  // namespace

float AnimTypedValue::AsFloat() const {
  float f;
  std::memcpy(&f, &raw, 4);
  return f;
}

void SetAnimSoundFinder(AnimAssetFinder finder) { g_soundFinder = finder; }
void SetAnimEffectFinder(AnimAssetFinder finder) { g_effectFinder = finder; }

void BuildBlendCurves() {
  if (g_curveBlock != nullptr) return;
  uint32_t keyBytes = 0;
  for (const CurveKeys& c : kCurves) keyBytes += 4 * c.count;
  const uint32_t objectBytes = 7 * 4 * GetReelChannelWords(kChannelUnc);
  Alloc::EnsureInit();
  auto* block = static_cast<uint8_t*>(Alloc::s_defAllocator->Alloc(objectBytes + keyBytes, kMemAnimation));
  if (block == nullptr) return;
  g_curveBlock = block;
  uint8_t* objects = block;
  uint8_t* keys = block + objectBytes;
  for (int i = 0; i < 7; ++i) {
    std::memcpy(keys, kCurves[i].keys, 4 * kCurves[i].count);
    const uint8_t* data = keys;
    keys += 4 * kCurves[i].count;
    ReelChannel* made = nullptr;
    CreateReelChannel(kChannelUnc, objects, data, keys, kCurves[i].count, kCurves[i].count - 1, &made);
    g_curves[i] = made;
  }
}

void FreeBlendCurves() {
  for (const ReelChannel*& c : g_curves) c = nullptr;
  if (g_curveBlock != nullptr) Alloc::s_defAllocator->Free(g_curveBlock);
  g_curveBlock = nullptr;
}

const ReelChannel* GetBlendCurve(int32_t number) { return number >= 1 && number <= 7 ? g_curves[number - 1] : nullptr; }

// ---- reading ----

AnimClassData::~AnimClassData() {
  for (int32_t i = 0; i < customData.GetCount(); ++i) delete customData.Data()[i];
}

void* AnimClassData::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void AnimClassData::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

bool AnimClassData::ReadStates(ResourceInput& input) {
  const AnimFunctionRegistry& registry = Registry();
  const int32_t count = input.ReadI32();
  if (!CountFits(input, count, 26, "state") || !states.Resize(count)) return false;
  for (int32_t s = 0; s < count; ++s) {
    AnimState& state = states.Data()[s];
    const int32_t transitions = input.ReadI32();
    if (!CountFits(input, transitions, 12, "transition") || !state.transitions.Resize(transitions)) return false;
    for (int32_t t = 0; t < transitions; ++t) {
      AnimTransition& tr = state.transitions.Data()[t];
      tr.argumentRef = input.ReadI32();
      tr.condition = registry.GetCondition(input.ReadI32());
      const int32_t actions = input.ReadI32();
      if (!CountFits(input, actions, 16, "action") || !tr.actions.Resize(actions)) return false;
      for (int32_t a = 0; a < actions; ++a) {
        AnimAction& action = tr.actions.Data()[a];
        action.type = input.ReadI32();
        action.target = input.ReadI32();
        action.blendRef = input.ReadI32();
        action.argumentRef = input.ReadI32();
        if (action.type >= 1 && action.type <= 5) {
          action.extra = input.ReadI32();
        } else if (action.type == 6 || action.type == 7) {
          action.function = registry.GetActionFunction(input.ReadI32());
        }
      }
    }
    state.hold.argumentRef = input.ReadI32();
    state.hold.conditionNumber = input.ReadI32();
    state.hold.condition = registry.GetCondition(state.hold.conditionNumber);
    state.hold.targetIndex = input.ReadI32();
    state.blendRef = input.ReadI32();
    state.customRef = input.ReadI32();
    state.name = ReadSym(input);
  }
  return true;
}

bool AnimClassData::ReadClips(ResourceInput& input) {
  const int32_t count = input.ReadI32();
  if (!CountFits(input, count, 42, "clip") || !clips.Resize(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    AnimClip& c = clips.Data()[i];
    c.in = input.ReadFloat();
    c.out = input.ReadFloat();
    c.speed = input.ReadFloat();
    c.reelRef = input.ReadI32();
    c.eventsRef = input.ReadI32();
    c.tripleRef = input.ReadI32();
    c.blendRef = input.ReadI32();
    c.paramRef = input.ReadI32();
    c.noiseRef = input.ReadI32();
    c.name = ReadSym(input);
  }
  return true;
}

bool AnimClassData::ReadCustomData(ResourceInput& input) {
  const AnimFunctionRegistry& registry = Registry();
  const int32_t count = input.ReadI32();
  if (!CountFits(input, count, 4, "custom data") || !customData.Reserve(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t number = input.ReadI32();
    if (number < 0) {
      customData.Add(nullptr);
      continue;
    }
    AnimDataReader reader = registry.GetDataReader(number);
    if (reader == nullptr) {
      // Its data cannot be skipped without its reader.
      ReportError("ERROR: AnimClass: custom data reader %d is unknown\n", static_cast<int>(number));
      return false;
    }
    customData.Add(reader(input));
  }
  return true;
}

bool AnimClassData::ReadEventLists(ResourceInput& input) {
  const AnimFunctionRegistry& registry = Registry();
  const int32_t count = input.ReadI32();
  if (!CountFits(input, count, 4, "event list") || !eventLists.Resize(count)) return false;
  for (int32_t l = 0; l < count; ++l) {
    const int32_t events = input.ReadI32();
    AnimEventList& list = eventLists.Data()[l];
    if (!CountFits(input, events, 16, "event") || !list.Resize(events)) return false;
    for (int32_t e = 0; e < events; ++e) {
      AnimEvent& event = list.Data()[e];
      event.time = input.ReadFloat();
      event.flags = input.ReadI32();
      event.function = registry.GetEventFunction(input.ReadI32());
      event.argumentRef = input.ReadI32();
    }
  }
  return true;
}

bool AnimClassData::ReadValues(ResourceInput& input) {
  const int32_t count = input.ReadI32();
  if (!CountFits(input, count, 6, "typed value") || !values.Resize(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    AnimTypedValue& v = values.Data()[i];
    v.type = input.ReadI32();
    if (v.type == 9 || v.type == 10) {
      v.name = ReadSym(input);
      AnimAssetFinder finder = v.type == 9 ? g_soundFinder : g_effectFinder;
      if (finder != nullptr && !v.name.IsEmpty()) v.asset = finder(v.name);
    } else {
      v.raw = input.ReadI32();
    }
  }
  return true;
}

bool AnimClassData::Read(ResourceInput& input) {
  initialState = static_cast<int16_t>(input.ReadU16());
  if (!ReadStates(input)) return false;

  int32_t count = input.ReadI32();
  if (!CountFits(input, count, 8, "condition record") || !conditions.Resize(count) ||
      !conditionArgumentRefs.Resize(count)) {
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    conditionArgumentRefs.Data()[i] = input.ReadI32();
    conditions.Data()[i].condition = Registry().GetCondition(input.ReadI32());
  }

  count = input.ReadI32();
  if (!CountFits(input, count, 10, "sequence") || !sequences.Resize(count)) return false;
  for (AnimSequence* s = sequences.Data(); s != sequences.Data() + count; ++s) {
    s->stepRef = input.ReadI32();
    s->eventsRef = input.ReadI32();
    s->name = ReadSym(input);
  }

  count = input.ReadI32();
  // One terminating step more, so that every run ends inside the array.
  if (!CountFits(input, count, 8, "sequence step") || !steps.Resize(count + 1)) return false;
  for (int32_t i = 0; i < count; ++i) {
    steps.Data()[i].clipIndex = input.ReadI32();
    steps.Data()[i].blendRef = input.ReadI32();
  }

  if (!ReadClips(input)) return false;

  AnimManager* manager = AnimManager::Get();
  count = input.ReadI32();
  if (!CountFits(input, count, 4, "combined reel") || !combinedReels.Resize(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (input.ReadI32() != 0) continue;
    RefPtr<AnimReel> a = ReadReelReference(input);
    RefPtr<AnimReel> b = ReadReelReference(input);
    if (!a || !b) continue;
    const Symbol name(a->GetName() + "+" + String(b->GetName()));
    RefPtr<AnimReel> both = manager != nullptr ? manager->FindAnimReel(name) : nullptr;
    if (!both) both = new (AnimReel::kCategory) CombinedAnimReel(a.Get(), b.Get(), manager);
    combinedReels.Data()[i] = both;
  }

  count = input.ReadI32();
  if (!CountFits(input, count, 4, "reel") || !reels.Resize(count)) return false;
  for (int32_t i = 0; i < count; ++i) reels.Data()[i] = ReadReelReference(input);

  count = input.ReadI32();
  if (!CountFits(input, count, 5, "parameter record") || !params.Resize(count)) return false;
  for (AnimParamRecord* p = params.Data(); p != params.Data() + count; ++p) {
    p->bitA = input.ReadU8();
    p->bitB = input.ReadU8();
    p->byte = input.ReadU8();
    p->size = input.ReadU16();
    if (p->bitB != 0) {
      p->name = ReadSym(input);
    } else {
      p->offset = input.ReadI32();
    }
  }

  count = input.ReadI32();
  if (!CountFits(input, count, 1, "data blob byte") || !blob.Resize(count)) return false;
  input.Read(blob.Data(), static_cast<uint32_t>(count));

  count = input.ReadI32();
  if (!CountFits(input, count, 6, "named integer") || !namedIntegers.Reserve(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    Symbol name = ReadSym(input);
    namedIntegers.Add({name, input.ReadI32()});
  }

  count = input.ReadI32();
  if (!CountFits(input, count, 4, "noise set") || !noiseSets.Resize(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t records = input.ReadI32();
    AnimNoiseSet& set = noiseSets.Data()[i];
    if (!CountFits(input, records, 64, "noise record") || !set.Resize(records)) return false;
    for (AnimNoiseRecord* r = set.Data(); r != set.Data() + records; ++r) {
      r->node = input.ReadU16();
      r->component = input.ReadU16();
      ReadVector(input, r->amplitude);
      ReadVector(input, r->offset);
      ReadVector(input, r->minimum);
      ReadVector(input, r->maximum);
      ReadVector(input, r->frequency);
    }
  }

  count = input.ReadI32();
  if (!CountFits(input, count, 8, "function record") || !functionRecords.Resize(count)) return false;
  for (AnimFunctionRecord* f = functionRecords.Data(); f != functionRecords.Data() + count; ++f) {
    f->function = Registry().GetRecordFunction(input.ReadI32());
    f->paramRef = input.ReadI32();
  }

  count = input.ReadI32();
  if (!CountFits(input, count, 6, "state name")) return false;
  for (int32_t i = 0; i < count; ++i) {
    Symbol name = ReadSym(input);
    stateNames[name] = input.ReadI32();
  }

  count = input.ReadI32();
  if (!CountFits(input, count, 4, "integer") || !integers.Resize(count)) return false;
  for (int32_t i = 0; i < count; ++i) integers.Data()[i] = input.ReadI32();

  count = input.ReadI32();
  if (!CountFits(input, count, 1, "string pool byte") || !strings.Resize(count + 1, 0)) return false;
  input.Read(strings.Data(), static_cast<uint32_t>(count));

  if (!ReadCustomData(input)) return false;

  count = input.ReadI32();
  if (!CountFits(input, count, 16, "blend") || !blends.Resize(count)) return false;
  for (AnimBlend* b = blends.Data(); b != blends.Data() + count; ++b) {
    b->duration = input.ReadFloat();
    b->tripleRef = input.ReadI32();
    b->eventsRef = input.ReadI32();
    b->curveNumber = input.ReadI32();
    b->curve = GetBlendCurve(b->curveNumber);
  }

  count = input.ReadI32();
  if (!CountFits(input, count, 36, "vector triple") || !triples.Resize(count)) return false;
  for (AnimVectorTriple* t = triples.Data(); t != triples.Data() + count; ++t) {
    for (Vector3& v : t->v) ReadVector(input, v);
  }

  if (!ReadEventLists(input) || !ReadValues(input)) return false;
  // Every row reads zeros past the end of a chunk that was cut short; the
  // last word is the first value that must still be there.
  if (input.GetLimitRemaining() < 2 + (input.GetPosition() & 1u)) {
    ReportError("ERROR: AnimClass: the data is cut short\n");
    return false;
  }
  lastWord = input.ReadU16();
  return true;
}

// ---- resolving ----

void AnimClassData::Resolve() {
  for (int32_t i = 0; i < customData.GetCount(); ++i) {
    if (AnimCustomData* custom = customData.Data()[i]) custom->Resolve(*this);
  }
  const int32_t poolSize = strings.GetCount() - 1;  // without the added terminator
  for (AnimTypedValue* v = values.Data(); v != values.Data() + values.GetCount(); ++v) {
    const int32_t ref = v->raw;
    switch (v->type) {
      case 3:
        if (ref > 0 && (ref >> 1) < poolSize) v->pointer = strings.Data() + (ref >> 1);
        break;
      case 6: v->pointer = Tagged(blends, ref); break;
      case 8: v->pointer = Tagged(conditions, ref); break;
      case 11: v->pointer = Tagged(params, ref); break;
      default:
        if (v->type >= 12) v->pointer = Tagged(integers, ref);
        break;
    }
  }
  for (AnimParamRecord* p = params.Data(); p != params.Data() + params.GetCount(); ++p) {
    if (p->bitB != 0 || p->size == 0 || p->offset <= 0) continue;
    const int64_t at = p->offset >> 1;
    if (at + p->size <= blob.GetCount()) p->data = blob.Data() + at;
  }
  for (AnimBlend* b = blends.Data(); b != blends.Data() + blends.GetCount(); ++b) {
    b->triple = Tagged(triples, b->tripleRef);
    b->events = Tagged(eventLists, b->eventsRef);
  }
  for (AnimEventList* l = eventLists.Data(); l != eventLists.Data() + eventLists.GetCount(); ++l) {
    for (AnimEvent* e = l->Data(); e != l->Data() + l->GetCount(); ++e) e->argument = Tagged(values, e->argumentRef);
  }
  for (int32_t i = 0; i < conditions.GetCount(); ++i) {
    conditions.Data()[i].argument = Tagged(values, conditionArgumentRefs.Data()[i]);
  }
  for (AnimClip* c = clips.Data(); c != clips.Data() + clips.GetCount(); ++c) {
    if (c->reelRef > 0x7FFF) {
      const RefPtr<AnimReel>* r = Indexed(combinedReels, (c->reelRef >> 1) - 0x4000);
      c->reel = r != nullptr ? r->Get() : nullptr;
    } else {
      const RefPtr<AnimReel>* r = Tagged(reels, c->reelRef);
      c->reel = r != nullptr ? r->Get() : nullptr;
    }
    c->events = Tagged(eventLists, c->eventsRef);
    c->triple = Tagged(triples, c->tripleRef);
    c->blend = Tagged(blends, c->blendRef);
    c->param = Tagged(params, c->paramRef);
    c->noise = Tagged(noiseSets, c->noiseRef);
  }
  for (AnimSequence* s = sequences.Data(); s != sequences.Data() + sequences.GetCount(); ++s) {
    s->events = Tagged(eventLists, s->eventsRef);
    AnimStep* first = Tagged(steps, s->stepRef);
    s->steps = first;
    s->stepsEnd = steps.Data() + steps.GetCount();
    for (AnimStep* step = first; step != nullptr && step != steps.Data() + steps.GetCount(); ++step) {
      step->blend = Tagged(blends, step->blendRef);
      if (step->clipIndex < 0) {
        step->clip = nullptr;
        break;
      }
      step->clip = Indexed(clips, step->clipIndex);
    }
  }
  for (AnimState* st = states.Data(); st != states.Data() + states.GetCount(); ++st) {
    for (AnimTransition* t = st->transitions.Data(); t != st->transitions.Data() + st->transitions.GetCount(); ++t) {
      t->argument = Tagged(values, t->argumentRef);
      for (AnimAction* a = t->actions.Data(); a != t->actions.Data() + t->actions.GetCount(); ++a) {
        if (a->type == 2 || a->type == 3) {
          a->state = Indexed(states, a->target);
        } else if (a->type == 5) {
          a->record = Indexed(functionRecords, a->target);
        } else if (a->type >= 1 && a->type <= 5) {
          a->sequence = Indexed(sequences, a->target);
        }
        a->blend = Tagged(blends, a->blendRef);
        a->argument = Tagged(values, a->argumentRef);
      }
    }
    st->hold.argument = Tagged(values, st->hold.argumentRef);
    if (st->hold.condition != nullptr) st->hold.target = Indexed(states, st->hold.targetIndex);
    st->blend = Tagged(blends, st->blendRef);
    AnimCustomData* const* custom = Tagged(customData, st->customRef);
    st->custom = custom != nullptr ? *custom : nullptr;
  }
  for (AnimFunctionRecord* f = functionRecords.Data(); f != functionRecords.Data() + functionRecords.GetCount(); ++f) {
    f->param = Tagged(params, f->paramRef);
  }
}

// ---- AnimClass ----

AnimClass::AnimClass() : data_(new AnimClassData) {}

AnimClass::AnimClass(AnimClassData* data) : data_(data) {}

int32_t AnimClass::AddAnimation(const Symbol& name, float length) {
  if (data_ == nullptr) return kNotFound;
  const int32_t found = name.IsEmpty() ? kNotFound : FindAnimation(name);
  if (found >= 0 && found < data_->states.GetCount()) {
    data_->states.Data()[found].length = length;
    return found;
  }
  AnimState state;
  state.name = name;
  state.length = length;
  const int32_t index = data_->states.GetCount();
  if (data_->states.Add(std::move(state)) == index) return kNotFound;
  if (!name.IsEmpty()) data_->stateNames[name] = index;
  return index;
}

namespace {

// The sequence a state plays: the first sequence one of its transitions'
// actions starts (a controller plays the state without a layer player to
// weigh the conditions).
const AnimSequence* PlayedSequence(const AnimState& state) {
  for (const AnimTransition& t : state.transitions) {
    for (const AnimAction& a : t.actions) {
      if ((a.type == 1 || a.type == 4) && a.sequence != nullptr) return a.sequence;
    }
  }
  return nullptr;
}

// Seconds a clip plays (its stretch of reel at its speed; a still clip
// takes no time).
float ClipSeconds(const AnimClip& clip) {
  const float span = clip.out - clip.in;
  if (clip.speed == 0.0f) return 0.0f;
  const float seconds = span / clip.speed;
  return seconds > 0.0f ? seconds : -seconds;
}

// Calls f(clip, start) for every step of the sequence's run, start being
// the clip's place in the sequence.
template <class F>
void ForEachClip(const AnimSequence& sequence, F f) {
  float start = 0.0f;
  for (const AnimStep* step = sequence.steps; step != nullptr && step != sequence.stepsEnd && step->clip != nullptr;
       ++step) {
    f(*step->clip, start);
    start += ClipSeconds(*step->clip);
  }
}

bool Inside(float time, float t0, float t1) { return t0 < time && time <= t1; }

void Fire(const AnimEvent& e, void* context, float t0, float t1) {
  if (e.function != nullptr) e.function(e.argument, context, t0, t1);
}

}  // namespace

float AnimClass::GetLength(int32_t index) const {
  if (index < 0 || index >= GetAnimationCount()) return 0.0f;
  const AnimState& state = data_->states.Data()[index];
  if (state.length > 0.0f) return state.length;
  const AnimSequence* sequence = PlayedSequence(state);
  float length = 0.0f;
  if (sequence != nullptr) ForEachClip(*sequence, [&](const AnimClip& clip, float) { length += ClipSeconds(clip); });
  return length;
}

void AnimClass::FireEvents(int32_t index, float t0, float t1, void* context) const {
  if (index < 0 || index >= GetAnimationCount() || !(t0 < t1)) return;
  const AnimSequence* sequence = PlayedSequence(data_->states.Data()[index]);
  if (sequence == nullptr) return;
  // The caller holds this class while its events run, so the records stay
  // even when an event starts another animation.
  if (sequence->events != nullptr) {
    for (const AnimEvent& e : *sequence->events) {
      if (Inside(e.time, t0, t1)) Fire(e, context, t0, t1);
    }
  }
  ForEachClip(*sequence, [&](const AnimClip& clip, float start) {
    if (clip.events == nullptr || clip.speed == 0.0f) return;
    // Clip events are timed in the reel; a clip played backwards starts at
    // its out point.
    const float from = clip.speed > 0.0f ? clip.in : clip.out;
    for (const AnimEvent& e : *clip.events) {
      if (Inside(start + (e.time - from) / clip.speed, t0, t1)) Fire(e, context, t0, t1);
    }
  });
}

Symbol AnimClass::GetName(int32_t index) const {
  return index >= 0 && index < GetAnimationCount() ? data_->states.Data()[index].name : Symbol();
}

AnimClass::~AnimClass() {
  delete data_;
  if (AnimManager* manager = AnimManager::Get()) manager->RemoveAnimation(this);
}

AnimClass* AnimClass::Read(ResourceInput& input) {
  const int32_t guardA = input.ReadI32();
  const int32_t guardB = input.ReadI32();
  if (guardA != 0 || guardB != 0) {
    ReportError("ERROR: AnimClass: the guard words are not 0\n");
    return nullptr;
  }
  auto* data = new AnimClassData;
  if (data == nullptr) return nullptr;
  if (!data->Read(input)) {
    delete data;
    return nullptr;
  }
  data->Resolve();
  auto* animClass = new (kCategory) AnimClass(data);
  if (animClass == nullptr) delete data;
  return animClass;
}

int32_t AnimClass::FindAnimation(const Symbol& name) const {
  if (data_ == nullptr || name.IsEmpty()) return kNotFound;
  auto it = data_->stateNames.find(name);
  if (it != data_->stateNames.end()) return it->second;
  if (std::strcmp(name.GetText(), "default") == 0 && data_->reels.GetCount() > 0) {
    const AnimReel* first = data_->reels.Data()[0].Get();
    if (first != nullptr && !first->GetCellGroupName().IsEmpty()) return 0;
  }
  return kNotFound;
}

// ---- AnimationRef ----

// The private state data of a single-reel animation.
struct AnimPrivateState {
  AnimClip clip;
  AnimBlend blend;
  AnimStep steps[2];
  AnimSequence sequence;
  AnimState state;
};

AnimationRef::AnimationRef(AnimClass* animClass, int32_t index)
    : state_(animClass != nullptr && index >= 0 && index < animClass->GetAnimationCount()
                 ? &animClass->GetData().states.Data()[index]
                 : nullptr),
      class_(animClass), private_(nullptr), flags_(0), index_(index) {}

AnimationRef::AnimationRef(const AnimState* state, RefObject* owner, AnimClass* animClass, AnimReel* reel,
                           AnimPrivateState* privateState)
    : state_(state), owner_(owner), class_(animClass), reel_(reel), private_(privateState),
      flags_(privateState != nullptr ? kPrivateState : 0), index_(-1) {
  if (state == nullptr || animClass == nullptr) return;
  const Array<AnimState>& states = animClass->GetData().states;
  const int64_t at = state - states.Data();
  if (at >= 0 && at < states.GetCount()) index_ = static_cast<int32_t>(at);
}

AnimationRef::~AnimationRef() {
  if ((flags_ & kPrivateState) != 0 && private_ != nullptr) {
    private_->~AnimPrivateState();
    Alloc::s_defAllocator->Free(private_);
  }
}

RefPtr<AnimationRef> AnimManager::CreateAnimation(AnimClass* animClass, const Symbol& name, RefObject* owner) {
  if (animClass == nullptr) return nullptr;
  String text(name);
  ToLower(text);
  const int32_t index = animClass->FindAnimation(Symbol(text));
  const Array<AnimState>& states = animClass->GetData().states;
  if (index < 0 || index >= states.GetCount()) return nullptr;
  return new (AnimationRef::kCategory) AnimationRef(&states.Data()[index], owner, animClass, nullptr, nullptr);
}

RefPtr<AnimationRef> AnimManager::CreateReelAnimation(AnimReel* reel, RefObject* owner, float blendDuration) {
  if (reel == nullptr) return nullptr;
  Alloc::EnsureInit();
  void* memory = Alloc::s_defAllocator->Alloc(sizeof(AnimPrivateState), kMemAnimation);
  if (memory == nullptr) return nullptr;
  auto* p = new (memory) AnimPrivateState;
  p->clip.in = 0.0f;
  p->clip.out = reel->GetDuration();
  p->clip.speed = 1.0f;
  p->clip.reel = reel;
  p->steps[0].clipIndex = 0;
  p->steps[0].clip = &p->clip;
  p->sequence.steps = p->steps;
  AnimTransition always;
  always.condition = GetCondition(0);
  AnimAction play;
  play.type = 1;
  play.sequence = &p->sequence;
  if (blendDuration > 0.0f) {
    p->blend.duration = blendDuration;
    play.blend = &p->blend;
  }
  always.actions.Add(play);
  p->state.transitions.Add(std::move(always));
  auto* ref = new (AnimationRef::kCategory) AnimationRef(&p->state, owner, nullptr, reel, p);
  if (ref == nullptr) {
    p->~AnimPrivateState();
    Alloc::s_defAllocator->Free(p);
  }
  return ref;
}

// ---- AnimClassResource ----

AnimClassResource::AnimClassResource() : ::ResourceType("animatio") {}

void* AnimClassResource::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kCategory);
}

void AnimClassResource::operator delete(void* p) noexcept {
  if (p != nullptr) Alloc::s_defAllocator->Free(p);
}

RefObject* AnimClassResource::Read(ResourceInput& input, const Symbol& name) {
  AnimManager* manager = AnimManager::Get();
  if (manager != nullptr) {
    if (AnimClass* loaded = manager->GetAnimation(name)) return loaded;
  }
  AnimClass* animClass = AnimClass::Read(input);
  if (animClass == nullptr)
    ReportError("ERROR: AnimClass %s (chunk 'animatio'): damaged; the animation class is dropped\n", name.GetText());
  if (manager != nullptr) manager->AddAnimation(animClass, name);
  return animClass;
}

RefObject* AnimClassResource::Find(const Symbol& name) {
  AnimManager* manager = AnimManager::Get();
  return manager != nullptr ? manager->GetAnimation(name) : nullptr;
}

}  // namespace vrk
