#include "render/TexFontType.h"

#include "foundation/Symbol.h"

namespace vrk {
namespace {

// Macro name -> glyph code.
Map<Symbol, uint16_t, SymbolIndexLess>& TextMacros() {
  static Map<Symbol, uint16_t, SymbolIndexLess> macros{kMemVrkRender};
  return macros;
}

}  // namespace

void InitTextEscapes() { TextMacros().clear(); }

int GetTextMacroCount() { return static_cast<int>(TextMacros().size()); }

}  // namespace vrk
