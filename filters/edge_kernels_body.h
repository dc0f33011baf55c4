// The fast pair convolutions, written once over a lane type and instantiated by each
// vector implementation file (SSE2, AVX2, AVX-512) for its own instruction set.
//
// Everything here has internal linkage, so every file that includes this header
// compiles its own copy with its own target. The vector files include it inside their
// target region, after the headers listed here, so that no library code is parsed
// inside the region.
//
// A lane type L provides Word (lanes of 16-bit signed values), kLanes, Load (kLanes
// bytes widened), Store (kLanes lanes narrowed with saturation to 0..255), LoadWide and
// StoreWide (2 kLanes bytes as two words, in an order of L's own that the one undoes
// for the other), Add, Sub, Max, Abs, MaxAbs (max(|a|, |b|)), Splat and the unsigned
// MulHigh ((a * b) >> 16); kSobelHalves, the words Sobel's walks are wide (2 where the
// registers hold two words of state, else 1); and kStreams<halves>, with StoreStream
// and StoreWideStream (Store and StoreWide to an address aligned to their width, past
// the caches) and Fence (orders those stores before any later ones) when it is true.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filters/edge_kernels.h"
#include "filters/response_scaler.h"

// The kernels' building blocks, inlined into the row loops even where the compiler
// would not on its own (it would pass lanes through memory).
#define MIRVAK_KERNEL_INLINE inline __attribute__((always_inline))

