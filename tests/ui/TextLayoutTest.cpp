// Text laid out from the sample pixel font: rows, alignment, anchoring,
// wrapping and colours of the glyph batch and text block, and a line drawn
// through the render device with every glyph pixel checked on screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/gs/Gs.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "render/textures/PixmapManager.h"
#include "render/textures/TexFontType.h"
#include "support/EeRunner.h"
#include "tests/render/ProgramDeviceScope.h"
#include "tools/TexFontWriter.h"
#include "tools/TextureImageWriter.h"
#include "tools/ResourceWriter.h"
#include "tools/TuneDataWriter.h"
#include "tools/UIWidgetWriter.h"
#include "ui/HUDManager.h"
#include "ui/UIGlyphBatch.h"
#include "ui/UIShapes.h"
#include "ui/UITextBlock.h"
#include "ui/UITextHolder.h"
#include "ui/UIStaticText.h"
#include "tools/StringTableWriter.h"
#include "platform/StringTable.h"
#include "UIFixtures.h"
#include "UIMenuRig.h"

namespace {

using console::test::RunOnEe;

constexpr float kPx = 1.0f / 512.0f;  // one font pixel across at scale 1
constexpr float kPy = 1.0f / 448.0f;
constexpr int32_t kIcon = uitest::SampleFont::kIcon;

using uitest::SampleFont;

vrk::UTF8String Text(const char* s) { return vrk::UTF8String(s); }

const float kWhite[4] = {1, 1, 1, 1};

// Glyph i's top-left vertex.
const UIGlyphVertex& TopLeft(const UIGlyphBatch& batch, uint32_t glyph) { return batch.GetVertices()[4 * glyph]; }

TEST(TextLayoutTest, RowsAreAlignedOnThePenOriginAndLeadingBlanksMoveIt) {
  RunOnEe([] {
    SampleFont font;
    ASSERT_NE(font.Get(), nullptr);
    struct Case {
      const char* text;
      int32_t align;
      float firstX, lastX;  // left of the first glyph, right of the last, in font pixels
    };
    // "ab" spans 5 + 1 + 5 pixels; a blank advances 6.
    const Case cases[] = {
        {"ab", UIGlyphBatch::kLeft, 0, 11},
        {"  ab", UIGlyphBatch::kLeft, 12, 23},
        {"ab", UIGlyphBatch::kCentre, -5.5f, 5.5f},
        {"ab", UIGlyphBatch::kRight, -11, 0},
        {"ab", 7, 0, 11},  // no alignment: where the pen put it
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text + std::string(" align ") + std::to_string(c.align));
      UIGlyphBatch batch(font.Get(), c.align, UIFrameBlock{});
      batch.AddLine(0, Text(c.text));
      ASSERT_EQ(batch.GetVertexCount(), 8u);
      EXPECT_FLOAT_EQ(TopLeft(batch, 0).x, c.firstX * kPx);
      EXPECT_FLOAT_EQ(batch.GetVertices()[7].x, c.lastX * kPx);
      EXPECT_FLOAT_EQ(batch.GetBounds().x0, c.firstX * kPx);
      EXPECT_FLOAT_EQ(batch.GetBounds().y1, 7 * kPy);
    }
  });
}

