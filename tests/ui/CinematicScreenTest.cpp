// The cinematic screen's display: texts with a font are laid out and drawn
// in their colour and current alpha; texts without one are kept only; a
// message stands low in the middle and leaves after its time.
#include "ui/CinematicScreen.h"

#include <gtest/gtest.h>

#include "UIMenuRig.h"
#include "support/EeRunner.h"

namespace {

using console::test::RunOnEe;

TEST(CinematicScreenTest, TextsWithAFontAreDrawnAndFollowTheirAlpha) {
  RunOnEe([] {
    uitest::SampleFont font;
    CinematicScreen screen;
    CinematicScreen::Text text;
    text.id = vrk::Symbol("title");
    text.text = vrk::UTF8String("hello");
    screen.Show(text);
    EXPECT_EQ(screen.GetGlyphs(text.id), nullptr) << "no font: kept, not drawn";
    ASSERT_NE(screen.Find(text.id), nullptr);

    text.font = vrk::RefPtr<vrk::PixmapFont>(font.Get());
    screen.Show(text);
    EXPECT_EQ(screen.GetTextCount(), 1) << "the same id is replaced";
    const UIGlyphBatch* glyphs = screen.GetGlyphs(text.id);
    ASSERT_NE(glyphs, nullptr);
    EXPECT_EQ(glyphs->GetVertexCount(), 4u * 5u) << "four vertices a glyph";
    const uint32_t opaque = glyphs->GetColour();
    ASSERT_TRUE(screen.Fade(text.id, 1.0f, 0.0f));
    screen.Update(0.5f);
    EXPECT_NE(screen.GetGlyphs(text.id)->GetColour(), opaque) << "the alpha reaches the glyphs";
    screen.Draw();

    CinematicScreen::Message message;
    message.text = vrk::UTF8String("go");
    message.font = text.font;
    message.seconds = 1.0f;
    screen.ShowMessage(message);
    const CinematicScreen::Text* shown = screen.Find(CinematicScreen::MessageId());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->x, CinematicScreen::kMessageX);
    EXPECT_EQ(shown->y, CinematicScreen::kMessageY);
    ASSERT_NE(screen.GetGlyphs(CinematicScreen::MessageId()), nullptr);
    screen.Update(1.0f);
    EXPECT_EQ(screen.Find(CinematicScreen::MessageId()), nullptr) << "its time is up";
    EXPECT_NE(screen.Find(text.id), nullptr) << "an untimed text stays";
    screen.Clear();
    EXPECT_EQ(screen.GetTextCount(), 0);
  });
}

}  // namespace
