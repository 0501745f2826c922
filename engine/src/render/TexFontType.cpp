#include "render/TexFontType.h"

#include "render/TextMacros.h"

namespace vrk {

void InitTextEscapes() { ClearTextMacros(); }

}  // namespace vrk