TEST(TextLayoutTest, GlyphsTakeTheirSheetRectanglesAndMissingOnesTheCaret) {
  RunOnEe([] {
    SampleFont font;
    UIGlyphBatch batch(font.Get(), UIGlyphBatch::kLeft, UIFrameBlock{});
    batch.AddLine(0, Text("A\x01"));
    ASSERT_EQ(batch.GetVertexCount(), 8u);
    // 'A' is cell 32 (row 2, column 0): v counts from the 64-pixel sheet's bottom.
    const UIGlyphVertex* v = batch.GetVertices();
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    EXPECT_FLOAT_EQ(v[0].v, (64.0f - 16.0f) / 64.0f);
    EXPECT_FLOAT_EQ(v[1].v, (64.0f - 23.0f) / 64.0f);
    EXPECT_FLOAT_EQ(v[2].u, 5.0f / 128.0f);
    // Code 1 has no glyph: '^' (cell 61: row 3, column 13) stands in.
    EXPECT_FLOAT_EQ(v[4].u, 78.0f / 128.0f);
    EXPECT_FLOAT_EQ(v[4].v, (64.0f - 24.0f) / 64.0f);
    EXPECT_FLOAT_EQ(v[4].x, 6 * kPx);
    EXPECT_FLOAT_EQ(v[4].z, 0.0f);
    EXPECT_EQ(v[4].colour, 0xFFFFFFFFu);

    // Malformed UTF-8: a sequence cut short by the end stands in as '^'; a
    // continuation byte where a sequence should start ends the text.
    struct Malformed {
      const char* text;
      uint32_t glyphs;
      float lastU;  // 'a' at 0, '^' at 78
    };
    const Malformed malformed[] = {{"a\xE1\xA0", 2, 78}, {"a\x80" "b", 1, 0}, {"\xC3", 1, 78}};
    for (const Malformed& m : malformed) {
      UIGlyphBatch bad(font.Get(), UIGlyphBatch::kLeft, UIFrameBlock{});
      bad.AddLine(0, Text(m.text));
      ASSERT_EQ(bad.GetVertexCount(), 4 * m.glyphs) << m.text;
      EXPECT_FLOAT_EQ(bad.GetVertices()[4 * m.glyphs - 4].u, m.lastU / 128.0f) << m.text;
    }
  });
}

TEST(TextLayoutTest, FitCharsBreaksAfterBlanksInsideLongWordsAndAtLineFeeds) {
  RunOnEe([] {
    SampleFont font;
    struct Case {
      const char* text;
      float wrap;  // font pixels
      int32_t fit;
    };
    const Case cases[] = {
        {"hello world", 33, 6},     // "world" does not fit: the line ends after the blank
        {"hello world", 1000, 11},  // everything fits
        {"abcdefgh", 17, 2},        // 'd' overflows at index 3: cut after two
        {"abc", 0, 1},              // nothing fits: one code point a line
        {"abc", -5, 1},
        {"abc   def", 17, 6},       // an overflowing blank ends the line after the run
        {"ab\ncd", 1000, 2},
        {"\ncd", 1000, 0},
        {"", 10, 0},
    };
    UIGlyphBatch batch(font.Get(), UIGlyphBatch::kLeft, UIFrameBlock{});
    for (const Case& c : cases) EXPECT_EQ(batch.FitChars(Text(c.text), c.wrap * kPx), c.fit) << c.text << " " << c.wrap;
    UIGlyphBatch fontless(nullptr, UIGlyphBatch::kLeft, UIFrameBlock{});
    EXPECT_EQ(fontless.FitChars(Text("hello world"), 0.0f), 11);
    fontless.AddLine(0, Text("hello"));
    EXPECT_EQ(fontless.GetVertexCount(), 0u);
  });
}

