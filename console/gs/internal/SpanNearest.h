// The nearest-texel sample of level 0 on 4-pixel groups, stepping as the
// one-pixel loop does (floats pixel by pixel, not the fast loops' fixed
// point): for the spans of a texture with differing filters that the
// nearest filter takes wholly, and for nearest textures under fog or an
// alpha test NEVER folded away. It shares the bilinear loop's stages.
#pragma once
#include "console/gs/internal/Pixel.h"

namespace console::gs::raster {

// Sixteen-bit texels (raw values in the low half of each lane) as RGBA8,
// as Expand16 turns each: 5-bit channels shifted up, alpha TA1 where the
// top bit is set, else TA0, or 0 for a black texel under AEM.
struct Expand16x4 {
  const __m128i ta0, ta1, aem;
  Expand16x4(uint8_t t0, uint8_t t1, bool aemOn)
      : ta0(_mm_set1_epi32(static_cast<int32_t>(uint32_t{t0} << 24))),
        ta1(_mm_set1_epi32(static_cast<int32_t>(uint32_t{t1} << 24))),
        aem(_mm_set1_epi32(aemOn ? -1 : 0)) {}
  __attribute__((always_inline)) __m128i operator()(__m128i v) const {
    const __m128i rgb = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, _mm_set1_epi32(0x1F)), 3),
                                                  _mm_slli_epi32(_mm_and_si128(v, _mm_set1_epi32(0x3E0)), 6)),
                                     _mm_slli_epi32(_mm_and_si128(v, _mm_set1_epi32(0x7C00)), 9));
    const __m128i top = _mm_cmpeq_epi32(_mm_and_si128(v, _mm_set1_epi32(0x8000)), _mm_set1_epi32(0x8000));
    const __m128i black = _mm_and_si128(aem, _mm_cmpeq_epi32(_mm_and_si128(v, _mm_set1_epi32(0x7FFF)), _mm_setzero_si128()));
    return _mm_or_si128(rgb, Select(top, ta1, _mm_andnot_si128(black, ta0)));
  }
};

// The texels of four lanes' wrapped coordinates (lanes outside `live`
// read nothing and give 0).
template <int kFmt>
struct NearestTexels4 {
  const LevelZeroTexels<kFmt> texel;
  const Expand16x4 expand;
  NearestTexels4(const DrawState& d, const uint8_t* mem)
      : texel(d, mem), expand(d.tex.ta0, d.tex.ta1, d.tex.aem) {}
  __attribute__((always_inline)) __m128i operator()(int live, __m128i iu, __m128i iv) const {
    alignas(16) int32_t xa[4], ya[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xa), iu);
    _mm_store_si128(reinterpret_cast<__m128i*>(ya), iv);
    if constexpr (kFmt == 16) {
      // The four texels' raw values into the low halves of the lanes through
      // registers (a vector load of narrower stores would wait on them), and
      // expanded at once. Every lane reads: the tables keep its address
      // inside local memory, and lanes outside `live` are not stored.
      auto raw = [&](int k) __attribute__((always_inline)) {
        const uint32_t e = (texel.texRow[ya[k] & 1023] + texel.texCol[xa[k] & 1023]) & texel.texMask;
        uint16_t v;
        std::memcpy(&v, texel.mem + 2 * e, 2);
        return static_cast<int>(v);
      };
      __m128i v = _mm_cvtsi32_si128(raw(0));
      v = _mm_insert_epi16(v, raw(1), 2);
      v = _mm_insert_epi16(v, raw(2), 4);
      v = _mm_insert_epi16(v, raw(3), 6);
      return expand(v);
    } else {
      uint32_t t[4];
      for (int k = 0; k < 4; ++k) t[k] = (live >> k & 1) ? texel(xa[k], ya[k]) : 0;
      return Make4(t[0], t[1], t[2], t[3]);
    }
  }
};

// The texture function on two pixels' 16-bit lanes, by TFX.
__attribute__((always_inline)) inline __m128i NearestTextureFunction(int tfx, __m128i p, __m128i t, __m128i alphaLanes, bool tcc) {
  switch (tfx) {
    case 0: return TextureFunction2<0>(p, t, alphaLanes, tcc);
    case 1: return TextureFunction2<1>(p, t, alphaLanes, tcc);
    case 2: return TextureFunction2<2>(p, t, alphaLanes, tcc);
    default: return TextureFunction2<3>(p, t, alphaLanes, tcc);
  }
}