namespace mirvak {
// Internal linkage on purpose: each vector file compiles its own copy for its target
// (see above), which a named namespace would merge across them.
namespace {  // NOLINT(cert-dcl59-cpp)

// Lanes with arithmetic, so that the kernel formulas below read as formulas.
template <class L>
struct Lanes {
  typename L::Word w;
};

template <class L>
MIRVAK_KERNEL_INLINE Lanes<L> operator+(Lanes<L> a, Lanes<L> b) { return {L::Add(a.w, b.w)}; }
template <class L>
MIRVAK_KERNEL_INLINE Lanes<L> operator-(Lanes<L> a, Lanes<L> b) { return {L::Sub(a.w, b.w)}; }
template <class L>
MIRVAK_KERNEL_INLINE Lanes<L> Abs(Lanes<L> a) { return {L::Abs(a.w)}; }
template <class L>
MIRVAK_KERNEL_INLINE Lanes<L> Max(Lanes<L> a, Lanes<L> b) { return {L::Max(a.w, b.w)}; }

// kHalves words of lanes side by side: kHalves * kLanes consecutive bytes as 16-bit
// lanes, loaded with L::Load (one word) or L::LoadWide (two), stored the same way.
template <class L, int32_t kHalves>
struct Strip {
  Lanes<L> part[kHalves];
};

template <class L, int32_t kHalves>
MIRVAK_KERNEL_INLINE Strip<L, kHalves> operator+(const Strip<L, kHalves>& a,
                                                 const Strip<L, kHalves>& b) {
  Strip<L, kHalves> s;
  for (int32_t k = 0; k < kHalves; ++k) s.part[k] = a.part[k] + b.part[k];
  return s;
}

template <class L, int32_t kHalves>
MIRVAK_KERNEL_INLINE Strip<L, kHalves> operator-(const Strip<L, kHalves>& a,
                                                 const Strip<L, kHalves>& b) {
  Strip<L, kHalves> s;
  for (int32_t k = 0; k < kHalves; ++k) s.part[k] = a.part[k] - b.part[k];
  return s;
}

// Makes the compiler hold the strip's value as it is: the sums are then formed once, where
// they are written, instead of again from the loaded bytes at each use, which would keep
// the bytes live as well (and, with the 8 vector registers of the 32-bit build, on the
// stack).
template <class L, int32_t kHalves>
MIRVAK_KERNEL_INLINE void Pin(Strip<L, kHalves>& s) {
  for (int32_t k = 0; k < kHalves; ++k) {
    typename L::Word w = s.part[k].w;
    // "v": any vector register the target has (with AVX-512, zmm16-31 too).
    asm("" : "+v"(w));
    s.part[k].w = w;
  }
}

template <class L, int32_t kHalves>
MIRVAK_KERNEL_INLINE Strip<L, kHalves> LoadStrip(const uint8_t* p) {
  Strip<L, kHalves> s;
  if constexpr (kHalves == 1) {
    s.part[0].w = L::Load(p);
  } else {
    L::LoadWide(p, s.part[0].w, s.part[1].w);
  }
  return s;
}

template <class L, int32_t kHalves, bool kStream>
MIRVAK_KERNEL_INLINE void StoreStrip(uint8_t* p, const Strip<L, kHalves>& s) {
  if constexpr (kHalves == 1) {
    if constexpr (kStream) {
      L::StoreStream(p, s.part[0].w);
    } else {
      L::Store(p, s.part[0].w);
    }
  } else if constexpr (kStream) {
    L::StoreWideStream(p, s.part[0].w, s.part[1].w);
  } else {
    L::StoreWide(p, s.part[0].w, s.part[1].w);
  }
}

// The 3x3 bytes of one channel around kLanes consecutive bytes: row 0 is the stored
// row before the centre row, l, c and r the pixel to the left, the byte, the pixel to
// the right.
template <class L>
struct Neighbourhood {
  Lanes<L> l0, c0, r0, l1, c1, r1, l2, c2, r2;
};

template <class L>
inline Neighbourhood<L> LoadNeighbourhood(const uint8_t* above, const uint8_t* centre,
                                          const uint8_t* below, ptrdiff_t x, ptrdiff_t c) {
  Neighbourhood<L> n;
  n.l0 = {L::Load(above + x - c)};
  n.c0 = {L::Load(above + x)};
  n.r0 = {L::Load(above + x + c)};
  n.l1 = {L::Load(centre + x - c)};
  n.c1 = {L::Load(centre + x)};
  n.r1 = {L::Load(centre + x + c)};
  n.l2 = {L::Load(below + x - c)};
  n.c2 = {L::Load(below + x)};
  n.r2 = {L::Load(below + x + c)};
  return n;
}

// The scale (kScaleMultiplyHigh): byte = min(255, (t * multiplier) >> 16); Store
// saturates.
template <class L>
struct MultiplyHighScale {
  explicit MultiplyHighScale(const ResponseScaler& s) : multiplier(L::Splat(s.multiplier)) {}
  MIRVAK_KERNEL_INLINE Lanes<L> Apply(Lanes<L> t) const { return {L::MulHigh(t.w, multiplier)}; }
  typename L::Word multiplier;
};

// --- The kernels, as formulas over the neighbourhood. Every sum stays within
// +-765, so 16-bit lanes hold them exactly. ---

// Kernel 0: A = c1 - r1, B = c1 - c0; |A| + |B|.
struct DifferencePair {
  template <class L>
  static Lanes<L> Response(const Neighbourhood<L>& n) {
    return Abs(n.c1 - n.r1) + Abs(n.c1 - n.c0);
  }
};

// How far ahead along its row each of Sobel's row loads asks for the bytes to be fetched.
// A band's walks read all of its rows and the two either side at once and write its
// rows, more streams than the hardware prefetcher follows at the pace of the AVX-512
// loops: with this, a 3840x2160 24-bit step took about 20 % less time natively and 10 %
// in the 32-bit build (with bands of 4 rows; 768 to 1536 bytes measured alike). Pictures that stay in the caches gain nothing, nor do the
// slower AVX2 loops, and neither loses. Only walks of kSobelPrefetchWalkBytes and more
// prefetch: the narrower SSE2 and 32-bit AVX2 walks are slower than memory anyway.
constexpr ptrdiff_t kSobelPrefetchBytes = 1024;
constexpr int32_t kSobelPrefetchWalkBytes = 32;

// Kernel 1 (Sobel): A = (r0 - l0) + 2 (r1 - l1) + (r2 - l2),
// B = (l0 + 2 c0 + r0) - (l2 + 2 c2 + r2). Computed as |A| + |B| = max(|A + B|, |A - B|)
// with A + B = 2 P and A - B = 2 Q, P = u0 + h1 - v2 and Q = u2 + h1 - v0, from each
// stored row's sums u = r + c, v = l + c and h = r - l. The response is even, and the
// formula hands over half of it, max(|P|, |Q|): its range has step 2. Sobel walks down
// columns (WalkColumn) instead of going along rows, kHalves words of lanes wide: one
// word of kLanes bytes (L::Load), or two from 2 kLanes bytes (L::LoadWide).
struct SobelPair {
  template <class L, int32_t kHalves>
  struct RowSums {
    Strip<L, kHalves> u, v, h;
  };

