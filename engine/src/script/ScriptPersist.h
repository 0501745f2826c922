// Persistent-data images: saved values of script variables put back into the
// live objects of a package's classes.
//
// An image belongs to one build of a package (its stamp must equal the
// package's) and lists, in four areas, where each saved value goes: two
// areas of 32-bit values, then two areas of single bytes. Each entry is an
// address word:
//   bits 0-15  the class's index in its package
//   bits 17-21 depth d: the variable belongs to the class d parents up
//   bits 22-31 the variable's index in that ancestor's variable list
// The values come separately, in a block of GetValueSize bytes: the 32-bit
// values of both word areas, then the bytes of both byte areas, each area in
// the order of its address words.
//
// Image layout (little-endian, values aligned to their size): int32 stamp,
// uint16 class count, uint16 counts A, B, C, D, then A + B + C + D uint32
// address words.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "script/ScriptType.h"

namespace vrk {

class ScriptPackage;

class ScriptPersistImage : public RefObject {
 public:
  static constexpr int kAreaCount = 4;
  // Areas 0 and 1 hold 32-bit values, areas 2 and 3 single bytes.
  static constexpr uint32_t kAreaWidth[kAreaCount] = {4, 4, 1, 1};

  // Address word fields.
  static uint16_t GetClassIndex(uint32_t word) { return static_cast<uint16_t>(word & 0xFFFF); }
  static uint32_t GetDepth(uint32_t word) { return (word >> 17) & 0x1F; }
  static uint32_t GetVariableIndex(uint32_t word) { return word >> 22; }

  ScriptPersistImage() = default;
  ~ScriptPersistImage() override = default;

  // Reads an image. False, with a report and the image left empty, when the
  // input ends before the counts or holds fewer address words than they
  // promise (nothing is reserved before the words are known to be there).
  bool Read(ResourceInput& input);

  // Bytes of the value block: 4·A + 4·B + C + D.
  int32_t GetValueSize() const;

  int32_t GetStamp() const { return stamp_; }
  uint16_t GetClassCount() const { return classCount_; }
  uint16_t GetCount(int area) const { return counts_[area]; }
  // The address words of all four areas, in area order.
  const Array<uint32_t>& GetAddresses() const { return addresses_; }

 private:
  void Clear();

  int32_t stamp_ = 0;
  uint16_t classCount_ = 0;
  uint16_t counts_[kAreaCount] = {};
  Array<uint32_t> addresses_{kScriptTypeCategory};
};

// One image with the value block to apply. The view holds a reference to the
// image and points into its address words, so the image is not read again
// while a view uses it. The value block belongs to the caller, lies in EE
// memory and holds the image's GetValueSize bytes while the view uses it.
class ScriptPersistView {
 public:
  // Points each area at its first address word.
  explicit ScriptPersistView(ScriptPersistImage* image);
  // Releases the image.
  virtual ~ScriptPersistView();
  ScriptPersistView(const ScriptPersistView&) = delete;
  ScriptPersistView& operator=(const ScriptPersistView&) = delete;

  // Points each area at its first value in block.
  void SetValues(const void* block);

  // Writes every value into the first live object of its class. False, with
  // nothing written, when the package's stamp is 0 or differs from the
  // image's (or when there is no image, or values are missing). Entries whose
  // class is missing or has no live object, whose parent chain is shorter
  // than the depth, whose variable index is outside the ancestor's list or
  // whose value would not fit the object's instance data are skipped.
  bool Apply(ScriptPackage* package);
  // The reverse of Apply: points the areas at block (writable, GetValueSize
  // bytes) and copies each variable of the first live object of its class
  // into its place there. Values whose object or variable is missing keep
  // what block held. False as for Apply.
  bool Collect(ScriptPackage* package, void* block);

  ScriptPersistImage* GetImage() const { return image_.Get(); }

 private:
  bool Transfer(ScriptPackage* package, uint8_t* out);

  RefPtr<ScriptPersistImage> image_;
  console::Ptr32<const uint32_t> addresses_[ScriptPersistImage::kAreaCount];
  console::Ptr32<const uint8_t> values_[ScriptPersistImage::kAreaCount];
};

}  // namespace vrk