TEST(TextLayoutTest, TextBlocksWrapIntoLinesAndAnchorTheirBounds) {
  RunOnEe([] {
    SampleFont font;
    const float line = 9 * kPy;  // height 7 + gap 2
    struct Case {
      const char* text;
      float wrap;  // font pixels
      int32_t lines;
      std::vector<std::pair<uint32_t, float>> glyphTops;  // glyph index, top in lines below the first
    };
    const Case cases[] = {
        {"hello world", 33, 2, {{4, 0}, {5, 1}}},
        {"ab\n\ncd", 1000, 3, {{1, 0}, {2, 2}}},  // the empty line in between is a blank
        {"abc", 0, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {"ab \\ncd", 1000, 2, {{2, 1}}},          // the escape is a line feed
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      UITextBlock block(Text(c.text), font.Get(), kWhite, vrk::Vector3(0, 0, 0), 0, 0, nullptr, c.wrap * kPx, 1, 1);
      EXPECT_EQ(block.GetLineCount(), c.lines);
      const UIGlyphBatch& batch = block.GetBatch();
      for (auto [glyph, row] : c.glyphTops)
        EXPECT_NEAR(TopLeft(batch, glyph).y - batch.GetBounds().y0, row * line, 1e-6f) << glyph;
      // Anchored top-left at the layout origin, the screen's centre.
      EXPECT_FLOAT_EQ(batch.GetBounds().x0, 0.5f);
      EXPECT_FLOAT_EQ(batch.GetBounds().y0, 0.5f);
    }
  });
}

TEST(TextLayoutTest, AnchorsPlaceTheBoundsOnThePointAndTheClipHoldsThem) {
  RunOnEe([] {
    SampleFont font;
    struct Case {
      int32_t h, v;
      float x, y;         // layout point
      UIRect clip;        // screen fractions
      float x0, y0;       // expected bounds' top-left
    };
    const float w = 17 * kPx, h = 7 * kPy;  // "abc"
    const UIRect open = UIFrameBlock{}.clip;
    const Case cases[] = {
        {0, 0, -320, 240, open, 0, 0},
        {1, 1, 0, 0, open, 0.5f - w / 2, 0.5f - h / 2},
        {2, 2, 320, -240, open, 1 - w, 1 - h},
        {3, 3, 100, 100, open, 0, 0},                          // no anchor: stays
        {0, 0, 310, 230, {0, 1, 0, 1}, 1 - w, 0.5f / 24},     // pushed back inside on the right
        {0, 0, -320, 240, {0.5f, 0.5f + w / 2, 0.5f, 0.5f + h / 2}, 0.5f - w / 2, 0.5f - h / 2},  // too big: far corner wins
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.h << "/" << c.v << " at " << c.x << "," << c.y);
      UIFrameBlock block;
      block.clip = c.clip;
      UIGlyphBatch batch(font.Get(), UIGlyphBatch::kLeft, block);
      batch.AddLine(0, Text("abc"));
      batch.Anchor(c.h, c.v, c.x, c.y);
      EXPECT_NEAR(batch.GetBounds().x0, c.x0, 1e-6f);
      EXPECT_NEAR(batch.GetBounds().y0, c.y0, 1e-6f);
      EXPECT_NEAR(batch.GetBounds().x1 - batch.GetBounds().x0, w, 1e-6f);
      EXPECT_FLOAT_EQ(batch.GetAnchorOffsetX(), TopLeft(batch, 0).x);
      // Anchoring again at the point moves nothing; removing the anchor
      // restores the layout.
      batch.Anchor(c.h, c.v, c.x, c.y);
      EXPECT_NEAR(batch.GetBounds().x0, c.x0, 1e-6f);
      batch.RemoveAnchor();
      EXPECT_FLOAT_EQ(TopLeft(batch, 0).x, 0.0f);
      EXPECT_FLOAT_EQ(TopLeft(batch, 0).y, 0.0f);
    }
  });
}

TEST(TextLayoutTest, PositionsMovesAndLayoutBoundsFollowTheLayoutSpace) {
  RunOnEe([] {
    SampleFont font;
    UITextBlock block(Text("ab"), font.Get(), kWhite, vrk::Vector3(-320, 240, 3), 0, 0, nullptr, 1, 1, 1);
    UIGlyphBatch& batch = block.GetBatch();
    EXPECT_FLOAT_EQ(TopLeft(batch, 0).z, -3.0f);
    // The same position on a clean block leaves the vertices alone.
    batch.MoveBy(64, -48);  // a tenth of the screen right and down
    EXPECT_FLOAT_EQ(TopLeft(batch, 0).x, 0.1f);
    EXPECT_FLOAT_EQ(TopLeft(batch, 0).y, 0.1f);
    EXPECT_TRUE(block.SetPosition(vrk::Vector3(-320, 240, 3))) << "dirty after construction";
    EXPECT_FLOAT_EQ(TopLeft(batch, 0).x, 0.0f);
    batch.MoveBy(64, -48);
    EXPECT_FALSE(block.SetPosition(vrk::Vector3(-320, 240, 3)));
    EXPECT_FLOAT_EQ(TopLeft(batch, 0).x, 0.1f);
    block.MarkDirty();
    EXPECT_TRUE(block.SetPosition(vrk::Vector3(-320, 240, 3)));
    EXPECT_FLOAT_EQ(TopLeft(batch, 0).x, 0.0f);
    EXPECT_FLOAT_EQ(batch.GetPenOriginX(), 0.2f);

    const UIRect layout = batch.GetLayoutBounds();
    EXPECT_FLOAT_EQ(layout.x0, -320.0f);
    EXPECT_FLOAT_EQ(layout.x1, -320.0f + 11 * 640.0f / 512);
    EXPECT_FLOAT_EQ(layout.y0, 240.0f);
    EXPECT_FLOAT_EQ(layout.y1, 240.0f - 7 * 480.0f / 448);

    // Appended lines go right below the moved and re-anchored ones, and the
    // whole is anchored again.
    block.SetText(Text("cd"), true);
    EXPECT_EQ(block.GetLineCount(), 2);
    ASSERT_EQ(batch.GetVertexCount(), 16u);
    EXPECT_FLOAT_EQ(TopLeft(batch, 0).y, 0.0f);
    EXPECT_NEAR(TopLeft(batch, 2).y, 9 * kPy, 1e-6f);
    EXPECT_NEAR(TopLeft(batch, 2).x, 0.0f, 1e-6f);
  });
}

