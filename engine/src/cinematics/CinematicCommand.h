// Cinematic commands: the small objects that cinematic tracks run at the
// times of their keys and events. One class per command kind, created from
// its stored type name by CreateCinematicCommand. Commands keep no state of
// their own between runs: what a run changes lives in the tracks, the
// cinematic, the player, the host or the world.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"

namespace vrk {

class Cinematic;
class CinematicHost;
class CinematicTrack;
class ResourceInput;

// The assets a cinematic pins for its lifetime: counted references.
using ResourceRefArray = Array<RefPtr<RefObject>>;

// What a command receives when its list runs. Read-only for commands except
// through the two pointers into the player.
struct CinematicCommandArgs {
  static constexpr int32_t kModeReevaluate = 0;  // the player rewound and replays from the start
  static constexpr int32_t kModeSeek = 1;        // the timeline jumped over the event
  static constexpr int32_t kModePlay = 2;        // the timeline reached the event while playing

  int32_t mode = kModePlay;
  float time = 0.0f;  // of the key or event that holds the list
  Cinematic* cinematic = nullptr;
  CinematicHost* host = nullptr;
  uint8_t active = 0;  // a blocking cinematic is playing or about to begin
  Symbol* selectedCamera = nullptr;
  uint8_t* endRequest = nullptr;
};

class CinematicCommand : public CategoryAllocated<CinematicCommand> {
 public:
  static constexpr MemCategory kCategory = kMemCinematic;

  virtual ~CinematicCommand() = default;
  // Pins the assets the command needs (appending counted references).
  virtual void Prepare(CinematicTrack& track, ResourceRefArray& resources);
  // A new command of the same kind with the same values.
  virtual CinematicCommand* Clone() const = 0;
  // Reads the kind's stored data; false when the data ends first or holds a
  // value the kind cannot take (the caller reports it).
  virtual bool Read(ResourceInput& input) = 0;
  virtual void Execute(CinematicTrack& track, const CinematicCommandArgs& args) = 0;
  // The camera a "cameraselect" selects; the empty symbol for other kinds.
  virtual const Symbol& GetCameraName() const;

  const Symbol& GetTypeName() const { return typeName_; }

 protected:
  explicit CinematicCommand(const char* typeName) : typeName_(typeName, false) {}
  CinematicCommand(const CinematicCommand&) = default;
  CinematicCommand& operator=(const CinematicCommand&) = delete;

 private:
  Symbol typeName_;
};

// The Clone every kind shares: a copy of the concrete object.
template <class Derived, class Base = CinematicCommand>
class CinematicCommandKind : public Base {
 public:
  CinematicCommand* Clone() const override { return new Derived(static_cast<const Derived&>(*this)); }

 protected:
  using Base::Base;
};

// Kinds that store one name.
class CinematicNamedCommand : public CinematicCommand {
 public:
  bool Read(ResourceInput& input) override;
  const Symbol& GetName() const { return name_; }

 protected:
  using CinematicCommand::CinematicCommand;
  Symbol name_;
};

// Kinds that store one flag byte (any nonzero byte is true).
class CinematicFlagCommand : public CinematicCommand {
 public:
  bool Read(ResourceInput& input) override;
  bool GetFlag() const { return flag_ != 0; }

 protected:
  using CinematicCommand::CinematicCommand;
  uint8_t flag_ = 0;
};

// The number of sound, effect and full-screen effect slots of a track.
inline constexpr int32_t kCinematicSlots = 4;

// Kinds that play a sound into a slot; Prepare pins the sound. A slot
// outside the four is bad data.
class CinematicSoundCommand : public CinematicCommand {
 public:
  void Prepare(CinematicTrack& track, ResourceRefArray& resources) override;
  bool Read(ResourceInput& input) override;

 protected:
  using CinematicCommand::CinematicCommand;
  Symbol sound_;
  int32_t slot_ = 0;
  float volume_ = 1.0f;
};

// Kinds that play an animation on the actor's creature, now or, when told
// to wait, after the actor's running cinematic animation.
class CinematicAnimCommand : public CinematicCommand {
 public:
  static constexpr int32_t kSourceReel = 1;     // the reel named by the source ('.' read as '/')
  static constexpr int32_t kSourceFactory = 2;  // the animation set of the factory named by the source

  void Prepare(CinematicTrack& track, ResourceRefArray& resources) override;
  bool Read(ResourceInput& input) override;
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) override;

 protected:
  CinematicAnimCommand(const char* typeName, bool looping) : CinematicCommand(typeName), looping_(looping) {}

 private:
  bool looping_;
  Symbol animation_;
  Symbol source_;
  int32_t sourceKind_ = 0;
  uint8_t wait_ = 0;
  uint8_t move_ = 0;
};

// A new command of the kind with that type name (names are case-sensitive),
// with the kind's defaults; null when no kind has the name.
CinematicCommand* CreateCinematicCommand(const Symbol& typeName);

// Checked reads of stored cinematic data. Each aligns as the reader does
// (counted from the start of the stream) and answers false, reading nothing
// past the current limit, when the value is not all there.
namespace cinread {
bool U8(ResourceInput& input, uint8_t& out);
bool U16(ResourceInput& input, uint16_t& out);
bool U32(ResourceInput& input, uint32_t& out);
bool I32(ResourceInput& input, int32_t& out);
bool F32(ResourceInput& input, float& out);
bool Colour(ResourceInput& input, Vector4& out);
bool Vec3(ResourceInput& input, Vector3& out);
// A NUL-terminated string; false when the terminator is missing or the text
// is longer than a symbol may be.
bool Text(ResourceInput& input, String& out);
// Text interned as a symbol (an empty string gives the empty symbol).
bool Name(ResourceInput& input, Symbol& out);
// A 16-bit index into the input's symbol table; false for an index outside it.
bool FileSymbol(ResourceInput& input, Symbol& out);
// Whether the input holds at least count records of at least minSize bytes.
bool Fits(ResourceInput& input, uint32_t count, uint32_t minSize);
}  // namespace cinread

}  // namespace vrk
