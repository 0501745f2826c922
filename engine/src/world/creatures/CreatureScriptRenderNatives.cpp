// The creature natives on model sets, render objects, terrain models and
// animated render channels.
#include "anim/ModelAnimQueue.h"
#include "world/models/AnimatedRenderInstances.h"
#include "world/cells/Cell.h"
#include "world/creatures/CreatureModel.h"
#include "world/creatures/CreatureScriptArgs.h"
#include "world/creatures/CreatureScriptNatives.h"
#include "world/creatures/CreatureScriptNativesInternal.h"

namespace vrk::creature_natives {

namespace {

// The script object's model-animation queue, made for the creature's model
// set on first use; null without a creature.
ModelAnimQueue* AnimQueue(const Args& a) {
  if (a.Self() == nullptr) return nullptr;
  ScriptedObject* object = a.Object();
  if (!object->HasAnimQueue()) object->SetAnimQueue(new ModelAnimQueue(GetModelSetInst(a.Self())));
  return object->GetAnimQueue<ModelAnimQueue>();
}

// 16 SetModelOverride(float x, float y, float z, int value, int key)
int32_t SetModelOverride(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  if (ModelAnimQueue* q = AnimQueue(a)) q->Overrides().Set(a.Int(3), a.Int(4), 0, a.Float(0), a.Float(1), a.Float(2));
  return 0;
}

// 17 PlayRenderAnimNow(int frame, int anim, int channel)
int32_t PlayRenderAnimNow(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  if (ModelAnimQueue* q = AnimQueue(a)) q->PlayNow(a.Int(0), a.Int(1), a.Int(2));
  return 0;
}

// 18 ScheduleRenderAnim(float rate, int mode, int anim)
int32_t ScheduleRenderAnim(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  if (ModelAnimQueue* q = AnimQueue(a)) q->Schedule(a.Int(1), a.Int(2), 0, a.Float(0));
  return 0;
}

ModelSetInst* OwnModelSet(const Args& a) { return GetModelSetInst(a.Self()); }

// 22 PlayRenderAnimBlend(int anim, float, float, int channel)
int32_t PlayRenderAnimBlend(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  if (ModelSetInst* m = OwnModelSet(a)) m->PlayRenderAnimBlend(a.Int(0), a.Int(3), a.Float(1), a.Float(2));
  return 0;
}

// 23 SetRenderAnimTime(int anim, value colour, int mode): the render
// animations' colour (four floats, red first).
int32_t SetRenderAnimTime(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  ModelSetInst* m = OwnModelSet(a);
  const Vector4* colour = a.Value<Vector4>(1);
  if (m && colour) m->SetRenderAnimColor(a.Int(0), *colour, a.Int(2));
  return 0;
}

// 24 PlayRenderAnim(int anim, int frame, int channel)
int32_t PlayRenderAnim(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  if (ModelSetInst* m = OwnModelSet(a)) m->PlayRenderAnim(a.Int(0), a.Int(1), a.Int(2));
  return 0;
}

// 25 SetRenderAnimParams(int anim, bool, bool)
int32_t SetRenderAnimParams(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  if (ModelSetInst* m = OwnModelSet(a)) m->SetRenderAnimParams(a.Int(0), a.Bool(1), a.Bool(2));
  return 0;
}

// 26 SetRenderAnimMode(int anim, bool)
int32_t SetRenderAnimMode(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  if (ModelSetInst* m = OwnModelSet(a)) m->SetRenderAnimMode(a.Int(0), a.Bool(1));
  return 0;
}

// 27 SetModelPartsFlag(bool)
int32_t SetModelPartsFlag(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  if (ModelSetInst* m = OwnModelSet(a)) m->SetPartsOption(a.Bool(0));
  return 0;
}

// 28 RenderObjectCommand(int, ...): the first argument and all the words.
int32_t RenderObjectCommand(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  if (RenderObject* r = GetRenderObject(a.Self())) r->Command(a.Int(0), a.Count(), a.Words());
  return 0;
}

// 29 RenderObjectCommand2(int, float, int)
int32_t RenderObjectCommand2(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  if (RenderObject* r = GetRenderObject(a.Self())) r->SetCommand2(a.Int(0), a.Int(2), a.Float(1));
  return 0;
}

// The terrain models the by-name and group natives act on: those of the own
// creature's region, or of all loaded cells when it has none. f is called
// on each model in list order.
template <class F>
void ForTerrainByName(const Args& a, const Symbol& name, F f) {
  if (a.Self() == nullptr || name.IsEmpty()) return;
  TerrainList models(kMemStlList);
  CollectTerrainByName(name, models, a.Self()->GetRegion());
  for (TerrainModel* m : models) f(m);
}

template <class F>
void ForTerrainByGroup(const Args& a, int32_t group, F f) {
  if (a.Self() == nullptr) return;
  TerrainList models(kMemStlList);
  CollectTerrainByGroup(group, models, a.Self()->GetRegion());
  for (TerrainModel* m : models) f(m);
}

// The terrain operations shared by the by-name (first slot a name) and
// group (first slot a group number) forms.
template <class Each>
void ForTerrain(const Args& a, bool byName, Each each) {
  auto onRender = [&](TerrainModel* m) {
    if (RenderObject* r = m->GetRenderObject()) each(r);
  };
  if (byName) {
    ForTerrainByName(a, a.Name(0), onRender);
  } else {
    ForTerrainByGroup(a, a.Int(0), onRender);
  }
}

template <bool kByName>
int32_t SetTerrainTextureUV(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  ForTerrain(a, kByName, [&](RenderObject* r) { r->SetTextureUV(a.Int(1), a.Int(4), a.Float(2), a.Float(3)); });
  return 0;
}

template <bool kByName>
int32_t SetTerrainModulate(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  const float* color = a.Value<float>(2);
  if (color == nullptr) return 0;
  ForTerrain(a, kByName,
             [&](RenderObject* r) { r->SetModulate(a.Int(1), a.Int(3), color[0], color[1], color[2], color[3]); });
  return 0;
}

template <bool kByName>
int32_t SetTerrainTexture(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  ForTerrain(a, kByName, [&](RenderObject* r) { r->SetTexture(a.Int(1), a.Int(2), a.Int(3)); });
  return 0;
}

// 33 SetTerrainColorWrite(name, int, bool, bool)
int32_t SetTerrainColorWrite(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  ForTerrain(a, true, [&](RenderObject* r) { r->SetColorWrite(a.Int(1), a.Bool(2), a.Bool(3)); });
  return 0;
}

// 34 SetTerrainDepthWrite(name, int, bool)
int32_t SetTerrainDepthWrite(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  ForTerrain(a, true, [&](RenderObject* r) { r->SetDepthWrite(a.Int(1), a.Bool(2)); });
  return 0;
}

// 35 SetTerrainReverseBFC(name, bool)
int32_t SetTerrainReverseBFC(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  ForTerrain(a, true, [&](RenderObject* r) { r->SetReverseBackFaceCulling(a.Bool(1)); });
  return 0;
}

// 36 SetTerrainBendBaseIndex(name, int)
int32_t SetTerrainBendBaseIndex(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  ForTerrain(a, true, [&](RenderObject* r) { r->SetBendBaseIndex(a.Int(1)); });
  return 0;
}

// 37 SetTerrainSortOffset(name, int, float, int)
int32_t SetTerrainSortOffset(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  ForTerrain(a, true, [&](RenderObject* r) { r->SetSortOffset(a.Int(1), a.Int(3), a.Float(2)); });
  return 0;
}

// 55 SetAllRenderAnims(creature, bool, bool, bool)
int32_t SetAllRenderAnims(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  ModelSetInst* m = a.Self() ? GetModelSetInst(a.CreatureAt(0)) : nullptr;
  if (m == nullptr) return 0;
  m->SetRenderAnimParams(ModelSetInst::kAllAnims, a.Bool(1), a.Bool(2));
  m->SetRenderAnimMode(ModelSetInst::kAllAnims, !a.Bool(3));
  return 0;
}

// Render channels: the creature forms (57, 59, 61, 63) act on the render
// object of the creature in slot 0, the by-name forms (58, 60, 62, 64) on
// the render objects of the terrain models named in slot 0. Each operation
// takes the channel in slot 1 and its value in slot 2.
using ChannelOp = void (*)(RenderObject* r, const Args& a);

template <ChannelOp kOp>
int32_t OnCreatureChannel(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  Creature* c = a.Self() ? a.CreatureAt(0) : nullptr;
  RenderObject* r = GetRenderObject(c);
  if (r == nullptr) return 0;
  kOp(r, a);
  return 0;
}

template <ChannelOp kOp>
int32_t OnTerrainChannel(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  ForTerrainByName(a, a.Name(0), [&](TerrainModel* m) {
    if (RenderObject* r = m->GetRenderObject()) kOp(r, a);
  });
  return 0;
}

void StartChannel(RenderObject* r, const Args& a) {
  AnimatedRenderInstances& list = GetAnimatedRenderInstances();
  if (list.RegisterChannel(r, a.Int(1))) list.SetCount(r, a.Int(1), a.Int(2));
}

// 57 StartRenderChannel(creature, int channel, int count): also marks the
// creature.
int32_t StartRenderChannel(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  Creature* c = a.Self() ? a.CreatureAt(0) : nullptr;
  RenderObject* r = GetRenderObject(c);
  if (r == nullptr) return 0;
  StartChannel(r, a);
  c->SetFlagWordBits(Creature::kFlagRenderChannel);
  return 0;
}

// 58 StartRenderChannelByName(name, int channel, int count): also marks
// each model changed.
int32_t StartRenderChannelByName(ScriptObject* o, int32_t n, int32_t* w, void*) {
  Args a(o, n, w);
  ForTerrainByName(a, a.Name(0), [&](TerrainModel* m) {
    if (RenderObject* r = m->GetRenderObject()) StartChannel(r, a);
    m->MarkChanged();
  });
  return 0;
}

void StopChannel(RenderObject* r, const Args& a) { GetAnimatedRenderInstances().Stop(r, a.Int(1)); }

void SetChannelValue(RenderObject* r, const Args& a) {
  AnimatedRenderInstances& list = GetAnimatedRenderInstances();
  if (list.RegisterChannel(r, a.Int(1))) list.SetValue(r, a.Int(1), a.Float(2));
}

void SetChannelCurve(RenderObject* r, const Args& a) {
  AnimatedRenderInstances& list = GetAnimatedRenderInstances();
  if (list.RegisterChannel(r, a.Int(1))) list.SetCurve(r, a.Int(1), a.Int(2));
}

}  // namespace

void BindRenderNatives(NativeType* type) {
  type->BindFunction(kNativeSetModelOverride, &SetModelOverride);
  type->BindFunction(kNativePlayRenderAnimNow, &PlayRenderAnimNow);
  type->BindFunction(kNativeScheduleRenderAnim, &ScheduleRenderAnim);
  type->BindFunction(kNativePlayRenderAnimBlend, &PlayRenderAnimBlend);
  type->BindFunction(kNativeSetRenderAnimTime, &SetRenderAnimTime);
  type->BindFunction(kNativePlayRenderAnim, &PlayRenderAnim);
  type->BindFunction(kNativeSetRenderAnimParams, &SetRenderAnimParams);
  type->BindFunction(kNativeSetRenderAnimMode, &SetRenderAnimMode);
  type->BindFunction(kNativeSetModelPartsFlag, &SetModelPartsFlag);
  type->BindFunction(kNativeRenderObjectCommand, &RenderObjectCommand);
  type->BindFunction(kNativeRenderObjectCommand2, &RenderObjectCommand2);
  type->BindFunction(kNativeSetTerrainTextureUV, &SetTerrainTextureUV<true>);
  type->BindFunction(kNativeSetTerrainModulate, &SetTerrainModulate<true>);
  type->BindFunction(kNativeSetTerrainTexture, &SetTerrainTexture<true>);
  type->BindFunction(kNativeSetTerrainColorWrite, &SetTerrainColorWrite);
  type->BindFunction(kNativeSetTerrainDepthWrite, &SetTerrainDepthWrite);
  type->BindFunction(kNativeSetTerrainReverseBFC, &SetTerrainReverseBFC);
  type->BindFunction(kNativeSetTerrainBendBaseIndex, &SetTerrainBendBaseIndex);
  type->BindFunction(kNativeSetTerrainSortOffset, &SetTerrainSortOffset);
  type->BindFunction(kNativeSetTerrainGroupTextureUV, &SetTerrainTextureUV<false>);
  type->BindFunction(kNativeSetTerrainGroupModulate, &SetTerrainModulate<false>);
  type->BindFunction(kNativeSetTerrainGroupTexture, &SetTerrainTexture<false>);
  type->BindFunction(kNativeSetAllRenderAnims, &SetAllRenderAnims);
  type->BindFunction(kNativeStartRenderChannel, &StartRenderChannel);
  type->BindFunction(kNativeStartRenderChannelByName, &StartRenderChannelByName);
  type->BindFunction(kNativeStopRenderChannel, &OnCreatureChannel<&StopChannel>);
  type->BindFunction(kNativeStopRenderChannelByName, &OnTerrainChannel<&StopChannel>);
  type->BindFunction(kNativeSetRenderChannelValue, &OnCreatureChannel<&SetChannelValue>);
  type->BindFunction(kNativeSetRenderChannelValueByName, &OnTerrainChannel<&SetChannelValue>);
  type->BindFunction(kNativeSetRenderChannelCurve, &OnCreatureChannel<&SetChannelCurve>);
  type->BindFunction(kNativeSetRenderChannelCurveByName, &OnTerrainChannel<&SetChannelCurve>);
}

}  // namespace vrk::creature_natives
