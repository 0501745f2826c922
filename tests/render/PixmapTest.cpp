// Pixmaps found by path, the "texture" and "texfont" resource types, and the
// text escapes that stand for glyphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/StreamManager.h"
#include "render/textures/PixmapFont.h"
#include "render/textures/PixmapManager.h"
#include "render/textures/TexFontType.h"
#include "render/textures/TextMacros.h"
#include "support/EeRunner.h"
#include "tools/TexFontWriter.h"
#include "tools/TextureImageWriter.h"

namespace {

using console::test::RunOnEe;

// The stream manager and both types for one test.
struct Types {
  struct Made {
    Made() {
      CreateStreamManager();
      vrk::CreateTextureType();
      vrk::CreateTexFontType();
    }
    ~Made() {
      vrk::DestroyTexFontType();
      vrk::DestroyTextureType();
      DestroyStreamManager();
    }
  } made;  // first: the references below need the types
  vrk::PixmapManager& pixmaps = *vrk::PixmapManager::Get();
  vrk::TexFontType& fonts = *vrk::TexFontType::Get();
};

vrk::RefObject* ReadChunk(::ResourceType& type, const std::vector<uint8_t>& body, const char* name,
                          vrk::SymbolTable* symbols = nullptr) {
  vrk::MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
  input.PushLimit(static_cast<uint32_t>(body.size()));
  if (symbols) input.SetSymbolTable(symbols);
  return type.Read(input, vrk::Symbol(name));
}

std::vector<uint8_t> Texture(uint32_t width, uint32_t height) {
  return tools::TextureChunkBody(tools::SampleTextureImage(16), width, height);
}

TEST(PixmapTest, TexturesAreFoundByPathWithTheDefaultForTheMissing) {
  RunOnEe([] {
    Types types;
    vrk::RefPtr<vrk::RefObject> icon(ReadChunk(types.pixmaps, Texture(16, 16), "ui/icons/a"));
    ASSERT_NE(icon.Get(), nullptr);
    EXPECT_EQ(ReadChunk(types.pixmaps, Texture(16, 16), "ui/icons/a"), icon.Get()) << "read again: the same";
    EXPECT_EQ(types.pixmaps.GetTexture("$ui\\icons\\a"), icon.Get());
    EXPECT_EQ(types.pixmaps.GetTexture("ui/icons/a"), icon.Get());
    EXPECT_EQ(vrk::FindPixmap(vrk::Symbol("ui/icons/a"), &types.pixmaps), icon.Get());
    EXPECT_EQ(vrk::FindPixmap(vrk::Symbol("ui/icons/a"), &types.fonts), nullptr);
    EXPECT_EQ(types.pixmaps.GetTexture("ui/icons/b"), nullptr) << "no default either";
    EXPECT_EQ(std::string(types.pixmaps.GetLastMissingTexture().CStr()), "ui/icons/b");

    vrk::RefPtr<vrk::RefObject> fallback(ReadChunk(types.pixmaps, Texture(16, 16), "default"));
    EXPECT_EQ(types.pixmaps.GetTexture("$ui\\missing"), fallback.Get());
    EXPECT_EQ(std::string(types.pixmaps.GetLastMissingTexture().CStr()), "ui/missing");

    // A pixmap whose last reference goes leaves the registry.
    icon = nullptr;
    EXPECT_EQ(types.pixmaps.FindPixmap(vrk::Symbol("ui/icons/a")), nullptr);
    EXPECT_EQ(types.pixmaps.GetCount(), 1u);
  });
}

TEST(PixmapTest, TextureChunksWithoutAPowerOfTwoSizeOrImageGiveNothing) {
  RunOnEe([] {
    Types types;
    const std::vector<uint8_t> whole = Texture(16, 16);
    struct Case {
      const char* what;
      std::vector<uint8_t> body;
      bool reported;
    };
    const Case cases[] = {
        {"48 x 64", Texture(48, 64), true},
        {"length 0", tools::TextureChunkBody({}, 16, 16), false},
        {"cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + 40), true},
    };
    for (const Case& c : cases) {
      testing::internal::CaptureStderr();
      EXPECT_EQ(ReadChunk(types.pixmaps, c.body, "bad"), nullptr) << c.what;
      EXPECT_EQ(!testing::internal::GetCapturedStderr().empty(), c.reported) << c.what;
      EXPECT_EQ(types.pixmaps.GetCount(), 0u) << c.what;
    }
  });
}

TEST(PixmapTest, FontsReadTheirGlyphsFromTheBottomOfTheirPixmap) {
  RunOnEe([] {
    Types types;
    vrk::RefPtr<vrk::RefObject> sheet(ReadChunk(types.pixmaps, Texture(16, 16), "fonts/sheet"));
    ASSERT_NE(sheet.Get(), nullptr);
    vrk::SymbolTable symbols;
    symbols.Add(vrk::Symbol("$fonts\\sheet"));

    struct Case {
      const char* what;
      bool upper;
      std::vector<tools::FontGlyphDesc> glyphs;
      float a;  // x of the glyph found for 'a' (-1: none)
      uint32_t count;
    };
    const Case cases[] = {
        {"plain", false, {{'A', 1, 2, 3, 4}}, -1, 1},
        {"upper-case only", true, {{'A', 1, 2, 3, 4}}, 1, 2},
        {"own a after A", true, {{'A', 1, 2, 3, 4}, {'a', 5, 2, 3, 4}}, 5, 2},
        {"own a before A", true, {{'a', 5, 2, 3, 4}, {'A', 1, 2, 3, 4}}, 5, 2},
        {"no glyphs", true, {}, -1, 0},
    };
    for (const Case& c : cases) {
      tools::TexFontDesc desc;
      desc.height = 10.0f, desc.fieldC = 2.0f, desc.fieldD = 3.0f, desc.fieldB = 1.0f;
      desc.upperCaseOnly = c.upper;
      desc.glyphs = c.glyphs;
      vrk::RefPtr<vrk::RefObject> object(ReadChunk(types.fonts, tools::TexFontChunkBody(desc), c.what, &symbols));
      const auto* font = static_cast<const vrk::PixmapFont*>(object.Get());
      ASSERT_NE(font, nullptr) << c.what;
      EXPECT_EQ(font->GetPixmap(), sheet.Get()) << c.what;
      EXPECT_EQ(font->GetHeight(), 10.0f);
      EXPECT_EQ(font->GetFieldB(), 1.0f);
      EXPECT_EQ(font->GetFieldC(), 2.0f);
      EXPECT_EQ(font->GetFieldD(), 3.0f);
      const vrk::FontGlyph* a = vrk::FindGlyph(font, 'a');
      EXPECT_EQ(a ? a->x : -1.0f, c.a) << c.what;
      if (const vrk::FontGlyph* upper = vrk::FindGlyph(font, 'A')) {
        EXPECT_EQ(upper->y, 16.0f - 2.0f) << c.what;  // from the 16-pixel pixmap's bottom
        EXPECT_EQ(upper->height, 4.0f);
      }
      EXPECT_EQ(font->GetGlyphCount(), c.count) << c.what;
      EXPECT_EQ(vrk::FindPixmap(vrk::Symbol(c.what), &types.fonts), font) << c.what;
    }
    EXPECT_EQ(types.fonts.GetCount(), 0u) << "released fonts leave the registry";
  });
}

TEST(PixmapTest, AFontChunkCutShortGivesNothingAndLeavesNoFont) {
  RunOnEe([] {
    Types types;
    tools::TexFontDesc desc;
    desc.glyphs = {{'A', 1, 2, 3, 4}, {'B', 1, 2, 3, 4}};
    std::vector<uint8_t> body = tools::TexFontChunkBody(desc);
    for (size_t keep : {size_t{0}, size_t{10}, body.size() - 4}) {
      testing::internal::CaptureStderr();
      EXPECT_EQ(ReadChunk(types.fonts, std::vector<uint8_t>(body.begin(), body.begin() + keep), "cut"), nullptr);
      EXPECT_NE(testing::internal::GetCapturedStderr().find("texfont cut"), std::string::npos) << keep;
      EXPECT_EQ(types.fonts.GetCount(), 0u) << keep;
    }
  });
}

std::string Expand(const char* text) { return ExpandTextEscapes(vrk::String(text)).CStr(); }

TEST(PixmapTest, TextEscapesExpandToTheirCodePoints) {
  RunOnEe([] {
    vrk::InitTextEscapes();
    EXPECT_EQ(vrk::GetTextMacroTableSize(), 50);
    const std::pair<const char*, std::string> cases[] = {
        {"a\\nb", "a\nb"},
        {"a\\\\b", "a\\b"},
        {"a\\?b", "a\\?b"},
        {"\\g", "\xE1\xA0\x81"},                   // 0x1801
        {"\\%", "\xE1\xA0\x9D"},                   // 0x181D
        {"\\]x\\", "\xE1\xA0\x96x\\"},             // 0x1816, then a lone backslash at the end
        {"caf\xC3\xA9 \\ ok", "caf\xC3\xA9  ok"},  // UTF-8 kept; backslash-space is a space
        {"plain", "plain"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Expand(in), out) << in;

    // A named button escape in bucket 1 comes before the one-letter "B"
    // once sorted; re-registering it changes its code point.
    vrk::SetTextMacro(vrk::Symbol("BUT_Jump"), 0x1806, 1);
    vrk::SortTextMacros();
    EXPECT_EQ(Expand("\\BUT_Jump"), "\xE1\xA0\x86");
    vrk::SetTextMacro(vrk::Symbol("BUT_Jump"), 0x1807, 1);
    EXPECT_EQ(Expand("\\BUT_Jump"), "\xE1\xA0\x87");
    EXPECT_EQ(Expand("\\BUT"), "\xE1\xA0\x81UT");
    EXPECT_EQ(vrk::GetTextMacroTableSize(), 51);

    EXPECT_FALSE(vrk::IsSpecialGlyph(0x17FF));
    EXPECT_TRUE(vrk::IsSpecialGlyph(0x1800));
    EXPECT_TRUE(vrk::IsSpecialGlyph(0x181D));
    EXPECT_FALSE(vrk::IsSpecialGlyph(0x181E));
    vrk::ClearTextMacros();
  });
}

}  // namespace
