// The 8-lane loops on two rows at once: a primitive's rows 2n and 2n + 1
// go together in tiles of 4 x 2 pixels, which in the paired layouts
// (DrawState::fbPairs8, zPairs8) are 8 elements in a row of memory: one load
// and one store a tile for the frame and the depth buffer, in place of the
// blends and split stores of a one-row group, and half the lanes wasted at a
// short row's ends. The lanes' values come from each row's own start as in
// FastRows8, so the same bits; rows without a partner go to FastRows8.
#pragma once
#include "console/gs/internal/SpanWide.h"

#include "console/gs/internal/WideBegin.h"

namespace console::gs::raster {

template <int kTexBits, bool kStq, int kZ, bool kBlend, bool kModulate>
void TileRows8(const DrawState& d, const SpanRow* rows, int count, const Attrs& dx) {
  static_assert(!kStq, "the tile loops read texels by UV");
  const EightLanes<PairTiles, kTexBits, kZ, kBlend, kModulate> L(d, dx);
  const __m256i steps = L.attrSteps;

  // Rows without a partner, drawn by FastRows8 at the end (rows of one
  // primitive never share a pixel, so the order does not matter).
  constexpr int kSingles = 32;
  SpanRow singles[kSingles];
  int singleCount = 0;
  auto single = [&](const SpanRow& r) {
    if (singleCount == kSingles) FastRows8<kTexBits, kStq, kZ, kBlend, kModulate>(d, singles, kSingles, dx), singleCount = 0;
    singles[singleCount++] = r;
  };

  // Rows A (2n) and B (2n + 1); false when the pair is better drawn row by
  // row (copied texels that do not line up with the tiles: a tile's texels
  // are one load where the pair's texel rows are paired as the frame's rows
  // are and U is a multiple of 4 at each tile).
  auto pair = [&](const SpanRow& A, const SpanRow& B, auto flatTag) {
    const int xt0 = std::min(A.x0, B.x0) & ~3, xEnd = std::max(A.x1, B.x1);
    const uint32_t iA = static_cast<uint32_t>(xt0 - A.x0), iB = static_cast<uint32_t>(xt0 - B.x0);
    // Each row's r g b a f s t q in 16.16 at the first tile, then attribute
    // `at` of both rows in their lanes.
    const __m256i fA = _mm256_add_epi32(Fixed16x8(A.a), _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(iA)), steps));
    const __m256i fB = _mm256_add_epi32(Fixed16x8(B.a), _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(iB)), steps));
    // Interleaved, lo = A0 B0 A1 B1 | A4 B4 A5 B5 and hi = A2 B2 A3 B3 | A6
    // B6 A7 B7: an attribute's pair of values is one permute away from the
    // tile's lanes (row A in lanes 0 1 4 5, row B in 2 3 6 7).
    const __m256i lo = _mm256_unpacklo_epi32(fA, fB), hi = _mm256_unpackhi_epi32(fA, fB);
    // Each half of lo and hi in both halves (one cross-lane move each), then
    // the pair's values by an in-lane shuffle.
    const __m256i halves[4] = {_mm256_permute2x128_si256(lo, lo, 0x00), _mm256_permute2x128_si256(hi, hi, 0x00),
                               _mm256_permute2x128_si256(lo, lo, 0x11), _mm256_permute2x128_si256(hi, hi, 0x11)};
    auto first = [&](int at, __m256i lanes) __attribute__((always_inline)) {
      const __m256i h = halves[(at & 4) / 2 + (at & 2) / 2];  // A's lane in lo or hi, low or high half
      const __m256i pair = (at & 1) != 0 ? _mm256_shuffle_epi32(h, 0xFA) : _mm256_shuffle_epi32(h, 0x50);
      return _mm256_add_epi32(pair, lanes);
    };
    LaneRun run;
    run.u = first(5, L.lu);
    uint32_t eB = 0;
    if (L.rowFixed) {  // T does not step: lane 6 is each row's Fixed16(t)
      run.rowE = L.texRow[static_cast<uint32_t>(_mm256_extract_epi32(fA, 6) >> 16) & L.vmask];
      eB = L.texRow[static_cast<uint32_t>(_mm256_extract_epi32(fB, 6) >> 16) & L.vmask];
    }
    if (L.unitU) {
      const int32_t uA = _mm256_cvtsi256_si32(run.u) >> 16, uB = _mm256_extract_epi32(run.u, 2) >> 16;
      if (!(uA == uB && (uA & 3) == 0 && eB == run.rowE + 2)) return false;
    }
    run.fixedRow = L.Ramp(static_cast<int32_t>(run.rowE), static_cast<int32_t>(eB), _mm256_setzero_si256());
    run.r = first(0, L.lr), run.g = first(1, L.lg), run.b = first(2, L.lb), run.a = first(3, L.la);
    run.v = first(6, L.lv);
    run.fbRow = d.FbRow(A.y), run.zRow = d.ZRow(A.y);
    run.x0 = xt0, run.x1 = xEnd;
    run.lo = L.Ramp(A.x0 - 1, B.x0 - 1, _mm256_setzero_si256()), run.hi = L.Ramp(A.x1, B.x1, _mm256_setzero_si256());
    run.zBase[0] = FixedDepth(A.a.z) + static_cast<int64_t>(static_cast<int32_t>(iA)) * L.dz;
    run.zBase[1] = FixedDepth(B.a.z) + static_cast<int64_t>(static_cast<int32_t>(iB)) * L.dz;
    L.StartDepth(run);
    if (L.unitU) L.template Walk<decltype(flatTag)::value, true>(run);
    else L.template Walk<decltype(flatTag)::value, false>(run);
    return true;
  };
  for (int i = 0; i < count; ++i) {
    const SpanRow& A = rows[i];
    if ((A.y & 1) == 0 && i + 1 < count && rows[i + 1].y == A.y + 1) {
      const SpanRow& B = rows[++i];
      if (L.flat ? pair(A, B, std::true_type{}) : pair(A, B, std::false_type{})) continue;
      single(A), single(B);
      continue;
    }
    single(A);
  }
  if (singleCount != 0) FastRows8<kTexBits, kStq, kZ, kBlend, kModulate>(d, singles, singleCount, dx);
}

}  // namespace console::gs::raster

