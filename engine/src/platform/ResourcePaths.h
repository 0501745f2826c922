// Resource paths: turns a resource name (such as "soldier") and a file kind
// (a model, a texture, a movie ...) into the path of the file to open. It adds
// the kind's folder and extension, picks the platform- or locale-specific
// copy where one exists and puts the data root in front.
//
// Which copies exist is not probed on the disc: the override file (the full
// root, the locale variants joined with '_', ".dir") lists, for each file
// that has copies, the (variant, platform slot) combinations that exist. It
// is read once, on the first resolve, into a tree of path components.
//
// The same object keeps the locale variants of the run ("default" first) and
// the current one; the chunk-file loader skips chunks of other variants.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"

class ResourcePaths {
 public:
  static constexpr vrk::MemCategory kCategory = vrk::kMemVrkSys;
  static constexpr int kNumKinds = 37;
  // Platform slots: 0 none, 1 "pc", 2 "ps2", 3 "xbox", 4 none.
  static constexpr int kNumSlots = 5;
  static constexpr int kThisPlatform = 2;
  // The most path components the override tree takes in; a file asking for
  // more ends its parse.
  static constexpr int kMaxOverrideNodes = 32768;

  // A root (null or "" for none): without one the device and the full root
  // are "/" and the root directory is empty.
  explicit ResourcePaths(const char* root);
  ResourcePaths(const ResourcePaths&) = delete;
  ResourcePaths& operator=(const ResourcePaths&) = delete;
  ~ResourcePaths();

  // ---- the data root ----
  // "c:/proj" gives device "c:/" and root directory "proj/"; a path without
  // a drive keeps the device ("/" when it was empty).
  void SetRoot(const char* path);
  // The device normalised, "/" when that is empty; the root directory stays.
  void SetDevice(const char* device);
  const vrk::String& GetDevice() const { return device_; }
  const vrk::String& GetRootDirectory() const { return rootDirectory_; }
  const vrk::String& GetFullRoot() const { return fullRoot_; }

  // ---- locale variants ----
  void AddVariant(const vrk::Symbol& variant);
  // Makes the first equal variant current; false (nothing changes) when it
  // is not in the list.
  bool SelectVariant(const vrk::Symbol& variant);
  const vrk::Symbol& GetCurrentVariant() const;
  int GetCurrentVariantIndex() const { return currentVariant_; }
  int GetVariantCount() const { return variants_.GetCount(); }
  // The variant at index, or the empty symbol outside the list.
  vrk::Symbol GetVariant(int index) const;
  // The name of a platform slot ("ps2"), empty for slots 0 and 4 and
  // outside 0..4.
  vrk::Symbol GetSlotName(int slot) const;

  // ---- file kinds ----
  // An unknown kind changes nothing.
  void SetKindFolder(int kind, const char* folder);
  void SetKindExtension(int kind, const char* extension);
  void SetKindPlatformExtension(int kind, int slot, const char* extension);
  // The kind's folder followed by '/', or empty.
  vrk::String GetKindFolder(int kind) const;
  // The default extension (".mdl"), or empty.
  vrk::String GetKindExtension(int kind) const;
  vrk::String GetKindPlatformExtension(int kind, int slot) const;
  uint32_t GetKindPlatformMask(int kind) const;

  // ---- resolving ----
  // The folder, the default extension, no variants: "objects/soldier.mdl".
  // Absolute names ('/' first or a drive) come back unchanged.
  vrk::String ResolveFilePath(int kind, const char* name);
  // The full path of the file for (kind, name) on platform slot (0: this
  // platform) and variant index (0: the current variant). An unknown kind
  // resolves without folder and extension; an unknown slot means this
  // platform, an unknown variant the current one.
  vrk::String ResolvePath(int kind, const char* name, int slot = 0, int variant = 0);

  // The resource name of a full path for kind: drive, root directory, the
  // kind's folder and the extension removed, lower case, '/' separators.
  vrk::String GetResourceName(const char* path, int kind) const;
  // The same without a kind: the first folder of any kind is removed.
  vrk::String MakeResourceName(const char* path) const;
  void NormalizeResourceName(vrk::String& name) const;
  void NormalizeResourceSymbol(vrk::Symbol& name) const;

