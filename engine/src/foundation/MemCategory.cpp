#include "foundation/MemCategory.h"

#include <array>
#include <cstddef>

namespace vrk {
namespace {

#define VRK_MEM_CATEGORY_INFO(number, ident, text, owner) MemCategoryInfo{number, text, MemCategoryOwner::owner},
constexpr MemCategoryInfo kList[] = {VRK_MEM_CATEGORIES(VRK_MEM_CATEGORY_INFO)};
#undef VRK_MEM_CATEGORY_INFO

// The list is in number order from 0 with no gap, so a number indexes it.
constexpr bool InNumberOrder() {
  for (size_t i = 0; i < std::size(kList); ++i)
    if (kList[i].number != i) return false;
  return true;
}
static_assert(InNumberOrder(), "memory categories are listed in number order from 0");
static_assert(std::size(kList) <= kAllocatorCategory, "the allocators' category stays unnamed");

// The engine's names are there from load; the others are named at start-up.
constexpr std::array<const char*, kNumMemCategories> EngineNames() {
  std::array<const char*, kNumMemCategories> names{};
  for (const MemCategoryInfo& c : kList)
    if (c.owner == MemCategoryOwner::Engine) names[c.number] = c.name;
  return names;
}

constinit std::array<const char*, kNumMemCategories> g_memCategoryNames = EngineNames();

}  // namespace

const MemCategoryInfo* FindMemCategory(MemCategory number) {
  return number < std::size(kList) ? &kList[number] : nullptr;
}

void NameMemCategories(MemCategoryOwner owner) {
  for (const MemCategoryInfo& c : kList)
    if (c.owner == owner) SetMemCategoryName(c.number, c.name);
}

void SetMemCategoryName(uint32_t i, const char* text) {
  g_memCategoryNames[i % kNumMemCategories] = text;
}

const char* GetMemCategoryName(uint32_t i) {
  const char* name = g_memCategoryNames[i % kNumMemCategories];
  return name ? name : "";
}

}  // namespace vrk