TEST(TextLayoutTest, IconsKeepTheirMarkerAndTextNeverCarriesIt) {
  RunOnEe([] {
    SampleFont font;
    const float nearMarker[4] = {1.0f, 1.0f, 254.5f / 255.0f, 0.5f};  // packs to FF FF FE
    const float red[4] = {1.0f, 0.0f, 0.0f, 0.25f};
    EXPECT_EQ(PackUIColour(nearMarker), 0x7FFFFFFEu);
    EXPECT_EQ(PackUITextColour(nearMarker), 0x7FFFFFFFu);
    EXPECT_EQ(PackUITextColour(red), 0x3FFF0000u);

    UIGlyphBatch batch(font.Get(), UIGlyphBatch::kLeft, UIFrameBlock{});
    batch.SetColour(nearMarker);
    vrk::UTF8String text("a");
    text.AppendCodePoint(kIcon);
    batch.AddLine(0, text);
    ASSERT_EQ(batch.GetVertexCount(), 8u);
    EXPECT_EQ(batch.GetVertices()[0].colour, 0x7FFFFFFFu);
    EXPECT_EQ(batch.GetVertices()[4].colour, 0x7FFFFFFEu);
    batch.SetColour(red);
    batch.Recolour();
    for (uint32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(batch.GetVertices()[i].colour, 0x3FFF0000u);
      EXPECT_EQ(batch.GetVertices()[4 + i].colour, 0x3FFFFFFEu) << "icons take only the alpha";
    }
    // An empty batch has nothing to anchor, recolour or draw.
    batch.ClearMesh();
    batch.Recolour();
    batch.Anchor(1, 1, 0, 0);
    EXPECT_EQ(batch.GetVertexCount(), 0u);
    EXPECT_EQ(batch.GetBounds().x1, 0.0f);
  });
}

TEST(TextLayoutTest, TheCursorEndsEachLineAndBlinksEveryHalfPeriod) {
  RunOnEe([] {
    SampleFont font;
    auto* cursor = new UITextCursor;
    cursor->period = 1.0f;
    cursor->colour[1] = cursor->colour[2] = 0.0f;  // red
    const float green[4] = {0, 1, 0, 1};
    UITextBlock block(Text("ab"), font.Get(), green, vrk::Vector3(0, 0, 0), 0, 0, cursor, 1, 1, 1);
    const UIGlyphBatch& batch = block.GetBatch();
    ASSERT_EQ(batch.GetVertexCount(), 12u);
    const UIGlyphVertex* last = batch.GetVertices() + 8;
    EXPECT_FLOAT_EQ(last[0].x - TopLeft(batch, 0).x, 12 * kPx) << "after the text";
    const std::pair<float, uint32_t> steps[] = {
        {0.3f, 0xFF00FF00u}, {0.3f, 0x0000FF00u}, {0.4f, 0x0000FF00u}, {0.2f, 0xFFFF0000u}};
    for (auto [seconds, colour] : steps) {
      block.GetBatch().BlinkCursor(seconds);
      EXPECT_EQ(last[3].colour, colour) << seconds;
    }
    block.GetBatch().Recolour();
    EXPECT_EQ(last[0].colour, 0xFFFF0000u) << "recolouring leaves the cursor";
    EXPECT_EQ(batch.GetVertices()[0].colour, 0xFF00FF00u);

    // A cursor whose glyph the font lacks is dropped.
    auto* missing = new UITextCursor;
    missing->code = 0x2588;
    UITextBlock without(Text("ab"), font.Get(), green, vrk::Vector3(0, 0, 0), 0, 0, missing, 1, 1, 1);
    EXPECT_EQ(without.GetBatch().GetCursor(), nullptr);
    EXPECT_EQ(without.GetBatch().GetVertexCount(), 8u);
  });
}