  template <class L, int32_t kHalves>
  static MIRVAK_KERNEL_INLINE RowSums<L, kHalves> SumsOf(const uint8_t* row, ptrdiff_t x,
                                                         ptrdiff_t c) {
    // h and u first, and v = u - h from them: at most three words of a row are live
    // while its sums are formed.
    const Strip<L, kHalves> r = LoadStrip<L, kHalves>(row + x + c);
    // Walks narrower than 32 bytes would ask for every cache line four times or more.
    // The address is formed as a number: near the picture's end it lies past the rows,
    // where a prefetch is harmless but a pointer must not point.
    if constexpr (kHalves * L::kLanes >= kSobelPrefetchWalkBytes) {
      __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(row + x) +
                                                       kSobelPrefetchBytes),
                         0, 3);
    }
    RowSums<L, kHalves> sums;
    sums.h = r - LoadStrip<L, kHalves>(row + x - c);
    sums.u = r + LoadStrip<L, kHalves>(row + x);
    Pin(sums.h);
    Pin(sums.u);
    sums.v = sums.u - sums.h;
    return sums;
  }

  // Output rows first..first+kRows-1 at bytes x..x+kHalves*kLanes-1, walking down the
  // column: every stored row is loaded and summed once, and its sums serve the three
  // output rows around it. Only P's and Q's first terms, u0 + h1 and h1 - v0, and the
  // centre row's u and v carry from one row to the next: four words of state per half.
  template <class L, int32_t kHalves, int32_t kRows, bool kStream>
  static MIRVAK_KERNEL_INLINE void WalkColumn(const uint8_t* src, ptrdiff_t src_stride,
                                              uint8_t* dst, ptrdiff_t dst_stride, int32_t first,
                                              ptrdiff_t x, ptrdiff_t c,
                                              const MultiplyHighScale<L>& scale) {
    const uint8_t* row = src + (first - 1) * src_stride;
    const RowSums<L, kHalves> above = SumsOf<L, kHalves>(row, x, c);
    RowSums<L, kHalves> centre = SumsOf<L, kHalves>(row + src_stride, x, c);
    Strip<L, kHalves> p_part = above.u + centre.h;
    Strip<L, kHalves> q_part = centre.h - above.v;
    row += 2 * src_stride;
    uint8_t* out = dst + first * dst_stride + x;
#pragma GCC unroll 16
    for (int32_t i = 0; i < kRows; ++i) {
      const RowSums<L, kHalves> below = SumsOf<L, kHalves>(row, x, c);
      const Strip<L, kHalves> p = p_part - below.v;
      const Strip<L, kHalves> q = q_part + below.u;
      // The next row's terms first, so that the centre row's sums are free before the
      // bytes are formed: at most seven words are live at any point of a row.
      p_part = centre.u + below.h;
      q_part = below.h - centre.v;
      Pin(p_part);
      Pin(q_part);
      centre.u = below.u;
      centre.v = below.v;
      Strip<L, kHalves> byte;
      for (int32_t k = 0; k < kHalves; ++k) {
        byte.part[k] = scale.Apply({L::MaxAbs(p.part[k].w, q.part[k].w)});
      }
      StoreStrip<L, kHalves, kStream>(out, byte);
      row += src_stride;
      out += dst_stride;
    }
  }
};

// Kernel 2: A = c1 - r0, B = r1 - c0; |A| + |B|.
struct CrossPair {
  template <class L>
  static Lanes<L> Response(const Neighbourhood<L>& n) {
    return Abs(n.c1 - n.r0) + Abs(n.r1 - n.c0);
  }
};

// --- The passes. ---

