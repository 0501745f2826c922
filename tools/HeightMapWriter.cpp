#include "tools/HeightMapWriter.h"

#include "tools/ResourceWriter.h"

namespace tools {

std::vector<uint8_t> WriteHeightMapBody(const HeightMapDesc& d) {
  ResourceWriter w;
  w.WriteFloat(d.minX);
  w.WriteFloat(d.maxX);
  w.WriteFloat(d.minY);
  w.WriteFloat(d.maxY);
  w.WriteI32(d.width);
  w.WriteI32(d.count ? *d.count : static_cast<int32_t>(d.samples.size()));
  w.WriteI32(d.base);
  w.WriteI32(d.defaultHeight);
  for (uint16_t s : d.samples) w.WriteU16(s);
  return w.Take();
}

ChunkFileResource HeightMapResource(const std::string& name, const HeightMapDesc& desc) {
  ChunkFileResource resource;
  resource.tag = "heightmp";
  resource.name = name;
  resource.body = WriteHeightMapBody(desc);
  return resource;
}

}  // namespace tools