// ---- drawn

constexpr uint32_t kDrawPage = PS2RenderDevice::kDrawBuffer >> 11;

uint32_t Pixel(int x, int y) { return console::gs::ReadPixel(kDrawPage * 32, 8, console::gs::PSMCT32, x, y); }

// A 512 x 448 orthographic view: a font pixel at scale 1 is a screen pixel.
vrk::ViewRecord FlatView() {
  vrk::ViewRecord r;
  r.orthoWidth = 512;
  r.orthoHeight = 448;
  return r;
}

TEST(TextLayoutTest, ALineDrawnWithTheSampleFontLightsExactlyItsGlyphPixels) {
  RunOnEe([] {
    render_test::ProgramDeviceScope scope;
    SampleFont font;
    const char* text = "Hi, Text!";
    const float yellow[4] = {1, 1, 0, 1};
    // (-100, 45) is pixel (176, 182) of the 512 x 448 screen.
    UITextBlock block(Text(text), font.Get(), yellow, vrk::Vector3(-100, 45, 0), 0, 0, nullptr, 1, 1, 1);
    scope.Frame(FlatView(), [&](PS2RenderDevice&) { block.GetBatch().Draw(false); });

    const UIGlyphBatch& batch = block.GetBatch();
    uint32_t glyph = 0;
    for (const char* c = text; *c; ++c) {
      if (*c == ' ') continue;
      SCOPED_TRACE(std::string(1, *c));
      const int left = static_cast<int>(TopLeft(batch, glyph).x * 512 + 0.5f);
      const int top = static_cast<int>(TopLeft(batch, glyph).y * 448 + 0.5f);
      ++glyph;
      for (int y = -1; y <= 7; ++y)
        for (int x = -1; x <= 5; ++x) {
          const uint32_t p = Pixel(left + x, top + y);
          if (tools::SampleFontPixel(*c, x, y)) {
            EXPECT_GE(p & 0xFF, 0xF0u) << x << "," << y;             // red
            EXPECT_GE((p >> 8) & 0xFF, 0xF0u) << x << "," << y;      // green
            EXPECT_LE((p >> 16) & 0xFF, 2u) << x << "," << y;        // no blue (the strip bits' rounding)
          } else {
            EXPECT_EQ(p & 0xFFFFFF, 0u) << x << "," << y;
          }
        }
    }
    EXPECT_EQ(glyph, batch.GetVertexCount() / 4);
    EXPECT_EQ(static_cast<int>(TopLeft(batch, 0).x * 512 + 0.5f), 176);
    EXPECT_EQ(static_cast<int>(TopLeft(batch, 0).y * 448 + 0.5f), 182);
  });
}