// The pair convolution's border, row by row: pixels 0 and width-1 of row y from their
// neighbours, and rows 0 and height-1 as copies of rows 1 and height-2 once those are
// complete. This gives the bytes that filling all rows first and then all columns gives.
inline void FillPairBorder(uint8_t* dst, ptrdiff_t dst_stride, int32_t y, int32_t width,
                           int32_t height, int32_t c) {
  uint8_t* out = dst + y * dst_stride;
  std::memcpy(out, out + c, static_cast<size_t>(c));
  std::memcpy(out + static_cast<ptrdiff_t>(width - 1) * c, out + static_cast<ptrdiff_t>(width - 2) * c,
              static_cast<size_t>(c));
  const size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(c);
  if (y == 1) std::memcpy(dst, out, row_bytes);
  if (y == height - 2) std::memcpy(dst + (height - 1) * dst_stride, out, row_bytes);
}

// Output rows per band of Sobel's column walk: the rows go in bands, each band across its
// width, and down the band's rows at each lanes, so that each stored row's sums stay in
// registers for the three output rows that need them. Every stored row is loaded by one
// band, and the rows either side of a band by two: taller bands load less, but walks
// down many rows defeat the hardware's prefetching. Measured interleaved on every level
// of both builds, 8 rows took 5-15 % less time than 4 nearly everywhere (pictures in the
// cache and beyond it alike); 12 and 16 were slower again beyond the cache.
constexpr int32_t kBandRows = 8;

// One band's column walks across bytes begin..end-1, kHalves words (kBytes) at a time;
// kRows is the band's height. The last walk
// ends at end and may overlap the one before it, with the same values. With kStream the
// walks between the band's first and last write past the caches, which needs every
// output row aligned alike (a stride that is a multiple of kBytes) and a Fence at the
// end of the pass; the first walk is then an ordinary one up to the first aligned byte.
// Not inlined, so that each band height's loop is allocated registers on its own (and
// can be found in the disassembly: scripts/bench spills).
template <class L, int32_t kHalves, int32_t kRows, bool kStream>
__attribute__((noinline)) void WalkBand(const uint8_t* src, int32_t src_stride, uint8_t* dst,
                                        int32_t dst_stride, int32_t first, int32_t begin,
                                        int32_t end, int32_t c, const MultiplyHighScale<L>& scale) {
  constexpr int32_t kBytes = kHalves * L::kLanes;
  int32_t x = begin;
  if constexpr (kStream) {
    const uint8_t* const first_lanes = dst + static_cast<ptrdiff_t>(first) * dst_stride + begin;
    const uintptr_t address = reinterpret_cast<uintptr_t>(first_lanes);
    const int32_t misalignment = static_cast<int32_t>(address % kBytes);
    if (misalignment != 0) {
      SobelPair::WalkColumn<L, kHalves, kRows, false>(src, src_stride, dst, dst_stride, first,
                                                      x, c, scale);
      x += kBytes - misalignment;
    }
  }
  for (; x + kBytes <= end; x += kBytes) {
    SobelPair::WalkColumn<L, kHalves, kRows, kStream>(src, src_stride, dst, dst_stride, first,
                                                      x, c, scale);
  }
  if (x < end) {
    SobelPair::WalkColumn<L, kHalves, kRows, false>(src, src_stride, dst, dst_stride, first,
                                                    end - kBytes, c, scale);
  }
}

// WalkBand for a band of rows rows, 1 to kRows: the last band's shorter walks are fixed
// at their own height too, so that every walk is unrolled in full.
template <class L, int32_t kHalves, int32_t kRows, bool kStream>
inline void WalkBandOfHeight(int32_t rows, const uint8_t* src, int32_t src_stride, uint8_t* dst,
                             int32_t dst_stride, int32_t first, int32_t begin, int32_t end,
                             int32_t c, const MultiplyHighScale<L>& scale) {
  if constexpr (kRows > 1) {
    if (rows < kRows) {
      WalkBandOfHeight<L, kHalves, kRows - 1, kStream>(rows, src, src_stride, dst, dst_stride,
                                                       first, begin, end, c, scale);
      return;
    }
  }
  WalkBand<L, kHalves, kRows, kStream>(src, src_stride, dst, dst_stride, first, begin, end, c,
                                       scale);
}

