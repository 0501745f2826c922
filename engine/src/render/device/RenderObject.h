// The render object of a drawn world object (a creature's model or a
// terrain model): the per-object draw settings that scripts change. The
// object keeps what it was last given; the draw code reads it from here.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"

namespace vrk {

class RenderObject : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemRenderObject;
  // Argument words a command keeps (more are dropped).
  static constexpr int32_t kMaxCommandWords = 16;

  struct TextureUV {
    int32_t layer = 0, mode = 0;
    float u = 0.0f, v = 0.0f;
  };
  struct Modulate {
    int32_t layer = 0, mode = 0;
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
  };
  struct Texture {
    int32_t layer = 0, texture = 0, mode = 0;
  };
  struct ColorWrite {
    int32_t layer = 0;
    bool rgb = true, alpha = true;
  };
  struct DepthWrite {
    int32_t layer = 0;
    bool enabled = true;
  };
  struct SortOffset {
    int32_t layer = 0, mode = 0;
    float offset = 0.0f;
  };
  struct Command2 {
    int32_t command = 0, value = 0;
    float amount = 0.0f;
  };

  // animated: the object has animation channels (only such objects join the
  // animated render-instance list).
  explicit RenderObject(bool animated = false) : animated_(animated) {}

  bool SupportsAnimation() const { return animated_; }

  // The generic command: its number and its argument words.
  void Command(int32_t command, int32_t count, const int32_t* words);
  void SetCommand2(int32_t command, int32_t value, float amount) { command2_ = {command, value, amount}; }
  void SetTextureUV(int32_t layer, int32_t mode, float u, float v) { textureUV_ = {layer, mode, u, v}; }
  void SetModulate(int32_t layer, int32_t mode, float r, float g, float b, float a) {
    modulate_ = {layer, mode, r, g, b, a};
  }
  void SetTexture(int32_t layer, int32_t texture, int32_t mode) { texture_ = {layer, texture, mode}; }
  void SetColorWrite(int32_t layer, bool rgb, bool alpha) { colorWrite_ = {layer, rgb, alpha}; }
  void SetDepthWrite(int32_t layer, bool enabled) { depthWrite_ = {layer, enabled}; }
  void SetReverseBackFaceCulling(bool reverse) { reverseBfc_ = reverse; }
  void SetBendBaseIndex(int32_t index) { bendBaseIndex_ = index; }
  void SetSortOffset(int32_t layer, int32_t mode, float offset) { sortOffset_ = {layer, mode, offset}; }

  int32_t GetCommand() const { return command_; }
  const Array<int32_t>& GetCommandWords() const { return commandWords_; }
  const Command2& GetCommand2() const { return command2_; }
  const TextureUV& GetTextureUV() const { return textureUV_; }
  const Modulate& GetModulate() const { return modulate_; }
  const Texture& GetTexture() const { return texture_; }
  const ColorWrite& GetColorWrite() const { return colorWrite_; }
  const DepthWrite& GetDepthWrite() const { return depthWrite_; }
  bool GetReverseBackFaceCulling() const { return reverseBfc_; }
  int32_t GetBendBaseIndex() const { return bendBaseIndex_; }
  const SortOffset& GetSortOffset() const { return sortOffset_; }

 private:
  bool animated_;
  int32_t command_ = -1;
  Array<int32_t> commandWords_{kCategory};
  Command2 command2_;
  TextureUV textureUV_;
  Modulate modulate_;
  Texture texture_;
  ColorWrite colorWrite_;
  DepthWrite depthWrite_;
  bool reverseBfc_ = false;
  int32_t bendBaseIndex_ = 0;
  SortOffset sortOffset_;
};

}  // namespace vrk
