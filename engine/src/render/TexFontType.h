// The "texfont" type (the pixmap fonts), and the start of the text-macro
// table (render/TextMacros.h) that the fonts' escapes read.
#pragma once
#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

namespace vrk {

class TexFontType : public Singleton<TexFontType> {
 public:
  static constexpr MemCategory kCategory = kMemVrkRender;
};

inline void CreateTexFontType() { TexFontType::Create(); }
inline void DestroyTexFontType() { TexFontType::Destroy(); }

// Sets up the text-macro table, empty.
void InitTextEscapes();

}  // namespace vrk
