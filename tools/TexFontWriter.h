// The writer of "texfont" chunks: a pixmap font's pixmap path (a symbol of
// the chunk's local list), its four values and its glyph rectangles.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ChunkFileWriter.h"

namespace tools {

struct FontGlyphDesc {
  int32_t code = 0;
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;  // y from the pixmap's top
};

struct TexFontDesc {
  uint16_t pixmapSymbol = 0;  // index into the chunk's symbol list
  float height = 0.0f, fieldC = 0.0f, fieldD = 0.0f, fieldB = 0.0f;
  bool upperCaseOnly = false;
  std::vector<FontGlyphDesc> glyphs;
};

// The chunk payload: uint16 symbol, 4 floats (height, C, D, B), uint8 flag,
// uint16 glyph count, glyphs {int32 code, 4 floats}.
std::vector<uint8_t> TexFontChunkBody(const TexFontDesc& font);

// A "texfont" resource of that name whose pixmap is pixmapPath.
ChunkFileResource TexFontResource(const std::string& name, const std::string& pixmapPath, TexFontDesc font);

// The sample data's pixel font: ASCII 33-126 as 5 x 7 glyphs on a 128 x 64
// PSMCT32 sheet (white with full alpha on transparent black), 16 glyphs a
// row in 6 x 8 cells from the top-left. A blank has no glyph: it advances by
// the space width. Metrics in pixels of a 512 x 448 screen: height 7, space
// width 6, letter spacing 1, line gap 2.
struct SampleFontSheet {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> image;  // the sheet's texture image
  TexFontDesc font;
};
SampleFontSheet SampleFont();
// Whether pixel (x, y) of the glyph of code (from its top-left; 0-4, 0-6) is
// lit; false outside the glyph and for codes the font lacks.
bool SampleFontPixel(int32_t code, int x, int y);
// The sheet as the "texture" sheetPath, then the "texfont" name on it.
std::vector<ChunkFileResource> SampleFontResources(const std::string& name, const std::string& sheetPath);

}  // namespace tools
