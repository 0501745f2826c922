// The 8-pixel loops on two rows at once: a primitive's rows 2n and 2n + 1
// go together in tiles of 4 x 2 pixels, which in the paired layouts
// (DrawState::fbPairs8, zPairs8) are 8 elements in a row of memory: one load
// and one store a tile for the frame and the depth buffer, in place of the
// blends and split stores of a one-row group, and half the lanes wasted at a
// short row's ends. The lanes' values come from each row's own start as in
// FastRows8, so the same bits; rows without a partner go to FastRows8.
#pragma once
#include <cstddef>

#include "console/gs/internal/SpanWide.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace console::gs::raster {

// Lane k of a tile is pixel TilePixels()[k] of row A (lanes 0 1 4 5) or of
// row B (lanes 2 3 6 7, the blend mask kRowBLanes), in memory order.
inline constexpr int kRowBLanes = 0xCC;
inline __m256i TilePixels() { return _mm256_setr_epi32(0, 1, 0, 1, 2, 3, 2, 3); }
// Fixed16 of an Attrs' eight floats (r g b a f s t q) at once: the same
// product, bounds (min and max take NaN to the upper bound, as Bound does)
// and truncation.
static_assert(offsetof(Attrs, q) == 7 * sizeof(float), "Attrs' floats lie in a row");
inline __m256i Fixed16x8(const Attrs& a) {
  __m256 v = _mm256_mul_ps(_mm256_loadu_ps(&a.r), _mm256_set1_ps(65536.0f));
  v = _mm256_max_ps(_mm256_min_ps(v, _mm256_set1_ps(2147483520.0f)), _mm256_set1_ps(-2147483648.0f));
  return _mm256_cvttps_epi32(v);
}
inline __m256i LoadTile(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void StoreTile(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
// a in row A's lanes, b in row B's.
inline __m256i PerRow(int32_t a, int32_t b) {
  return _mm256_blend_epi32(_mm256_set1_epi32(a), _mm256_set1_epi32(b), kRowBLanes);
}

template <int kTexBits, bool kStq, int kZ, bool kBlend, bool kModulate>
void TileRows8(const DrawState& d, const SpanRow* rows, int count, const Attrs& dx) {
  static_assert((kTexBits == 32 || kTexBits == 24) && !kStq, "the tile loops read texels by UV");
  uint8_t* mem = DrawMemory();
  const uint32_t fbMask = d.fb.mask, zMask = d.zb.mask;
  const uint32_t keep = d.fbmsk | (d.fbBits == 24 ? 0xFF000000u : 0);
  const bool zwrite = !d.zmsk;
  const TextureState& tex = d.tex;
  const uint32_t* const zCol = d.zCol;
  const uint32_t* const fbCol = d.fbCol;
  const uint32_t* const texRow = d.texRow;
  const uint32_t* const texCol = d.texCol;
  const uint32_t zMax = d.zMax;
  const bool repeat = tex.wms == 0 && tex.wmt == 0;
  const int umask = tex.level[0].w - 1, vmask = tex.level[0].h - 1;
  const uint32_t texMask = tex.level[0].surf.mask;
  const bool aem = tex.aem, tcc = tex.tcc;
  const int tfx = kModulate ? 0 : tex.tfx;
  const uint8_t ta0 = tex.ta0;

  const SpanSteps& st = StepsFor(d, dx);
  const bool flat = (st.fixedStep[0] | st.fixedStep[1] | st.fixedStep[2] | st.fixedStep[3]) == 0;
  const __m256i tilePixels = TilePixels();
  auto step4 = [&](int i) { return _mm256_set1_epi32(static_cast<int32_t>(4u * static_cast<uint32_t>(st.fixedStep[i]))); };
  const __m256i sr = step4(0), sg = step4(1), sb = step4(2), sa = step4(3), su = step4(4), sv = step4(5);
  auto laneSteps = [&](int i) {
    return _mm256_mullo_epi32(tilePixels, _mm256_set1_epi32(static_cast<int32_t>(st.fixedStep[i])));
  };
  const __m256i lr = laneSteps(0), lg = laneSteps(1), lb = laneSteps(2), la = laneSteps(3);
  const __m256i lu = laneSteps(4), lv = laneSteps(5);
  // The steps in the order of Attrs (f and q do not step here).
  const __m256i steps = _mm256_setr_epi32(st.fixedStep[0], st.fixedStep[1], st.fixedStep[2], st.fixedStep[3], 0,
                                          st.fixedStep[4], st.fixedStep[5], 0);
  const __m256i vumask = _mm256_set1_epi32(umask), vvmask = _mm256_set1_epi32(vmask);
  const bool rowFixed = repeat && st.fixedStep[5] == 0;
  // Texels copied one to a pixel (see FastRows8): where a pair's texel rows
  // are paired as the frame's rows are, and U is a multiple of 4 at each
  // tile, the tile's texels are one load too.
  const bool unitU = rowFixed && d.texEights && st.fixedStep[4] == 0x10000 && umask >= 7;

  const __m256i zero = _mm256_setzero_si256();
  const __m256i allLanes = _mm256_set1_epi32(-1);
  const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
  const __m256i zKeepBits = _mm256_set1_epi32(d.zBits == 24 ? static_cast<int32_t>(0xFF000000u) : 0);
  const __m256i zCmpMask = _mm256_set1_epi32(d.zBits == 24 ? 0xFFFFFF : -1);
  const __m256i vkeep = _mm256_set1_epi32(static_cast<int32_t>(keep));
  const __m256i fbaBit = _mm256_set1_epi32(d.fba ? INT32_MIN : 0);
  const BlendEight blend(d);
  const bool plainStore = !kBlend && keep == 0;
  const int64_t dz = FixedDepthStep(dx.z);
  const __m256i dz4 = _mm256_set1_epi64x(4 * dz);

  auto depth = [&](int64_t z) {
    const int64_t zi = z >> 16;
    const uint32_t v = zi <= 0 ? 0u : zi >= 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(zi);
    return std::min(v, zMax);
  };
  __m256i vr = zero, vg = zero, vb = zero, va = zero, vu = zero, vv = zero, fixedRow = zero;
  auto colours = [&](__m256i& p0, __m256i& p1) {
    __m256i rg = _mm256_packs_epi32(_mm256_srai_epi32(vr, 16), _mm256_srai_epi32(vg, 16));
    __m256i bal = _mm256_packs_epi32(_mm256_srai_epi32(vb, 16), _mm256_srai_epi32(va, 16));
    rg = _mm256_min_epi16(_mm256_max_epi16(rg, zero), _mm256_set1_epi16(255));
    bal = _mm256_min_epi16(_mm256_max_epi16(bal, zero), _mm256_set1_epi16(255));
    const __m256i rb = _mm256_unpacklo_epi16(rg, bal), ga = _mm256_unpackhi_epi16(rg, bal);
    p0 = _mm256_unpacklo_epi16(rb, ga), p1 = _mm256_unpackhi_epi16(rb, ga);
  };
  auto gather = [&](__m256i iu, __m256i iv) {
    const __m256i col = _mm256_i32gather_epi32(reinterpret_cast<const int*>(texCol), iu, 4);
    const __m256i row = rowFixed ? fixedRow : _mm256_i32gather_epi32(reinterpret_cast<const int*>(texRow), iv, 4);
    const __m256i e = _mm256_and_si256(_mm256_add_epi32(row, col), _mm256_set1_epi32(static_cast<int32_t>(texMask)));
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(mem), e, 4);
  };
  auto texels = [&](__m256i iu, __m256i iv) {
    if (repeat) return gather(_mm256_and_si256(iu, vumask), _mm256_and_si256(iv, vvmask));
    alignas(32) int32_t wu[8], wv[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(wu), iu);
    _mm256_store_si256(reinterpret_cast<__m256i*>(wv), iv);
    for (int k = 0; k < 8; ++k) wu[k] = tex.WrapU(0, wu[k]), wv[k] = tex.WrapV(0, wv[k]);
    return gather(_mm256_load_si256(reinterpret_cast<const __m256i*>(wu)),
                  _mm256_load_si256(reinterpret_cast<const __m256i*>(wv)));
  };

  // Rows without a partner, drawn by FastRows8 at the end (rows of one
  // primitive never share a pixel, so the order does not matter).
  constexpr int kSingles = 32;
  SpanRow singles[kSingles];
  int singleCount = 0;
  auto single = [&](const SpanRow& r) {
    if (singleCount == kSingles) FastRows8<kTexBits, kStq, kZ, kBlend, kModulate>(d, singles, kSingles, dx), singleCount = 0;
    singles[singleCount++] = r;
  };

  constexpr int kChunk = 8;
  alignas(32) __m256i texelsOf[kChunk], liveOf[kChunk];
  int bitsOf[kChunk];
  // Rows A (2n) and B (2n + 1); false when the pair is better drawn row by
  // row (copied texels that do not line up with the tiles).
  auto pair = [&](const SpanRow& A, const SpanRow& B, auto flatTag) {
    constexpr bool kFlat = decltype(flatTag)::value;
    const int xt0 = std::min(A.x0, B.x0) & ~3, xEnd = std::max(A.x1, B.x1);
    const uint32_t iA = static_cast<uint32_t>(xt0 - A.x0), iB = static_cast<uint32_t>(xt0 - B.x0);
    // Each row's r g b a f s t q in 16.16 at the first tile, then attribute
    // `at` of both rows in their lanes.
    const __m256i fA = _mm256_add_epi32(Fixed16x8(A.a), _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(iA)), steps));
    const __m256i fB = _mm256_add_epi32(Fixed16x8(B.a), _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(iB)), steps));
    auto first = [&](int at) {
      const __m256i index = _mm256_set1_epi32(at);
      return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(fA, index), _mm256_permutevar8x32_epi32(fB, index), kRowBLanes);
    };
    const __m256i u0 = first(5);
    uint32_t eA = 0, eB = 0;
    if (rowFixed) {
      eA = texRow[static_cast<uint32_t>(Fixed16(A.a.t) >> 16) & vmask];
      eB = texRow[static_cast<uint32_t>(Fixed16(B.a.t) >> 16) & vmask];
    }
    bool loaded = false;
    if (unitU) {
      const int32_t uA = _mm256_cvtsi256_si32(u0) >> 16, uB = _mm256_extract_epi32(u0, 2) >> 16;
      loaded = uA == uB && (uA & 3) == 0 && eB == eA + 2;
      if (!loaded) return false;
    }
    fixedRow = PerRow(static_cast<int32_t>(eA), static_cast<int32_t>(eB));
    vr = _mm256_add_epi32(first(0), lr), vg = _mm256_add_epi32(first(1), lg);
    vb = _mm256_add_epi32(first(2), lb), va = _mm256_add_epi32(first(3), la);
    vu = _mm256_add_epi32(u0, lu), vv = _mm256_add_epi32(first(6), lv);

    const uint32_t fbRow = d.fb.RowBase(static_cast<uint32_t>(A.y)), zRow = d.zb.RowBase(static_cast<uint32_t>(A.y));
    const __m256i lo = PerRow(A.x0 - 1, B.x0 - 1), hi = PerRow(A.x1, B.x1);
    const int innerFrom = std::max(A.x0, B.x0), innerTo = std::min(A.x1, B.x1);

    // Depth in 48.16, 64-bit lanes when no lane of either row needs
    // clamping: zA holds lanes 0 2 4 6, zB lanes 1 3 5 7.
    int64_t zsA = FixedDepth(A.a.z) + static_cast<int64_t>(static_cast<int32_t>(iA)) * dz;
    int64_t zsB = FixedDepth(B.a.z) + static_cast<int64_t>(static_cast<int32_t>(iB)) * dz;
    const int tiles = (xEnd - xt0 + 3) / 4;
    auto inRange = [&](int64_t z0) {
      int64_t span = 0, last = 0;
      return !__builtin_mul_overflow(static_cast<int64_t>(tiles) * 4 - 1, dz, &span) &&
             !__builtin_add_overflow(z0, span, &last) && z0 >= 0 && last >= 0 &&
             (z0 >> 16) <= static_cast<int64_t>(zMax) && (last >> 16) <= static_cast<int64_t>(zMax);
    };
    const bool zLanes = kZ != 0 && inRange(zsA) && inRange(zsB);
    __m256i zA = zero, zB = zero;
    if (zLanes) {
      zA = _mm256_setr_epi64x(zsA, zsB, zsA + 2 * dz, zsB + 2 * dz);
      zB = _mm256_setr_epi64x(zsA + dz, zsB + dz, zsA + 3 * dz, zsB + 3 * dz);
    }
    __m256i flat0 = zero, flat1 = zero;
    if constexpr (kFlat) colours(flat0, flat1);
    auto emit = [&](int bits, __m256i live, __m256i tv, int xt) {
      __m256i p0 = flat0, p1 = flat1;
      if constexpr (!kFlat) {
        if (bits != 0) colours(p0, p1);
        vr = _mm256_add_epi32(vr, sr), vg = _mm256_add_epi32(vg, sg);
        vb = _mm256_add_epi32(vb, sb), va = _mm256_add_epi32(va, sa);
      }
      if (bits == 0) return;
      p0 = TextureFunction4(tfx, p0, _mm256_unpacklo_epi8(tv, zero), alphaLanes, tcc);
      p1 = TextureFunction4(tfx, p1, _mm256_unpackhi_epi8(tv, zero), alphaLanes, tcc);
      uint8_t* fp = mem + 4 * ((fbRow + fbCol[xt]) & fbMask);
      if (plainStore && bits == 0xFF) {
        StoreTile(fp, _mm256_or_si256(_mm256_packus_epi16(p0, p1), fbaBit));
        return;
      }
      const __m256i old = LoadTile(fp);
      if constexpr (kBlend) blend(old, p0, p1);
      __m256i out = _mm256_or_si256(_mm256_packus_epi16(p0, p1), fbaBit);
      out = _mm256_or_si256(_mm256_and_si256(old, vkeep), _mm256_andnot_si256(vkeep, out));
      StoreTile(fp, Select8(live, out, old));
    };
    // As FastRows8: in chunks, gathers of a chunk under way together before
    // the fragments; loaded texels finish each tile in one pass.
    for (int xc = xt0; xc < xEnd; xc += 4 * kChunk) {
      const int xe = std::min(xEnd, xc + 4 * kChunk);
      int n = 0;
      for (int xt = xc; xt < xe; xt += 4, ++n) {
        __m256i live = allLanes;
        if (!(xt >= innerFrom && xt + 4 <= innerTo)) {
          const __m256i vx = _mm256_add_epi32(_mm256_set1_epi32(xt), tilePixels);
          live = _mm256_and_si256(_mm256_cmpgt_epi32(vx, lo), _mm256_cmpgt_epi32(hi, vx));
        }
        __m256i zv = zero, zOld = zero;
        uint8_t* zp = nullptr;
        if constexpr (kZ != 0) {
          if (zLanes) {
            zv = _mm256_blend_epi32(_mm256_srli_epi64(zA, 16), _mm256_slli_epi64(zB, 16), 0xAA);
            zA = _mm256_add_epi64(zA, dz4), zB = _mm256_add_epi64(zB, dz4);
          } else {
            zv = _mm256_setr_epi32(static_cast<int32_t>(depth(zsA)), static_cast<int32_t>(depth(zsA + dz)),
                                   static_cast<int32_t>(depth(zsB)), static_cast<int32_t>(depth(zsB + dz)),
                                   static_cast<int32_t>(depth(zsA + 2 * dz)), static_cast<int32_t>(depth(zsA + 3 * dz)),
                                   static_cast<int32_t>(depth(zsB + 2 * dz)), static_cast<int32_t>(depth(zsB + 3 * dz)));
            zsA += 4 * dz, zsB += 4 * dz;
          }
          zp = mem + 4 * ((zRow + zCol[xt]) & zMask);
          zOld = LoadTile(zp);
          if constexpr (kZ >= 2) {
            const __m256i old = _mm256_and_si256(zOld, zCmpMask);
            const __m256i geq = _mm256_cmpeq_epi32(_mm256_max_epu32(zv, old), zv);  // zv >= old
            const __m256i pass = kZ == 2 ? geq : _mm256_andnot_si256(_mm256_cmpeq_epi32(zv, old), geq);
            live = _mm256_and_si256(live, pass);
          }
        }
        const int bits = _mm256_movemask_ps(_mm256_castsi256_ps(live));
        bitsOf[n] = bits, liveOf[n] = live;
        const __m256i iu = _mm256_srai_epi32(vu, 16), iv = _mm256_srai_epi32(vv, 16);
        vu = _mm256_add_epi32(vu, su), vv = _mm256_add_epi32(vv, sv);
        if (bits == 0) {
          if (loaded) emit(0, live, zero, xt);
          continue;
        }
        if constexpr (kZ != 0) {
          if (zwrite) StoreTile(zp, Select8(live, _mm256_or_si256(zv, _mm256_and_si256(zOld, zKeepBits)), zOld));
        }
        __m256i tv;
        const uint32_t e = loaded ? (eA + texCol[static_cast<uint32_t>(_mm256_cvtsi256_si32(iu)) & static_cast<uint32_t>(umask)]) & texMask : 0;
        if (loaded && e <= texMask - 7) tv = LoadTile(mem + 4 * e);
        else tv = texels(iu, iv);
        if constexpr (kTexBits == 24) {
          const __m256i low = _mm256_and_si256(tv, _mm256_set1_epi32(0xFFFFFF));
          __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(ta0) << 24));
          if (aem) alpha = _mm256_andnot_si256(_mm256_cmpeq_epi32(low, zero), alpha);
          tv = _mm256_or_si256(low, alpha);
        }
        if (loaded) emit(bits, live, tv, xt);
        else texelsOf[n] = tv;
      }
      if (!loaded)
        for (int g = 0; g < n; ++g) emit(bitsOf[g], liveOf[g], texelsOf[g], xc + 4 * g);
    }
    return true;
  };
  // The lines of a pair's tiles (16 pixels a line), asked for a pair ahead
  // so that they arrive while the pair before is drawn.
  auto prefetch = [&](int i) {
    if (i + 1 >= count) return;
    const SpanRow& A = rows[i];
    const SpanRow& B = rows[i + 1];
    const uint32_t fbRow = d.fb.RowBase(static_cast<uint32_t>(A.y & ~1)), zRow = d.zb.RowBase(static_cast<uint32_t>(A.y & ~1));
    for (int x = std::min(A.x0, B.x0) & ~7, xEnd = std::max(A.x1, B.x1); x < xEnd; x += 8) {
      if constexpr (kZ != 0) _mm_prefetch(reinterpret_cast<const char*>(mem + 4 * ((zRow + zCol[x]) & zMask)), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(mem + 4 * ((fbRow + fbCol[x]) & fbMask)), _MM_HINT_T0);
    }
  };
  prefetch(0);
  for (int i = 0; i < count; ++i) {
    const SpanRow& A = rows[i];
    prefetch(i + 2);
    if ((A.y & 1) == 0 && i + 1 < count && rows[i + 1].y == A.y + 1) {
      const SpanRow& B = rows[++i];
      if (flat ? pair(A, B, std::true_type{}) : pair(A, B, std::false_type{})) continue;
      single(A), single(B);
      continue;
    }
    single(A);
  }
  if (singleCount != 0) FastRows8<kTexBits, kStq, kZ, kBlend, kModulate>(d, singles, singleCount, dx);
}

}  // namespace console::gs::raster

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace console::gs::raster {

template <int kTexBits, bool kStq, int kZ, bool kBlend>
WideLoops PickWideTfx(int tfx) {
  if (tfx == 0) return {&FastSpan8<kTexBits, kStq, kZ, kBlend, true>, &TileRows8<kTexBits, kStq, kZ, kBlend, true>};
  return {&FastSpan8<kTexBits, kStq, kZ, kBlend, false>, &TileRows8<kTexBits, kStq, kZ, kBlend, false>};
}

template <int kTexBits, bool kStq>
WideLoops PickWideZ(int z, bool blend, int tfx) {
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