  // ---- the override file ----
  // Off: the first resolve leaves the tree empty instead of reading.
  void SetLoadOverrideFile(bool load) { loadOverrideFile_ = load ? 1 : 0; }
  bool GetLoadOverrideFile() const { return loadOverrideFile_ != 0; }
  // The full root, the variants after "default" joined with '_' (or
  // "default" alone) and ".dir".
  vrk::String GetOverrideFileName() const;
  // Reads the override file through the file system's current volume (done
  // by the first resolve); a missing file leaves an empty tree.
  void LoadOverrideFile();
  // Builds the tree from override-file text. Stops at the first malformed
  // line (reported; what came before stays) and returns false then.
  bool ParseOverrideText(const char* text, uint32_t size);
  bool IsOverrideTreeLoaded() const { return tree_ != nullptr; }
  // Whether the override tree has the flag (variant, slot) of the file at
  // path (relative to the root, default extension).
  bool HasOverrideFlag(const char* path, int variant, int slot) const;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  struct Node;
  struct Kind {
    int32_t folder = -1;  // index into folders_, -1 for none
    vrk::Symbol extensions[kNumSlots];
    uint32_t platformMask = 0;
  };

  static bool ValidKind(int kind) { return kind >= 0 && kind < kNumKinds; }
  void BuildKindTable();
  void RebuildFullRoot();
  void EnsureOverrideTree();
  void CreateTreeRoot();
  void DeleteTree();
  // The length of the text up to and including the first occurrence of the
  // root directory in path (0 when it does not occur).
  uint32_t SkipRootDirectory(const vrk::String& path) const;
  // The node of a relative path ('/' separators), or null.
  const Node* FindNode(const char* path) const;
  bool NodeFlag(const Node* node, int variant, int slot) const;

  vrk::String device_;
  vrk::String rootDirectory_;
  vrk::String fullRoot_;
  vrk::Array<vrk::Symbol> variants_{kCategory};
  int32_t currentVariant_ = 0;
  vrk::Symbol slotNames_[kNumSlots];
  Kind kinds_[kNumKinds];
  Node* tree_ = nullptr;
  int32_t treeNodes_ = 0;
  uint8_t loadOverrideFile_ = 1;
  vrk::Array<vrk::Symbol> folders_{kCategory};
};

// The global resource paths: null before CreateResourcePaths and after
// DestroyResourcePaths.
ResourcePaths* GetResourcePaths();
// Creates the global instance with root (or null); an existing one is
// replaced.
ResourcePaths* CreateResourcePaths(const char* root);
void DestroyResourcePaths();

// The start-up step that sets up the locale: creates the global resource
// paths with option "basePath" as root and option "Volume" as device; sets
// the override-file flag (always on without region loading, else option
// "LoadOverrideFile"); adds the locales of option "LocaleSet" (split at '/',
// '\', ',' and ';'; "english" when it is empty); selects option "Locale", else
// the console's language, else the first locale; and sets the extensions of
// kinds 4 (".tga") and 5 (".anc").
void SetUpLocale(bool regionLoadingEnabled);

// A string list is an array of strings. Positions are clamped: a negative
// position p means count + 1 + p (-1 is the end, -2 the last element), and a
// position past the end is the end.
using StringArray = vrk::Array<vrk::String>;

// Appends the pieces of text between any of the separator characters,
// empty pieces included ("a//b" gives "a", "", "b"; "" gives one "").
void SplitString(StringArray& list, const char* text, const char* separators);
// The elements [from, to) (clamped positions) joined with separator.
vrk::String JoinStrings(const StringArray& list, int from, int to, char separator);

struct StringList {
  // The element at position, or an empty string at the end.
  static vrk::String Get(const StringArray& list, int position);
  // The element itself; null at the end.
  static vrk::String* GetRef(StringArray& list, int position);
  // Inserts before position.
  static void Insert(StringArray& list, int position, const vrk::String& s);
  // Releases every element and empties the list.
  static void Clear(StringArray& list);
  // The clamped form of position: 0..count.
  static int ClampPosition(const StringArray& list, int position);
};