// The texel of a span's first pixel as 16-bit lanes r g b a of two pixels.
template <int kFmt>
__m128i FirstTexel2(const DrawState& d, const uint8_t* mem, const Attrs& start) {
  const TexLevel& tl0 = d.tex.level[0];
  const Wrap4 wrapU(d.tex.wms, tl0.w, tl0.minu, tl0.maxu), wrapV(d.tex.wmt, tl0.h, tl0.minv, tl0.maxv);
  const __m128 ph[4] = {_mm_set1_ps(start.f), _mm_set1_ps(start.s), _mm_set1_ps(start.t), _mm_set1_ps(start.q)};
  const TexelUv4 uv(d);
  __m128 u, v;
  uv(ph, u, v);
  const NearestTexels4<kFmt> texels(d, mem);
  const __m128i t = _mm_unpacklo_epi8(texels(1, wrapU(Floor4(u)), wrapV(Floor4(v))), _mm_setzero_si128());
  return _mm_unpacklo_epi64(t, t);
}

template <int kFmt, int kZ, bool kBlend>
void NearestSpan4(const DrawState& d, int y, int x0, int x1, const Attrs& start, const Attrs& dx) {
  uint8_t* mem = DrawMemory();
  const TextureState& tex = d.tex;
  const bool tcc = tex.tcc;
  const int tfx = tex.tfx;
  const TexLevel& tl0 = tex.level[0];
  const Wrap4 wrapU(tex.wms, tl0.w, tl0.minu, tl0.maxu), wrapV(tex.wmt, tl0.h, tl0.minv, tl0.maxv);
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const NearestTexels4<kFmt> texels(d, mem);
  // S, T and Q that do not step (adding zero leaves each as it is, or turns
  // -0 into 0, which floors alike): every pixel takes the first one's texel,
  // read once.
  if (dx.s == 0.0f && dx.t == 0.0f && dx.q == 0.0f) {
    const __m128i t2 = FirstTexel2<kFmt>(d, mem, start);
    WalkGroups4<kZ, kBlend, false>(d, y, mem, x0, x1, start, dx, [&](int, const __m128*, __m128, __m128, __m128i& p01, __m128i& p23) __attribute__((always_inline)) {
      p01 = NearestTextureFunction(tfx, p01, t2, alphaLanes, tcc), p23 = NearestTextureFunction(tfx, p23, t2, alphaLanes, tcc);
    });
    return;
  }
  WalkGroups4<kZ, kBlend>(d, y, mem, x0, x1, start, dx, [&](int live, const __m128*, __m128 u, __m128 v, __m128i& p01, __m128i& p23) __attribute__((always_inline)) {
    const __m128i tv = texels(live, wrapU(Floor4(u)), wrapV(Floor4(v)));
    const __m128i t01 = _mm_unpacklo_epi8(tv, zero), t23 = _mm_unpackhi_epi8(tv, zero);
    p01 = NearestTextureFunction(tfx, p01, t01, alphaLanes, tcc), p23 = NearestTextureFunction(tfx, p23, t23, alphaLanes, tcc);
  });
}

// The nearest loop Loop<kFmt, kZ, kBlend>::kSpan for a vector state's
// texture of 16, 24 or 32 bits (nullptr for others, and for depth test NEVER).
template <template <int, int, bool> class Loop>
SpanFn PickNearestLoop(const DrawState& d) {
  const int z = !d.zte ? 0 : d.ztst == 0 ? -1 : d.ztst == 1 ? 1 : d.ztst;
  if (z < 0) return nullptr;
  const bool blend = BlendChanges(d);
  auto byDepth = [&]<int kFmt>() -> SpanFn {
    switch (z) {
      case 0: return blend ? Loop<kFmt, 0, true>::kSpan : Loop<kFmt, 0, false>::kSpan;
      case 1: return blend ? Loop<kFmt, 1, true>::kSpan : Loop<kFmt, 1, false>::kSpan;
      case 2: return blend ? Loop<kFmt, 2, true>::kSpan : Loop<kFmt, 2, false>::kSpan;
      default: return blend ? Loop<kFmt, 3, true>::kSpan : Loop<kFmt, 3, false>::kSpan;
    }
  };
  switch (FullFormat(d.tex.psm)) {
    case 32: return byDepth.template operator()<32>();
    case 24: return byDepth.template operator()<24>();
    case 16: return byDepth.template operator()<16>();
    default: return nullptr;
  }
}

// The nearest 4-pixel loop (PickNearestLoop of NearestSpan4).
SpanFn PickNearestSpan4(const DrawState& d);
// The same 8 pixels at a time (AVX2), for wide states.
SpanFn PickNearestSpan8(const DrawState& d);

}  // namespace console::gs::raster