// Sobel's rows 1..height-2, band by band, with or without streaming, and the border.
template <class L, int32_t kHalves, bool kStream>
void SobelBands(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                int32_t width, int32_t height, int32_t c, const MultiplyHighScale<L>& scale) {
  const int32_t begin = c;
  const int32_t end = (width - 1) * c;
  for (int32_t first = 1; first <= height - 2; first += kBandRows) {
    const int32_t rows = first + kBandRows < height - 1 ? kBandRows : height - 1 - first;
    WalkBandOfHeight<L, kHalves, kBandRows, kStream>(rows, src, src_stride, dst, dst_stride,
                                                     first, begin, end, c, scale);
    for (int32_t y = first; y < first + rows; ++y) {
      FillPairBorder(dst, dst_stride, y, width, height, c);
    }
  }
  if constexpr (kStream) L::Fence();
}

// Sobel on lanes L: kSobelHalves words a walk where the row's interior is that wide,
// else one; written past the caches when the output is large and L can.
template <class L, int32_t kHalves>
void SobelPass(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
               int32_t width, int32_t height, int32_t c, const MultiplyHighScale<L>& scale) {
  if constexpr (kHalves > 1) {
    if ((static_cast<int64_t>(width) - 2) * c < kHalves * L::kLanes) {
      SobelPass<L, 1>(src, src_stride, dst, dst_stride, width, height, c, scale);
      return;
    }
  }
  if constexpr (L::template kStreams<kHalves>) {
    if (dst_stride % (kHalves * L::kLanes) == 0 &&
        static_cast<int64_t>(dst_stride) * height >= kStreamedOutputBytes) {
      SobelBands<L, kHalves, true>(src, src_stride, dst, dst_stride, width, height, c, scale);
      return;
    }
  }
  SobelBands<L, kHalves, false>(src, src_stride, dst, dst_stride, width, height, c, scale);
}

// Rows 1..height-2 of kernel 0 or 2, bytes c..(width-1)*c-1 of each, kLanes at a time,
// and the border. The last lanes of a row end at its last interior byte and may overlap
// lanes already written, with the same values.
template <class L, class Formula>
void PairRows(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
              int32_t width, int32_t height, int32_t c, const MultiplyHighScale<L>& scale) {
  const int32_t begin = c;
  const int32_t end = (width - 1) * c;
  for (int32_t y = 1; y <= height - 2; ++y) {
    const uint8_t* centre = src + static_cast<ptrdiff_t>(y) * src_stride;
    const uint8_t* above = centre - src_stride;
    const uint8_t* below = centre + src_stride;
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dst_stride;
    int32_t x = begin;
    for (; x + L::kLanes <= end; x += L::kLanes) {
      const Neighbourhood<L> n = LoadNeighbourhood<L>(above, centre, below, x, c);
      L::Store(out + x, scale.Apply(Formula::template Response<L>(n)).w);
    }
    if (x < end) {
      const Neighbourhood<L> n = LoadNeighbourhood<L>(above, centre, below, end - L::kLanes, c);
      L::Store(out + end - L::kLanes, scale.Apply(Formula::template Response<L>(n)).w);
    }
    FillPairBorder(dst, dst_stride, y, width, height, c);
  }
}

// The pair convolution on lanes L, for the pictures and scales where lanes pay: rows of
// at least kLanes interior bytes, and a scale with a multiply-high form. Every other
// call is the reference's.
template <class L>
void PairPass(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
              int32_t width, int32_t height, int32_t c, int32_t kernel, double scale) {
  const ResponseScaler scaler = MakeResponseScaler(scale, PairResponseRange(kernel));
  if (scaler.form != kScaleMultiplyHigh || height < 3 ||
      (static_cast<int64_t>(width) - 2) * c < L::kLanes) {
    ReferencePairConvolution(src, src_stride, dst, dst_stride, width, height, c, kernel, scale);
    return;
  }
  const MultiplyHighScale<L> lane_scale(scaler);
  switch (kernel) {
    case 0:
      PairRows<L, DifferencePair>(src, src_stride, dst, dst_stride, width, height, c, lane_scale);
      break;
    case 1:
      SobelPass<L, L::kSobelHalves>(src, src_stride, dst, dst_stride, width, height, c,
                                    lane_scale);
      break;
    default:
      PairRows<L, CrossPair>(src, src_stride, dst, dst_stride, width, height, c, lane_scale);
      break;
  }
}

}  // namespace
}  // namespace mirvak
