// Animation classes: the state machine of one kind of object, stored as
// "animatio" resources. Named states with transitions and actions,
// sequences of clips, clips that play a stretch of a reel, blends, timed
// events with typed arguments and custom data. After reading, every stored
// reference becomes a pointer, so the state machine walks plain pointers.
//
// Body (values aligned to their size; "sym" a u16 index into the chunk's
// symbols; a list is an i32 count and that many elements):
//    0 two i32 guard words, both 0
//    1 i16 initial state
//    2 states {transitions {i32 argument, i32 condition, actions}, hold
//      {i32 argument, i32 condition, i32 target state}, i32 blend, i32
//      custom data, sym name}
//      action {i32 type, i32 target, i32 blend, i32 argument; types 1-4 an
//      i32 extra, type 5 an i32 function record, types 6-7 an i32 kind-0
//      function number}
//    3 condition records {i32 argument, i32 condition number}
//    4 sequences {i32 step, i32 event list, sym name}
//    5 sequence steps {i32 clip index, i32 blend}, runs ended by a step
//      with a negative clip index
//    6 clips {f32 in, f32 out, f32 speed, i32 reel, i32 event list, i32
//      vector triple, i32 blend, i32 parameter record, i32 noise set, sym}
//    7 combined reels {i32 flag; when 0 two reel references}
//    8 reel references {u16 reel name sym, u16 cell-group name sym}
//    9 parameter records {u8 bit A, u8 bit B, u8 byte, u16 size; i32 blob
//      offset (bit B clear) or sym name (bit B set)}
//   10 data blob: i32 length and the bytes
//   11 named integers {sym, i32}
//   12 noise sets: lists of {u16 node, u16 component, 5 x three f32}
//   13 function records {i32 kind-1 function number, i32 parameter record}
//   14 state names {sym, i32 state index}
//   15 integer pool: list of i32
//   16 string pool: i32 length and the bytes (terminated strings)
//   17 custom data {i32 kind-5 reader number; the reader's own data}
//   18 blends {f32 duration, i32 vector triple, i32 event list, i32 curve}
//   19 vector triples: three x three f32
//   20 event lists: lists of {f32 time, i32 flags, i32 kind-2 function, i32
//      argument}
//   21 typed values {i32 type, value}: 1, 4, 5 f32; 2 i32; 9 sym of a sound;
//      10 sym of an effect; others i32 (3 a string-pool offset, 6 a blend,
//      8 a condition record, 11 a parameter record, 12 and up an integer-pool
//      element)
//   22 u16 last word
// Tagged references (every "reference" above): 0 none, else 2n + 1 naming
// element n (a byte offset for the blob and the string pool). A clip's reel
// above 0x7FFF names combined reel n - 0x4000. Index references (a step's
// clip, a hold's target, action targets, state-name indexes) are plain
// indexes; out of range means none.
#pragma once
#include <cstdint>

#include "anim/AnimFunctionRegistry.h"
#include "anim/AnimReel.h"
#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "platform/ResourceType.h"

namespace vrk {

class AnimClassData;
struct AnimBlend;

// Custom data of a class: made by a kind-5 reader, resolved with the class
// and deleted with it.
class AnimCustomData {
 public:
  virtual ~AnimCustomData() = default;
  virtual void Resolve(AnimClassData& data) = 0;
};

struct AnimTypedValue {
  int32_t type = 0;
  int32_t raw = 0;               // the stored word (f32 bits for 1, 4, 5)
  const void* pointer = nullptr;  // 3, 6, 8, 11, 12+: the resolved element
  RefPtr<RefObject> asset;        // 9, 10: the sound or effect, or null
  Symbol name;                    // 9, 10: the name it was looked up by

