// Writer of "animatio" chunk bodies (animation classes). The rows follow
// the reader's order: the two guard words, the initial state, states,
// condition records, sequences, steps, clips, combined reels, reel
// references, parameter records, the data blob, named integers, noise
// sets, function records, state names, the integer pool, the string pool,
// custom data, blends, vector triples, event lists, typed values and the
// last word. Names join the chunk's locals; an empty name is written as a
// symbol index outside the list (no symbol).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/ChunkFileWriter.h"
#include "tools/ResourceWriter.h"

namespace tools {

// The tagged form of element n: 2n + 1 (0 is none).
inline int32_t TaggedRef(int32_t n) { return 2 * n + 1; }

struct ClassAction {
  int32_t type = 1;
  int32_t target = 0;
  int32_t blend = 0;
  int32_t argument = 0;
  int32_t extra = 0;  // types 1-4 extra, 5 function record, 6-7 function number
};
struct ClassTransition {
  int32_t argument = 0;
  int32_t condition = 0;
  std::vector<ClassAction> actions;
};
struct ClassState {
  std::vector<ClassTransition> transitions;
  int32_t holdArgument = 0;
  int32_t holdCondition = -1;
  int32_t holdTarget = -1;
  int32_t blend = 0;
  int32_t custom = 0;
  std::string name;
};
struct ClassCondition {
  int32_t argument = 0;
  int32_t condition = 0;
};
struct ClassSequence {
  int32_t step = 0;
  int32_t events = 0;
  std::string name;
};
struct ClassStep {
  int32_t clip = -1;
  int32_t blend = 0;
};
struct ClassClip {
  float in = 0.0f, out = 1.0f, speed = 1.0f;
  int32_t reel = 0, events = 0, triple = 0, blend = 0, param = 0, noise = 0;
  std::string name;
};
struct ClassReelRef {
  std::string reel;
  std::string cellGroup;
};
struct ClassCombined {
  int32_t flag = 0;  // non-zero: an empty entry with no references
  ClassReelRef a, b;
};
struct ClassParam {
  uint8_t bitA = 0, bitB = 0, byte = 0;
  uint16_t size = 0;
  int32_t offset = 0;  // bit B clear
  std::string name;    // bit B set
};
struct ClassNoise {
  uint16_t node = 0;
  uint16_t component = 0;
  float vectors[5][3] = {};  // amplitude, offset, minimum, maximum, frequency
};
struct ClassFunctionRecord {
  int32_t number = 0;
  int32_t param = 0;
};
struct ClassCustom {
  int32_t reader = -1;
  std::vector<uint8_t> data;  // written after the reader number
};
struct ClassBlend {
  float duration = 0.0f;
  int32_t triple = 0, events = 0, curve = 0;
};
struct ClassEvent {
  float time = 0.0f;
  int32_t flags = 0, function = 0, argument = 0;
};
struct ClassValue {
  ClassValue() = default;
  ClassValue(int32_t type_, int32_t raw_) : type(type_), raw(raw_) {}
  int32_t type = 2;
  int32_t raw = 0;     // the i32 of every type but 1, 4, 5, 9 and 10
  float f = 0.0f;      // types 1, 4, 5
  std::string name;    // types 9, 10
};

struct AnimClassImage {
  int32_t guard[2] = {0, 0};
  int16_t initialState = 0;
  std::vector<ClassState> states;
  std::vector<ClassCondition> conditions;
  std::vector<ClassSequence> sequences;
  std::vector<ClassStep> steps;
  std::vector<ClassClip> clips;
  std::vector<ClassCombined> combined;
  std::vector<ClassReelRef> reels;
  std::vector<ClassParam> params;
  std::vector<uint8_t> blob;
  std::vector<std::pair<std::string, int32_t>> namedIntegers;
  std::vector<std::vector<ClassNoise>> noiseSets;
  std::vector<ClassFunctionRecord> functionRecords;
  std::vector<std::pair<std::string, int32_t>> stateNames;
  std::vector<int32_t> integers;
  std::string strings;  // the pool's bytes, terminators included
  std::vector<ClassCustom> customs;
  std::vector<ClassBlend> blends;
  std::vector<std::array<float, 9>> triples;
  std::vector<std::vector<ClassEvent>> eventLists;
  std::vector<ClassValue> values;
  uint16_t lastWord = 0;
};

// A class of one state, named state and entered first, that plays seconds
// of the reel named reel from its start, then enters itself again: the
// reel plays over and over.
AnimClassImage LoopingReelClass(const std::string& state, const std::string& reel, float seconds);
// A state of ReelStatesClass: it plays seconds of reel from its start and,
// when text is not empty, sends text as an animation text event at time.
struct ReelState {
  std::string name;
  std::string reel;
  float seconds = 1.0f;
  float time = 0.0f;
  std::string text;
};
// A class of those states, the first entered first; textEvent is the
// number of the event function that sends a text event, fireEvent the one
// a state's text "!fire" stands for (-1: none, the text is sent).
AnimClassImage ReelStatesClass(const std::vector<ReelState>& states, int32_t textEvent, int32_t fireEvent = -1);

void AppendAnimClass(ResourceWriter& out, const AnimClassImage& image, std::vector<std::string>& locals);
// A chunk-file resource "animatio" named name.
ChunkFileResource AnimClassResourceChunk(const std::string& name, const AnimClassImage& image);

}  // namespace tools
