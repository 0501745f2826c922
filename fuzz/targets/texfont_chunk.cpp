// "texfont" chunks: the input is a chunk body as the chunk-file loader hands
// it to the "texfont" type (its pixmap symbol naming "fonts/sheet"), read
// into a pixmap font whose glyphs are then looked up.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/StreamManager.h"
#include "render/textures/PixmapFont.h"
#include "render/textures/PixmapManager.h"
#include "render/textures/TexFontType.h"
#include "support/EeRunner.h"

VX_FUZZ_TARGET(texfont_chunk) {
  const uint32_t n = static_cast<uint32_t>(size < fuzz::kMaxInput ? size : fuzz::kMaxInput);
  console::test::RunOnEe([&] {
    CreateStreamManager();
    vrk::CreateTextureType();
    vrk::CreateTexFontType();
    {
      vrk::SymbolTable names;
      names.Add(vrk::Symbol("fonts/sheet"));
      vrk::MemoryInputStream input(data, n);
      input.PushLimit(n);
      input.SetSymbolTable(&names);
      vrk::RefPtr<vrk::RefObject> font(vrk::TexFontType::Get()->Read(input, vrk::Symbol("fuzzed")));
      input.SetSymbolTable(nullptr);
      const auto* f = static_cast<const vrk::PixmapFont*>(font.Get());
      for (int32_t code : {0x41, 0x61, 0x1800}) vrk::FindGlyph(f, code);
    }
    vrk::DestroyTexFontType();
    vrk::DestroyTextureType();
    DestroyStreamManager();
  });
}