  float AsFloat() const;
};

struct AnimEvent {
  float time = 0.0f;
  int32_t flags = 0;
  AnimEventFunction function = nullptr;
  int32_t argumentRef = 0;
  const AnimTypedValue* argument = nullptr;
};
using AnimEventList = Array<AnimEvent>;

struct AnimVectorTriple {
  Vector3 v[3];
};

struct AnimBlend {
  float duration = 0.0f;
  int32_t tripleRef = 0;
  int32_t eventsRef = 0;
  int32_t curveNumber = 0;
  const AnimVectorTriple* triple = nullptr;
  const AnimEventList* events = nullptr;
  const ReelChannel* curve = nullptr;  // null: a straight blend
};

struct AnimParamRecord {
  uint8_t bitA = 0;
  uint8_t bitB = 0;
  uint8_t byte = 0;
  uint16_t size = 0;
  int32_t offset = 0;
  Symbol name;
  const uint8_t* data = nullptr;  // into the blob (bit B clear, size non-zero)
};

struct AnimNoiseRecord {
  uint16_t node = 0;
  uint16_t component = 0;
  Vector3 amplitude, offset, minimum, maximum, frequency;
};
using AnimNoiseSet = Array<AnimNoiseRecord>;

struct AnimFunctionRecord {
  AnimRecordFunction function = nullptr;
  int32_t paramRef = 0;
  const AnimParamRecord* param = nullptr;
};

struct AnimClip {
  float in = 0.0f;
  float out = 0.0f;
  float speed = 1.0f;
  int32_t reelRef = 0;
  int32_t eventsRef = 0;
  int32_t tripleRef = 0;
  int32_t blendRef = 0;
  int32_t paramRef = 0;
  int32_t noiseRef = 0;
  Symbol name;
  AnimReel* reel = nullptr;  // held by the class's reel lists
  const AnimEventList* events = nullptr;
  const AnimVectorTriple* triple = nullptr;
  const AnimBlend* blend = nullptr;
  const AnimParamRecord* param = nullptr;
  const AnimNoiseSet* noise = nullptr;
};

struct AnimStep {
  int32_t clipIndex = -1;
  int32_t blendRef = 0;
  const AnimClip* clip = nullptr;  // null on a run's terminating step
  const AnimBlend* blend = nullptr;
};

struct AnimSequence {
  int32_t stepRef = 0;
  int32_t eventsRef = 0;
  Symbol name;
  const AnimStep* steps = nullptr;  // the first step of its run
  const AnimStep* stepsEnd = nullptr;  // past the class's last step (null: unbounded)
  const AnimEventList* events = nullptr;
};

struct AnimState;

struct AnimAction {
  int32_t type = 0;
  int32_t target = 0;
  int32_t blendRef = 0;
  int32_t argumentRef = 0;
  int32_t extra = 0;
  const AnimState* state = nullptr;            // types 2, 3
  const AnimSequence* sequence = nullptr;      // types 1, 4
  const AnimFunctionRecord* record = nullptr;  // type 5
  AnimActionFunction function = nullptr;       // types 6, 7
  const AnimBlend* blend = nullptr;
  const AnimTypedValue* argument = nullptr;
};

struct AnimTransition {
  int32_t argumentRef = 0;
  AnimCondition condition = nullptr;
  const AnimTypedValue* argument = nullptr;
  Array<AnimAction> actions{kMemAnimation};
};

struct AnimHold {
  int32_t argumentRef = 0;
  int32_t conditionNumber = 0;
  int32_t targetIndex = -1;
  AnimCondition condition = nullptr;
  const AnimTypedValue* argument = nullptr;
  const AnimState* target = nullptr;
};

struct AnimState {
  Array<AnimTransition> transitions{kMemAnimation};
  AnimHold hold;
  int32_t blendRef = 0;
  int32_t customRef = 0;
  Symbol name;
  const AnimBlend* blend = nullptr;
  AnimCustomData* custom = nullptr;
  // Seconds, for classes put together in code (AddAnimation); classes read
  // from data time their animations by their clips and keep 0 here.
  float length = 0.0f;
};

class AnimClassData {
 public:
  static constexpr MemCategory kCategory = kMemAnimation;

  AnimClassData() = default;
  ~AnimClassData();
  AnimClassData(const AnimClassData&) = delete;
  AnimClassData& operator=(const AnimClassData&) = delete;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Reads rows 1 to 22 (the guard is the caller's); false with a report
  // when the data does not fit the chunk or names a reader that is missing.
  bool Read(ResourceInput& input);
  // Turns the stored references into pointers.
  void Resolve();

  int16_t initialState = 0;
  uint16_t lastWord = 0;
  Array<AnimState> states{kMemAnimation};
  Array<AnimConditionRecord> conditions{kMemAnimation};
  Array<int32_t> conditionArgumentRefs{kMemAnimation};
  Array<AnimSequence> sequences{kMemAnimation};
  Array<AnimStep> steps{kMemAnimation};
  Array<AnimClip> clips{kMemAnimation};
  Array<RefPtr<AnimReel>> reels{kMemAnimation};
  Array<AnimParamRecord> params{kMemAnimation};
  Array<uint8_t> blob{kMemAnimation};
  Array<std::pair<Symbol, int32_t>> namedIntegers{kMemAnimation};
  Array<AnimNoiseSet> noiseSets{kMemAnimation};
  Array<AnimFunctionRecord> functionRecords{kMemAnimation};
  Map<Symbol, int32_t, SymbolIndexLess> stateNames{kMemAnimation};
  Array<int32_t> integers{kMemAnimation};
  Array<char> strings{kMemAnimation};  // always ends with a terminator
  Array<RefPtr<AnimReel>> combinedReels{kMemAnimation};
  Array<AnimCustomData*> customData{kMemAnimation};
  Array<AnimBlend> blends{kMemAnimation};
  Array<AnimVectorTriple> triples{kMemAnimation};
  Array<AnimEventList> eventLists{kMemAnimation};
  Array<AnimTypedValue> values{kMemAnimation};

 private:
  bool ReadStates(ResourceInput& input);
  bool ReadClips(ResourceInput& input);
  bool ReadCustomData(ResourceInput& input);
  bool ReadEventLists(ResourceInput& input);
  bool ReadValues(ResourceInput& input);
};

class AnimClass : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemAnimation;
  // FindAnimation's answer for a name the class does not have.
  static constexpr int32_t kNotFound = -2;

