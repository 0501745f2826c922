#include "tools/TexFontWriter.h"

#include "tools/ResourceWriter.h"

namespace tools {

std::vector<uint8_t> TexFontChunkBody(const TexFontDesc& font) {
  ResourceWriter w;
  w.WriteSymbolIndex(font.pixmapSymbol);
  w.WriteFloat(font.height);
  w.WriteFloat(font.fieldC);
  w.WriteFloat(font.fieldD);
  w.WriteFloat(font.fieldB);
  w.WriteU8(font.upperCaseOnly ? 1 : 0);
  w.WriteU16(static_cast<uint16_t>(font.glyphs.size()));
  for (const FontGlyphDesc& g : font.glyphs) {
    w.WriteI32(g.code);
    w.WriteFloat(g.x);
    w.WriteFloat(g.y);
    w.WriteFloat(g.width);
    w.WriteFloat(g.height);
  }
  w.Align(4);
  return w.Take();
}

ChunkFileResource TexFontResource(const std::string& name, const std::string& pixmapPath, TexFontDesc font) {
  ChunkFileResource resource;
  resource.tag = "texfont";
  resource.name = name;
  resource.locals = {pixmapPath};
  font.pixmapSymbol = 0;
  resource.body = TexFontChunkBody(font);
  return resource;
}

}  // namespace tools