TEST(TextLayoutTest, OverlayTextGoesOverThePassesOtherScreenArt) {
  RunOnEe([] {
    render_test::ProgramDeviceScope scope;
    SampleFont font;
    const float yellow[4] = {1, 1, 0, 1};
    UITextBlock block(Text("I"), font.Get(), yellow, vrk::Vector3(-100, 45, 0), 0, 0, nullptr, 1, 1, 1);
    // A white screen sorted like the pass's screen art, over ordinary text.
    PS2RenderDevice::ImmediateVertex white[4] = {};
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
      white[i].position[0] = corners[i][0];
      white[i].position[1] = corners[i][1];
      white[i].position[2] = 10.0f;
      white[i].colour = 0x80808080u;
    }
    const uint32_t flags = PS2RenderDevice::kImmQuads | PS2RenderDevice::kImmDoubleSided |
                           PS2RenderDevice::kImmNoFog | PS2RenderDevice::kImmGivenDepth;
    // The middle of the I's stem: glyph pixel (2, 3).
    const int x = 176 + 2, y = 182 + 3;
    for (bool overlay : {false, true}) {
      SCOPED_TRACE(overlay);
      scope.Frame(FlatView(), [&](PS2RenderDevice& d) {
        block.GetBatch().Draw(overlay);
        d.DrawTriangles2D(nullptr, white, 1, flags, -1.0e8f);
      });
      const uint32_t blue = (Pixel(x, y) >> 16) & 0xFF;
      if (overlay) {
        EXPECT_LE(blue, 2u) << "the yellow text over the white";
      } else {
        EXPECT_GE(blue, 0xF0u) << "the white over the text";
      }
      EXPECT_GE(Pixel(x, y) & 0xFF, 0xF0u);
    }
  });
}

// A style read from a record the tools wrote; the block stays with it.
struct Style {
  // shift: the style is read that many bytes further on.
  explicit Style(const char* font, uint32_t shift = 0) {
    tools::TuneBlockBuilder block;
    const uint32_t at = block.Reserve(UITextStyle::kSize);
    tools::UITextStyleDesc desc;
    desc.font = font;
    desc.colour = {1.0f, 0.0f, 0.0f, 1.0f};
    tools::PutUITextStyle(block, at, desc);
    const tools::TuneRecord& r = block.Record();
    std::vector<std::string> locals;
    tools::ResourceWriter body;
    tools::AppendTuneRecord(body, r, locals);
    vrk::MemoryInputStream input(body.Data().data(), static_cast<uint32_t>(body.Size()));
    record = new vrk::TuneData;
    read = record->Read(input) && style.Read(UIRecord::Of(record.Get()), at + shift);
  }
  vrk::RefPtr<vrk::TuneData> record;
  UITextStyle style;
  bool read = false;
};

TEST(TextLayoutTest, AHolderLaysTextOutInItsStyleAndFitsItsBackdrop) {
  RunOnEe([] {
    SampleFont font;
    Style style("sample_font");
    ASSERT_TRUE(style.read);
    EXPECT_EQ(style.style.colour[0], 1.0f);
    UITextHolder holder;
    holder.Init(&style.style);
    ASSERT_TRUE(holder.CreateText(vrk::Vector3(-100.0f, 50.0f, 0.0f), Text("hi"), nullptr, 1.0f));
    EXPECT_EQ(holder.GetText()->GetBatch().GetColour(), 0xFFFF0000u);
    holder.CreateBackdrop(vrk::Vector4(0.0f, 0.0f, 0.0f, 0.5f), true, vrk::Vector4(1.0f, 1.0f, 1.0f, 1.0f), false,
                          false, 4.0f);
    auto fits = [&holder] {
      const UIRect bounds = holder.GetBounds();
      const UIShapeVertex* quad = holder.GetBackdrop()->GetQuad();
      EXPECT_FLOAT_EQ(quad[0].x, (bounds.x0 - 6.0f + 320.0f) / 640.0f);
      EXPECT_FLOAT_EQ(quad[0].y, (240.0f - (bounds.y0 + 2.0f)) / 480.0f);
      EXPECT_FLOAT_EQ(quad[2].x, (bounds.x1 + 6.0f + 320.0f) / 640.0f);
      EXPECT_FLOAT_EQ(quad[2].y, (240.0f - (bounds.y1 - 2.0f)) / 480.0f);
      EXPECT_EQ(quad[0].z, 4.0f);
    };
    fits();
    const float narrow = holder.GetBackdrop()->GetQuad()[2].x;
    holder.SetText(Text("hello there"));
    fits();
    EXPECT_GT(holder.GetBackdrop()->GetQuad()[2].x, narrow);
    EXPECT_EQ(holder.GetBackdrop()->GetFrameFlags(), 0x40u);
    // The position in layout units, the move included.
    holder.MoveBy(vrk::Vector3(10.0f, -4.0f, 0.0f));
    EXPECT_FLOAT_EQ(holder.GetPosition().x, -90.0f);
    EXPECT_FLOAT_EQ(holder.GetPosition().y, 46.0f);
    holder.Release(true);
    EXPECT_EQ(holder.GetText(), nullptr);
  });
}

