// The cinematic compiler: turns a cinematic described in builder form, with
// each command written as one line of text ("fade screen 1 0 0 0 1 0 hero"),
// into the stored form the cinematic reader reads (cinematics/Cinematic.h):
// flags, duration, tracks of events and keys, each list of commands stored
// as a count and, per command, its type name and fields.
//
// A command line is the type name and then one token per field, in stored
// order; a token in double quotes may be empty or hold blanks. Field kinds:
// names and strings (text), file symbols (text, written as its index in the
// compiler's symbol list), i32, f32, bools (0, 1, true, false) and colours
// (four f32 tokens).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ResourceWriter.h"

namespace tools {

struct CinematicEventSource {
  float time = 0.0f;
  std::vector<std::string> commands;
};

struct CinematicPathKeySource {
  float position[3] = {};
  float handle[3] = {};
  float time = 0.0f;
  std::vector<std::string> commands;
};

struct CinematicScalarKeySource {
  float value = 0.0f;
  float slope = 0.0f;
  float time = 0.0f;
};

struct CinematicTrackSource {
  static constexpr uint16_t kDirector = 0;
  static constexpr uint16_t kFov = 1;
  static constexpr uint16_t kCommand = 2;
  static constexpr uint16_t kActor = 3;

  uint16_t kind = kCommand;
  std::vector<CinematicEventSource> events;     // director, command, actor
  std::vector<CinematicScalarKeySource> keys;   // field of view; an actor's roll keys
  // Actors only.
  std::string name;
  std::vector<CinematicPathKeySource> path;
  std::vector<CinematicPathKeySource> scale;
  std::string target;
  float extra[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  std::string creatureClass;
  std::string doubleName;
  uint8_t doubleFlag = 0;
  uint8_t startAtDouble = 0;
  float value = 0.0f;
};

struct CinematicSource {
  uint8_t looping = 0;
  uint8_t skippable = 1;
  uint8_t presentationStyle = 0;
  float duration = 0.0f;
  std::vector<CinematicTrackSource> tracks;
};

class CinematicCompiler {
 public:
  // The stored cinematic; false (with Error set) for a command line the
  // compiler cannot write. base: the stream position the cinematic will
  // start at (values align from the stream's start).
  bool Compile(const CinematicSource& source, std::vector<uint8_t>& out, uint32_t base = 0);
  // One stored command list at the writer's position.
  bool WriteCommandList(ResourceWriter& writer, const std::vector<std::string>& commands);
  // One command: its type name and fields.
  bool WriteCommand(ResourceWriter& writer, const std::string& line);

  const std::string& Error() const { return error_; }
  // The names the file symbols of the commands index, in index order.
  const std::vector<std::string>& Symbols() const { return symbols_; }

  // Whether the compiler knows the kind (and so the reader builds it).
  static bool IsKnownKind(const std::string& name);
  // Every kind the compiler writes, in no particular order.
  static std::vector<std::string> KnownKinds();

 private:
  bool Fail(const std::string& message);
  bool WriteEvents(ResourceWriter& writer, const std::vector<CinematicEventSource>& events);
  bool WritePathKeys(ResourceWriter& writer, const std::vector<CinematicPathKeySource>& keys);
  uint16_t SymbolIndex(const std::string& name);

  std::string error_;
  std::vector<std::string> symbols_;
};

}  // namespace tools
