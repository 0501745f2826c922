// The rasteriser's per-draw state: everything the pixel pipeline needs,
// gathered from the registers when they change.
#pragma once
#include <cstdint>

#include "console/gs/Texture.h"

namespace console::gs {

struct DrawState {
  int ctxt = 0;
  bool iip = false, tme = false, fge = false, abe = false, fst = false;
  // Frame and depth buffers.
  Surface fb, zb;
  uint32_t fbmsk = 0;
  int fbBits = 32;  // 32, 24 or 16
  bool zmsk = false;
  int zBits = 32;
  uint32_t zMax = 0xFFFFFFFFu;
  // Scissor, inclusive, in pixels.
  int scx0 = 0, scx1 = 0, scy0 = 0, scy1 = 0;
  int scanmsk = 0;
  // TEST.
  bool ate = false;
  int atst = 1, aref = 0, afail = 0;
  bool date = false, datm = false, zte = false;
  int ztst = 1;
  // ALPHA and the rest of the output stage.
  int ba = 0, bb = 0, bc = 0, bd = 0, fix = 0;
  bool pabe = false, fba = false, colclamp = true, dthe = false;
  int dimx[4][4] = {};
  int fogR = 0, fogG = 0, fogB = 0;
  TextureState tex;

  // The fast span path: 24/32-bit frame, no fog, alpha or destination alpha
  // test, and a texture (if any) in a 32/24/16/8/4-bit format sampled nearest
  // or bilinear from level 0. Column offsets of the frame, depth and texture
  // are tabled.
  bool fast = false;
  void (*fastSpan)() = nullptr;  // the span function specialised for this state
  // States off the fast path: the general pipeline's span loop with texel
  // reads specialised on the texture's format (nullptr: the one-pixel
  // reference loop).
  void (*fullSpan)() = nullptr;
  // Whether the span loops may work on 4 pixels at a time: 32-bit column
  // layouts in the frame and depth buffers (pixels 4n..4n+3 of a row lie at
  // elements e, e+1, e+4, e+5), and no overlap between the frame, depth and
  // texture (every level), so the order of reads and writes inside a group
  // cannot show.
  bool vector = false;
  bool fbGroup4 = false, zGroup4 = false;
  // Whether large primitives may be drawn in bands of rows on several
  // threads at once: the buffers lie apart and no two rows of the frame or
  // depth buffer share memory.
  bool bands = false;
  // Whether pixels 8m..8m+7 of rows 2n and 2n + 1 fill the 16 elements from
  // a multiple of 16 (row 2n at 0, 1, 4, 5, 8, 9, 12, 13, row 2n + 1 at the
  // others): a flat fill may store them 4 elements at a time.
  bool fbPairs8 = false, zPairs8 = false;
  // Whether the span loops may work on 8 pixels at a time (AVX2 loops): a
  // vector state whose frame and depth buffers have the 8-pixel groups above,
  // on a host with AVX2.
  bool wide = false;
  void (*narrowSpan)() = nullptr;  // the 4-pixel loop of a wide state, for its short spans
  void (*fastRows)() = nullptr;    // a wide state's loop over a primitive's rows (nullptr: span by span)
  bool copySprites = false;        // fastRows is the copy's, which takes a sprite's rows at once (BilinearCopySprite)
  uint32_t fbCol[2048] = {}, zCol[2048] = {};
  // The rows' part of the frame and depth buffers' row bases (all but bp *
  // perBlock), tabled with the columns: FbRow(y) and ZRow(y) are
  // Surface::RowBase(y) at one read, where that takes a multiply and three
  // reads of the layout, which the span loops paid each row.
  uint32_t fbRowPart[2048] = {}, zRowPart[2048] = {};
  uint32_t fbBase = 0, zBase = 0;  // bp * perBlock
  uint32_t FbRow(int y) const { return fbBase + fbRowPart[y & 2047]; }
  uint32_t ZRow(int y) const { return zBase + zRowPart[y & 2047]; }
  uint32_t texRow[1024] = {}, texCol[1024] = {};
  // Whether texture columns 8m..8m+7 lie at elements e + 0, 1, 4, 5, 8, 9,
  // 12, 13 (the 32-bit layouts): a row of 8 texels loads as a frame group does.
  bool texEights = false;
  // Whether texture rows 2n and 2n + 1 (n = 0..511) start 16 elements from
  // a multiple of 16 and two further on (the 32-bit layouts): each pair of
  // texel rows fills whole lines, as the frame's rows do under fbPairs8.
  bool texRowPairs = false;
  uint64_t fbKey = ~0ull, zKey = ~0ull, texKey = ~0ull;  // what the tables were built for
  uint64_t primitive = 0;  // counts the primitives drawn: spans of one primitive may share work
  // A level-0 texture magnified and minified by different filters: the
  // 4-pixel loops of the linear and the nearest filter, and the one-pixel
  // loop for spans that change filter (MixedFilterSpan).
  void (*linearSpan)() = nullptr;
  void (*nearestSpan)() = nullptr;
  void (*mixedSpan)() = nullptr;
};

// Whether the frame buffer needs reading for this draw (blending, masks,
// destination alpha test).
bool NeedsDestination(const DrawState& d);

// Turns the 4-pixel span loops off or on (on by default); the tests draw the
// same scenes both ways and compare.
void SetVectorSpans(bool on);

// Turns the span loops' drawing of a primitive's rows in batches off or on
// (on by default); off, every row goes through the span loop on its own.
// The tests draw the same scenes both ways and compare.
void SetRowBatches(bool on);

// Turns drawing a screen copy's sprite as a whole off or on (on by default);
// off, its rows go to the copy's row batches. The tests draw the same
// scenes both ways and compare.
void SetSpriteCopies(bool on);

// Turns the 8-pixel span loops off or on (on by default where the host has
// AVX2); off, the 4-pixel loops serve their states. The tests draw the same
// scenes both ways and compare.
void SetWideSpans(bool on);
// Whether the host's CPU has what the 8-pixel loops need (AVX2).
bool HostHasWideSpans();

// Turns the general pipeline's specialised span loops off or on (on by
// default); off, such states take the one-pixel reference loop. The tests
// draw the same scenes both ways and compare.
void SetFullSpans(bool on);

// Turns drawing large primitives in bands of rows on several host threads
// off or on (on by default where the host has more than one CPU); the
// result is the same either way.
void SetDrawInBands(bool on);
// Whether the helper threads pause while the host is busy or they do not
// pay (on by default). The tests turn it off, so that bands are drawn on a
// busy host too.
void SetBandsPausable(bool on);

// Brackets a transfer to the GS (a DMA channel's run): while it lasts,
// more primitives are on their way, so the helper threads wait for them
// awake instead of sleeping between batches.
void BeginFeeding();
void EndFeeding();

// Turns timing of the drawing off or on (off by default): on, the GS's
// statistics add up the host time-stamp counter ticks spent drawing
// primitives.
void SetDrawTiming(bool on);

}  // namespace console::gs
