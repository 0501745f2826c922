// What the animation tests share: reels built from writer images, chunk
// bodies read through a memory input with the chunk's local names, and the
// manager made for one test.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "anim/AnimManager.h"
#include "anim/AnimReel.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "foundation/SymbolTable.h"
#include "platform/StreamManager.h"
#include "tools/AnimReelWriter.h"
#include "tools/ResourceWriter.h"

namespace animtest {

// A body in a memory input whose symbol table is the local list.
struct Body {
  Body(const std::vector<uint8_t>& bytes, const std::vector<std::string>& locals)
      : input(bytes.data(), static_cast<uint32_t>(bytes.size())) {
    for (const auto& name : locals) table.Add(vrk::Symbol(name.c_str()));
    input.SetSymbolTable(&table);
  }
  ~Body() { input.SetSymbolTable(nullptr); }

  vrk::SymbolTable table;
  vrk::MemoryInputStream input;
};

// The stream manager (the reel type registers with it) and the animation
// manager, for the length of a test.
class ManagerScope {
 public:
  explicit ManagerScope(vrk::AnimFunctionRegistry* registry = nullptr) {
    if (GetStreamManager() == nullptr) {
      CreateStreamManager();
      ownsStreams_ = true;
    }
    vrk::CreateAnimManager(registry);
  }
  ~ManagerScope() {
    vrk::DestroyAnimManager();
    if (ownsStreams_) DestroyStreamManager();
  }
  vrk::AnimManager& operator*() const { return *vrk::AnimManager::Get(); }
  vrk::AnimManager* operator->() const { return vrk::AnimManager::Get(); }

 private:
  bool ownsStreams_ = false;
};

// Format-6 reel data read back into a record.
inline vrk::RefPtr<vrk::AnimReelData> ReadData(const tools::AnimReelImage& image) {
  std::vector<std::string> locals;
  tools::ResourceWriter w;
  w.WriteI32(6);
  tools::AppendReelData6(w, image, locals);
  Body body(w.Data(), locals);
  return vrk::AnimReelData::Read(body.input, -1);
}

// A reel built from the image (registered when a manager is given); null
// when the data makes no record.
inline vrk::RefPtr<vrk::AnimReel> MakeReel(const tools::AnimReelImage& image, const char* name = "reel",
                                           vrk::AnimManager* manager = nullptr) {
  vrk::RefPtr<vrk::AnimReelData> data = ReadData(image);
  if (!data) return nullptr;
  return new (vrk::AnimReel::kCategory) vrk::AnimReel(data.Get(), vrk::Symbol(name), manager);
}

// The value a constant channel of value v holds: its word with bit 0 set.
inline float ConstantValue(float v) {
  const uint32_t word = tools::ConstantChannelWord(v);
  float out;
  std::memcpy(&out, &word, 4);
  return out;
}

// One channel of the given word and data in a reel of that many frames.
inline tools::AnimReelImage OneChannel(uint32_t word, const tools::Bytes& data, int32_t frames, float rate = 30.0f) {
  tools::AnimReelImage image;
  image.rate = rate;
  image.frames = frames;
  image.channels.push_back({0, 0, 0, word, data});
  return image;
}

}  // namespace animtest