TEST(TextLayoutTest, AHolderWithoutItsFontOrStyleMakesNoText) {
  RunOnEe([] {
    SampleFont font;
    Style missing("no_such_font");
    UITextHolder holder;
    EXPECT_FALSE(holder.CreateText(vrk::Vector3(), Text("hi"), nullptr, 1.0f));  // no style
    holder.Init(&missing.style);
    EXPECT_FALSE(holder.CreateText(vrk::Vector3(), Text("hi"), nullptr, 1.0f));
    EXPECT_EQ(holder.GetText(), nullptr);
    holder.SetText(Text("ignored"));
    // A style that runs past its block does not read.
    Style cut("sample_font", 20);
    EXPECT_FALSE(cut.read);
  });
}

// The sample font, the string table "ui/menu" ({"title": "Options"}) and a
// package with the locator "label" at layout (-100, 50).
struct StaticTexts {
  SampleFont font;
  vrk::RefPtr<vrk::RefObject> table, late;
  tools::UIPackageDesc desc;
  vrk::RefPtr<UIPackage> package;

  StaticTexts() {
    vrk::StringTableType::Create();
    table = AddTable("ui/menu");
    desc.locators.push_back({"label", -1, {}, {-100.0f, 50.0f, 0.0f}});
  }
  static vrk::RefObject* AddTable(const char* name) { return uitest::ReadStringTable(name, {{"title", "Options"}}); }
  ~StaticTexts() {
    package = nullptr;
    table = nullptr;
    late = nullptr;
    vrk::StringTableType::Destroy();
  }
  static tools::UIStaticTextDesc Record(const char* key) {
    tools::UIStaticTextDesc t;
    t.name = "label";
    t.style.font = "sample_font";
    t.key = key;
    t.table = "ui/menu";
    return t;
  }
  std::unique_ptr<UIStaticTextItem> Make(const tools::UIStaticTextDesc& t) {
    desc.namedRecords.push_back({"text", tools::AddUIStaticText(desc.records, t)});
    package = uitest::ReadPackage(desc, "ui/statics");
    auto item = std::make_unique<UIStaticTextItem>(package->FindRecord(vrk::Symbol("text")));
    return item;
  }
};

// The glyphs the item's text shows.
uint32_t Glyphs(UIStaticTextItem& item) {
  const UITextBlock* block = item.GetHolder().GetText();
  return block != nullptr ? block->GetBatch().GetVertexCount() / 4 : 0;
}

TEST(UIStaticText, AMissingKeyShowsADotThenTheKeyAndTheTable) {
  RunOnEe([] {
    StaticTexts fx;
    auto item = fx.Make(StaticTexts::Record("absent"));
    ASSERT_TRUE(item->Load(fx.package.Get()));
    EXPECT_EQ(Glyphs(*item), 1u);  // "."
    item->SetTextByKey(vrk::Symbol("absent"));
    // "Key: <absent>" and "not in ui/menu": 12 + 12 glyphs on two rows.
    EXPECT_EQ(Glyphs(*item), 24u);
    EXPECT_EQ(item->GetHolder().GetText()->GetLineCount(), 2);
    item->SetTextByKey(vrk::Symbol("title"));
    EXPECT_EQ(Glyphs(*item), 7u);
    EXPECT_STREQ(item->GetName(), "label");
    EXPECT_FLOAT_EQ(item->GetPosition().x, -100.0f);
  });
}

