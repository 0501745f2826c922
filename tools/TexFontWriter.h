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

}  // namespace tools
