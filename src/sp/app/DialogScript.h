// Dialog scripts: named, reference-counted lists of steps that campaign's
// creature scripting plays for conversations. They arrive as "dlgscrpt"
// chunks; the type keeps each by name from its first read until its last
// reference is dropped.
#pragma once
#include <cstddef>
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "platform/ResourceType.h"

namespace sp {

inline constexpr vrk::MemCategory kDialogCategory = vrk::kMemConversation;

// One step of a dialog script: a kind number and what that kind carries.
class DialogScriptStep {
 public:
  explicit DialogScriptStep(int32_t kind) : kind_(kind) {}
  virtual ~DialogScriptStep() = default;
  int32_t GetKind() const { return kind_; }

  // Steps live in EE memory so that the script's 4-byte slots can hold them.
  static void* operator new(size_t size, const vrk::MemCategory& category) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const vrk::MemCategory&) noexcept { operator delete(p); }

 private:
  int32_t kind_;
};

// Kind 8: a sound, by name from the sound manager; none for the empty name.
class DialogSoundStep : public DialogScriptStep {
 public:
  static constexpr int32_t kKind = 8;
  explicit DialogSoundStep(const vrk::Symbol& name);
  vrk::RefObject* GetSound() const { return sound_.Get(); }

 private:
  vrk::RefPtr<vrk::RefObject> sound_;
};

// Kind 9: a pause of that many seconds.
class DialogPauseStep : public DialogScriptStep {
 public:
  static constexpr int32_t kKind = 9;
  explicit DialogPauseStep(float seconds) : DialogScriptStep(kKind), seconds_(seconds) {}
  float GetSeconds() const { return seconds_; }

 private:
  float seconds_;
};

class DialogScript : public vrk::RefObject {
 public:
  explicit DialogScript(const vrk::Symbol& name) : name(name) {}
  // Deletes every step.
  ~DialogScript() override;
  // The last reference's release: leaves the type's map, then dies.
  void Delete() override;

  // Takes ownership of the step.
  void AddStep(DialogScriptStep* step) { steps.Add(step); }
  int GetStepCount() const { return steps.GetCount(); }
  DialogScriptStep* GetStep(int i) const { return steps[i].get(); }

  vrk::Array<console::Ptr32<DialogScriptStep>> steps{kDialogCategory};
  vrk::Symbol name;
  uint8_t flagA = 1;
  uint8_t flagB = 1;
};

class DialogScriptType : public ::ResourceType {
 public:
  static void Create();
  static void Destroy();
  static DialogScriptType* Get() { return s_instance; }
  // The loaded script of that name, loading it through the resource system;
  // null when none is loaded.
  static DialogScript* Lookup(const vrk::Symbol& name);

  DialogScriptType() : ::ResourceType("dlgscrpt") {}
  // Deletes the scripts nobody holds; those still held only leave the map.
  ~DialogScriptType() override;

  // The script already filed under the name, else a new one read from the
  // input; null (nothing filed) when its body is refused.
  vrk::RefObject* Read(vrk::ResourceInput& input, const vrk::Symbol& name) override;
  vrk::RefObject* Find(const vrk::Symbol& name) override;
  // Takes script out of the map when the map holds this very object.
  void Remove(DialogScript* script);
  int GetCount() const { return static_cast<int>(scripts_.size()); }

 private:
  static DialogScriptType* s_instance;
  vrk::Map<vrk::Symbol, DialogScript*, vrk::SymbolIndexLess> scripts_{kDialogCategory};
};

// What script code holds: one counted reference to a dialog script.
class DialogScriptRef {
 public:
  DialogScriptRef() = default;
  // The script of that name (looked up; empty when absent or none).
  explicit DialogScriptRef(const char* text);
  explicit DialogScriptRef(const vrk::Symbol& name);
  // The script named by a symbol index of the input.
  explicit DialogScriptRef(vrk::ResourceInput& input) : DialogScriptRef(input.ReadSymbolRaw()) {}
  DialogScriptRef(const DialogScriptRef&) = default;
  // Takes the new reference before dropping the old one; self-assignment
  // changes nothing.
  DialogScriptRef& operator=(const DialogScriptRef&) = default;
  ~DialogScriptRef() = default;

  DialogScript* Get() const { return script_.Get(); }

 private:
  vrk::RefPtr<DialogScript> script_;
};

// Lets the "dialogscript" script values hold dialog script references.
void InstallDialogScriptValues();
void RemoveDialogScriptValues();

}  // namespace sp