TEST(UIStaticText, FittingShortensAWiderTextToAnEllipsis) {
  RunOnEe([] {
    StaticTexts fx;
    auto item = fx.Make(StaticTexts::Record("title"));
    ASSERT_TRUE(item->Load(fx.package.Get()));
    item->SetTextFitted(Text("MMM"), 3);
    const float limit = item->GetTextWidth();
    item->SetTextFitted(Text("ab"), 3);  // narrower: unchanged
    EXPECT_EQ(Glyphs(*item), 2u);
    item->SetTextFitted(Text("MMMMMMMM"), 3);
    EXPECT_LE(item->GetTextWidth(), limit);
    EXPECT_LT(Glyphs(*item), 8u);
    EXPECT_GE(Glyphs(*item), 2u);
    // The last glyph is the ellipsis (the font draws it with '^'), after 'M's.
    const UIGlyphVertex* v = item->GetHolder().GetText()->GetBatch().GetVertices();
    const float lastU = v[4 * (Glyphs(*item) - 1)].u;
    const float firstU = v[0].u;
    item->SetTextFitted(Text("^M"), 0);
    const UIGlyphVertex* probe = item->GetHolder().GetText()->GetBatch().GetVertices();
    EXPECT_EQ(lastU, probe[0].u);
    EXPECT_EQ(firstU, probe[4].u);
  });
}

TEST(UIStaticText, AMissingLocatorTableOrFontFailsTheLoad) {
  RunOnEe([] {
    struct Case {
      const char* what;
      void (*change)(tools::UIStaticTextDesc&);
    } cases[] = {
        {"no locator", [](tools::UIStaticTextDesc& t) { t.name = "nowhere"; }},
        {"no name", [](tools::UIStaticTextDesc& t) { t.name.clear(); }},
        {"no table", [](tools::UIStaticTextDesc& t) { t.table = "ui/none"; }},
        {"no font", [](tools::UIStaticTextDesc& t) { t.style.font = "nofont"; }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      StaticTexts fx;
      tools::UIStaticTextDesc t = StaticTexts::Record("title");
      c.change(t);
      auto item = fx.Make(t);
      EXPECT_FALSE(item->Load(fx.package.Get()));
    }
  });
}

TEST(UIStaticText, AnItemWhoseTableIsMissingBuildsOnceTheTableArrives) {
  RunOnEe([] {
    StaticTexts fx;
    tools::UIStaticTextDesc t = StaticTexts::Record("title");
    t.table = "ui/late";
    auto item = fx.Make(t);
    EXPECT_FALSE(item->Load(fx.package.Get()));
    EXPECT_EQ(Glyphs(*item), 0u);
    fx.late = StaticTexts::AddTable("ui/late");
    ASSERT_TRUE(item->Load(fx.package.Get())) << "not marked built by the failed attempt";
    EXPECT_EQ(Glyphs(*item), 7u);
  });
}

TEST(UIStaticText, ColoursFollowTheRecordAndResetRebuildsLazily) {
  RunOnEe([] {
    StaticTexts fx;
    tools::UIStaticTextDesc t = StaticTexts::Record("title");
    t.colourable = 0;
    t.style.colour = {0.0f, 1.0f, 0.0f, 1.0f};
    auto item = fx.Make(t);
    ASSERT_TRUE(item->Load(fx.package.Get()));
    auto shown = [&item] { return item->GetHolder().GetText()->GetBatch().GetColour(); };
    item->SetColour(vrk::Vector4(1.0f, 0.0f, 0.0f, 1.0f));  // not allowed by the record
    item->Update(0.0f);
    EXPECT_EQ(shown(), 0xFF00FF00u);
    hudAlphaFactor = 0.5f;  // the HUD fade reaches the shown alpha
    item->Update(0.0f);
    hudAlphaFactor = 1.0f;
    EXPECT_EQ(shown() >> 24, 127u);
    item->RestoreColour();
    EXPECT_EQ(shown(), 0xFF00FF00u);

    item->SetTextByKey(vrk::Symbol("absent"));
    item->Reset();  // emptied: nothing to draw until the next build
    EXPECT_EQ(Glyphs(*item), 0u);
    item->Update(0.0f);
    EXPECT_EQ(Glyphs(*item), 7u);  // the record's text again: "Options"
  });
}

}  // namespace