#include "console/gs/internal/WideEnd.h"

namespace console::gs::raster {

// Perspective rows go one at a time (FastRows8), and only under MODULATE
// (PickFastSpan gives the others the 4-pixel loops); the others in pairs.
template <int kTexBits, bool kStq, int kZ, bool kBlend>
SpanLoops PickWideTfx(int tfx) {
  if constexpr (kStq) {
    return {&FastSpan8<kTexBits, kStq, kZ, kBlend, true>, &FastRows8<kTexBits, kStq, kZ, kBlend, true>};
  } else {
    if (tfx == 0) return {&FastSpan8<kTexBits, kStq, kZ, kBlend, true>, &TileRows8<kTexBits, kStq, kZ, kBlend, true>};
    return {&FastSpan8<kTexBits, kStq, kZ, kBlend, false>, &TileRows8<kTexBits, kStq, kZ, kBlend, false>};
  }
}

template <int kTexBits, bool kStq>
SpanLoops PickWideZ(int z, bool blend, int tfx) {
  switch (z) {
    case 0: return blend ? PickWideTfx<kTexBits, kStq, 0, true>(tfx) : PickWideTfx<kTexBits, kStq, 0, false>(tfx);
    case 1: return blend ? PickWideTfx<kTexBits, kStq, 1, true>(tfx) : PickWideTfx<kTexBits, kStq, 1, false>(tfx);
    case 2: return blend ? PickWideTfx<kTexBits, kStq, 2, true>(tfx) : PickWideTfx<kTexBits, kStq, 2, false>(tfx);
    default: return blend ? PickWideTfx<kTexBits, kStq, 3, true>(tfx) : PickWideTfx<kTexBits, kStq, 3, false>(tfx);
  }
}

}  // namespace console::gs::raster

// The loops of a texture format: each of FastRows8 and TileRows8 is compiled
// in one unit (FastRows8 in SpanWide<bits>Uv.cpp, the depth-tested forms in
// SpanWide<bits>UvZ.cpp; TileRows8 in SpanTile<bits>Uv.cpp), the others
// declaring it, which keeps each unit's compile time down.
#define VX_WIDE_FORMS_Z(F, kBits, kZ) F(kBits, kZ, false, false) F(kBits, kZ, false, true) F(kBits, kZ, true, false) F(kBits, kZ, true, true)
// The forms without a depth comparison (no test, ALWAYS) and with one (GEQUAL, GREATER).
#define VX_WIDE_FORMS_UNTESTED(F, kBits) VX_WIDE_FORMS_Z(F, kBits, 0) VX_WIDE_FORMS_Z(F, kBits, 1)
#define VX_WIDE_FORMS_TESTED(F, kBits) VX_WIDE_FORMS_Z(F, kBits, 2) VX_WIDE_FORMS_Z(F, kBits, 3)
#define VX_WIDE_FORMS(F, kBits) VX_WIDE_FORMS_UNTESTED(F, kBits) VX_WIDE_FORMS_TESTED(F, kBits)
#define VX_ROWS_SIGNATURE (const DrawState&, const SpanRow*, int, const Attrs&)
#define VX_FAST_ROWS(kBits, kZ, kBlend, kMod) template void FastRows8<kBits, false, kZ, kBlend, kMod> VX_ROWS_SIGNATURE;
#define VX_EXTERN_FAST_ROWS(kBits, kZ, kBlend, kMod) extern VX_FAST_ROWS(kBits, kZ, kBlend, kMod)
#define VX_TILE_ROWS(kBits, kZ, kBlend, kMod) template void TileRows8<kBits, false, kZ, kBlend, kMod> VX_ROWS_SIGNATURE;
#define VX_EXTERN_TILE_ROWS(kBits, kZ, kBlend, kMod) extern VX_TILE_ROWS(kBits, kZ, kBlend, kMod)
// The perspective loops (MODULATE only): FastRows8 in SpanWide<bits>Stq.cpp
// and, the depth-tested forms, SpanWide<bits>StqZ.cpp.
#define VX_STQ_FORMS_Z(F, kBits, kZ) F(kBits, kZ, false) F(kBits, kZ, true)
#define VX_STQ_ROWS(kBits, kZ, kBlend) template void FastRows8<kBits, true, kZ, kBlend, true> VX_ROWS_SIGNATURE;
#define VX_EXTERN_STQ_ROWS(kBits, kZ, kBlend) extern VX_STQ_ROWS(kBits, kZ, kBlend)