  // A class without states (AddAnimation fills it).
  AnimClass();
  // Takes the data (resolved).
  explicit AnimClass(AnimClassData* data);
  // Deletes the data and leaves the manager's map.
  ~AnimClass() override;

  // Reads the guard and the data; null for a guard that is not 0 or data
  // that does not fit (reported).
  static AnimClass* Read(ResourceInput& input);

  // The state index of a name, or kNotFound; "default" without a state of
  // that name is state 0 when the first reel belongs to a cell group.
  int32_t FindAnimation(const Symbol& name) const;

  // Adds a named state of that length and gives its index (an existing
  // name keeps its index and takes the new length).
  int32_t AddAnimation(const Symbol& name, float length);
  int32_t GetAnimationCount() const { return data_ ? data_->states.GetCount() : 0; }
  // The length of state index (0 outside the class), and its name. A state
  // read from data lasts as long as the clips of the sequence it plays.
  float GetLength(int32_t index) const;
  // Calls the events of state index whose place in its play time lies in
  // (t0, t1]: its sequence's events and its clips' events, each clip's at
  // its place in the sequence. Classes put together in code have none.
  void FireEvents(int32_t index, float t0, float t1, void* context) const;
  Symbol GetName(int32_t index) const;

  const AnimClassData& GetData() const { return *data_; }

 private:
  AnimClassData* data_;
};

struct AnimPrivateState;

// One requested animation: its state, the owner's weak handle, the class
// and, for single-reel animations, the reel and a private state. Counted,
// so that it can be handed from one object to another (message 0x3001C
// answers with one).
class AnimationRef : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemAnimation;
  static constexpr uint32_t kPrivateState = 1;

  // State index of the class (an index outside it names no state and is
  // kept as given).
  AnimationRef(AnimClass* animClass, int32_t index);
  // With a private state the reference owns it (flag kPrivateState).
  AnimationRef(const AnimState* state, RefObject* owner, AnimClass* animClass, AnimReel* reel,
               AnimPrivateState* privateState);
  ~AnimationRef() override;

  const AnimState* GetState() const { return state_; }
  AnimClass* GetClass() const { return class_.Get(); }
  // The state's index in its class (-1 for a private state).
  int32_t GetIndex() const { return index_; }
  AnimReel* GetReel() const { return reel_.Get(); }
  RefObject* GetOwner() const { return owner_.Get<RefObject>(); }
  uint32_t GetFlags() const { return flags_; }

 private:
  const AnimState* state_;
  WeakRef owner_;
  RefPtr<AnimClass> class_;
  RefPtr<AnimReel> reel_;
  AnimPrivateState* private_;
  uint32_t flags_;
  int32_t index_;
};

// The "animatio" resource type, owned by the animation manager.
class AnimClassResource : public ::ResourceType {
 public:
  static constexpr MemCategory kCategory = kMemVrkSys;

  AnimClassResource();
  ~AnimClassResource() override = default;
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // The manager's class of that name, or one read from the body and
  // entered under the name (even when none results).
  RefObject* Read(ResourceInput& input, const Symbol& name) override;
  RefObject* Find(const Symbol& name) override;
};

// Named assets of typed values: the sound and effect systems install how a
// name becomes a counted object (none installed, or not found: null).
using AnimAssetFinder = RefObject* (*)(const Symbol& name);
void SetAnimSoundFinder(AnimAssetFinder finder);
void SetAnimEffectFinder(AnimAssetFinder finder);

// The seven easing curves of blends, built at start-up (curve 1 to 7), or
// null for any other number.
void BuildBlendCurves();
void FreeBlendCurves();
const ReelChannel* GetBlendCurve(int32_t number);

}  // namespace vrk
