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
#include <utility>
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

// A track of kind 0 to 3, or of another kind, which is written bare (its
// kind alone) and which the reader skips.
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
  // The stored cinematic; false (with Error set) for what the reader would
  // refuse: a command line the compiler cannot write (an unknown kind, a
  // slot outside 0 to 3, a node outside -1 to 65535), a name longer than
  // 1023 bytes, times out of order or more than 65535 records. base: the
  // stream position the cinematic will start at (values align from the
  // stream's start).
  bool Compile(const CinematicSource& source, std::vector<uint8_t>& out, uint32_t base = 0);
  // The same at the writer's position.
  bool Write(ResourceWriter& writer, const CinematicSource& source);
  // One stored command list at the writer's position.
  bool WriteCommandList(ResourceWriter& writer, const std::vector<std::string>& commands);
  // One command: its type name and fields.
  bool WriteCommand(ResourceWriter& writer, const std::string& line);

  const std::string& Error() const { return error_; }
  // The names the file symbols of the commands index, in index order.
  const std::vector<std::string>& Symbols() const { return symbols_; }
  // Starts the list with the names of a file the cinematic goes into; new
  // names are appended after them.
  void SetSymbols(std::vector<std::string> symbols) { symbols_ = std::move(symbols); }

  // Whether the compiler knows the kind (and so the reader builds it).
  static bool IsKnownKind(const std::string& name);
  // Every kind the compiler writes, in no particular order.
  static std::vector<std::string> KnownKinds();

 private:
  bool Fail(const std::string& message);
  // Records the reader takes: at most 65535, in time order.
  template <class Record>
  bool CheckRecords(const std::vector<Record>& records, const char* what);
  bool WriteEvents(ResourceWriter& writer, const std::vector<CinematicEventSource>& events);
  bool WritePathKeys(ResourceWriter& writer, const std::vector<CinematicPathKeySource>& keys);
  bool WriteScalarKeys(ResourceWriter& writer, const std::vector<CinematicScalarKeySource>& keys);
  bool WriteName(ResourceWriter& writer, const std::string& name);
  bool WriteActor(ResourceWriter& writer, const CinematicTrackSource& track);
  uint16_t SymbolIndex(const std::string& name);

  std::string error_;
  std::vector<std::string> symbols_;
};

}  // namespace tools
