// The "texfont" type (the pixmap fonts) and the fonts' text-macro tables
// that ExpandTextEscapes reads.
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

// Sets up the fonts' text-macro tables, empty.
void InitTextEscapes();
// The number of macros in the tables.
int GetTextMacroCount();

}  // namespace vrk
