// The fused edge-filter passes, written once over a lane type and instantiated by each
// implementation file (scalar, SSE2, AVX2) for its own instruction set.
//
// Everything here has internal linkage, so every file that includes this header
// compiles its own copy with its own target. The vector files include it inside their
// target region, after the headers listed here, so that no library code is parsed
// inside the region.
//
// A lane type L provides Word (lanes of 16-bit signed values, or one int32_t for the
// scalar lanes), kLanes, Load (kLanes bytes widened), Store (kLanes lanes narrowed with
// saturation to 0..255), Add, Sub, Min, Max, Abs, Zero, Splat, the unsigned
// MulHigh ((a * b) >> 16), ShiftLeft, ShiftRight (logical, by a Count) and ScaleDouble
// (the reference arithmetic, lane by lane); and kStreams, with StoreStream (Store to an
// address aligned to kLanes, past the caches) and Fence (orders those stores before any
// later ones) when it is true.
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
namespace {

// One int32_t lane: the scalar implementation, and the tails of the vector ones.
struct ScalarLanes {
  using Word = int32_t;
  using Count = int32_t;
  using Factor = double;
  static constexpr int32_t kLanes = 1;
  static constexpr bool kStreams = false;

  static Word Load(const uint8_t* p) { return *p; }
  static void Store(uint8_t* p, Word v) {
    *p = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  }
  static Word Add(Word a, Word b) { return a + b; }
  static Word Sub(Word a, Word b) { return a - b; }
  static Word Min(Word a, Word b) { return a < b ? a : b; }
  static Word Max(Word a, Word b) { return a > b ? a : b; }
  static Word Abs(Word a) { return a < 0 ? -a : a; }
  static Word Zero() { return 0; }
  static Word Splat(int32_t v) { return v; }
  static Count MakeCount(int32_t n) { return n; }
  static Factor MakeFactor(double f) { return f; }
  static Word MulHigh(Word a, Word b) {
    return static_cast<Word>((static_cast<uint32_t>(a) * static_cast<uint32_t>(b)) >> 16);
  }
  static Word ShiftLeft(Word a, Count n) {
    return static_cast<Word>(static_cast<uint32_t>(a) << n);
  }
  static Word ShiftRight(Word a, Count n) {
    return static_cast<Word>(static_cast<uint32_t>(a) >> n);
  }
  static Word ScaleDouble(Word t, Factor factor) { return ScaleResponse(t, factor); }
};

// Lanes with arithmetic, so that the kernel formulas below read as formulas.
template <class L>
struct Lanes {
  typename L::Word w;
};

template <class L>
inline Lanes<L> operator+(Lanes<L> a, Lanes<L> b) { return {L::Add(a.w, b.w)}; }
template <class L>
inline Lanes<L> operator-(Lanes<L> a, Lanes<L> b) { return {L::Sub(a.w, b.w)}; }
template <class L>
inline Lanes<L> Twice(Lanes<L> a) { return {L::Add(a.w, a.w)}; }
template <class L>
inline Lanes<L> Abs(Lanes<L> a) { return {L::Abs(a.w)}; }
template <class L>
inline Lanes<L> Min(Lanes<L> a, Lanes<L> b) { return {L::Min(a.w, b.w)}; }
template <class L>
inline Lanes<L> Max(Lanes<L> a, Lanes<L> b) { return {L::Max(a.w, b.w)}; }
template <class L>
inline Lanes<L> ZeroLanes() { return {L::Zero()}; }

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

// --- The kernels, as formulas over the neighbourhood. Every sum stays within
// +-2295, so 16-bit lanes hold them exactly. ---

// Kernel 0: A = c1 - r1, B = c1 - c0; |A| + |B|.
struct DifferencePair {
  template <class L>
  static Lanes<L> Response(const Neighbourhood<L>& n) {
    return Abs(n.c1 - n.r1) + Abs(n.c1 - n.c0);
  }
};

// Kernel 1 (Sobel): A = (r0 - l0) + 2 (r1 - l1) + (r2 - l2),
// B = (l0 + 2 c0 + r0) - (l2 + 2 c2 + r2). Computed as |A| + |B| = max(|A + B|, |A - B|)
// with A + B = 2 P and A - B = 2 Q, P = u0 + h1 - v2 and Q = u2 + h1 - v0, from each
// stored row's sums u = r + c, v = l + c and h = r - l. The response is even, and the
// formula hands over half of it, max(|P|, |Q|): its range has step 2.
struct SobelPair {
  static constexpr bool kWalksColumns = true;

  template <class L>
  static Lanes<L> Response(const Neighbourhood<L>& n) {
    const Lanes<L> p = ((n.r0 + n.c0) + (n.r1 - n.l1)) - (n.l2 + n.c2);
    const Lanes<L> q = ((n.r2 + n.c2) + (n.r1 - n.l1)) - (n.l0 + n.c0);
    return Max(Abs(p), Abs(q));
  }

  template <class L>
  struct RowSums {
    Lanes<L> u, v, h;
  };

  template <class L>
  static MIRVAK_KERNEL_INLINE RowSums<L> SumsOf(const uint8_t* row, ptrdiff_t x, ptrdiff_t c) {
    const Lanes<L> l{L::Load(row + x - c)}, m{L::Load(row + x)}, r{L::Load(row + x + c)};
    return {r + m, l + m, r - l};
  }

  // Output rows first..first+rows-1 (kRows of them when it is not 0) at lanes x, walking
  // down the column: every stored row is loaded and summed once, and its sums serve the
  // three output rows around it. Only P's and Q's first terms, u0 + h1 and h1 - v0,
  // carry from one row to the next.
  template <class L, class Scale, int32_t kRows, bool kStream>
  static MIRVAK_KERNEL_INLINE void WalkColumn(const uint8_t* src, ptrdiff_t src_stride,
                                              uint8_t* dst, ptrdiff_t dst_stride, int32_t first,
                                              int32_t rows, ptrdiff_t x, ptrdiff_t c,
                                              const Scale& scale) {
    const uint8_t* row = src + (first - 1) * src_stride;
    const RowSums<L> above = SumsOf<L>(row, x, c);
    RowSums<L> centre = SumsOf<L>(row + src_stride, x, c);
    Lanes<L> p_part = above.u + centre.h;
    Lanes<L> q_part = centre.h - above.v;
    row += 2 * src_stride;
    uint8_t* out = dst + first * dst_stride + x;
    const int32_t count = kRows > 0 ? kRows : rows;
#pragma GCC unroll 16
    for (int32_t i = 0; i < count; ++i) {
      const RowSums<L> below = SumsOf<L>(row, x, c);
      const Lanes<L> p = p_part - below.v;
      const Lanes<L> q = q_part + below.u;
      const Lanes<L> byte = scale.Apply(Max(Abs(p), Abs(q)));
      if constexpr (kStream) {
        L::StoreStream(out, byte.w);
      } else {
        L::Store(out, byte.w);
      }
      p_part = centre.u + below.h;
      q_part = below.h - centre.v;
      centre = below;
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

// Kernel 3: l2 - r0.
struct DiagonalSingle {
  template <class L>
  static Lanes<L> Response(const Neighbourhood<L>& n) { return n.l2 - n.r0; }
};

// Kernel 4: 4 c1 - (c0 + l1 + r1 + c2).
struct FourNeighbourSingle {
  template <class L>
  static Lanes<L> Response(const Neighbourhood<L>& n) {
    return Twice(Twice(n.c1)) - ((n.c0 + n.l1) + (n.r1 + n.c2));
  }
};

// Kernel 5: 8 c1 - (the eight bytes around it).
struct EightNeighbourSingle {
  template <class L>
  static Lanes<L> Response(const Neighbourhood<L>& n) {
    const Lanes<L> around = ((n.l0 + n.c0) + (n.r0 + n.l1)) + ((n.r1 + n.l2) + (n.c2 + n.r2));
    return Twice(Twice(Twice(n.c1))) - around;
  }
};

// Kernel 6: (l0 + r0 + l2 + r2) - 2 (c0 + l1 + r1 + c2) + 4 c1.
struct CornerSingle {
  template <class L>
  static Lanes<L> Response(const Neighbourhood<L>& n) {
    const Lanes<L> corners = (n.l0 + n.r0) + (n.l2 + n.r2);
    const Lanes<L> sides = (n.c0 + n.l1) + (n.r1 + n.c2);
    return (corners + Twice(Twice(n.c1))) - Twice(sides);
  }
};

// Kernel 7. Going round the ring clockwise from the top left (l0 c0 r0 r1 r2 c2 l2 l1),
// every mask adds five consecutive ring bytes, subtracts the other three (a triple T)
// and twice the centre: S - 2 T - 2 c1 with S the ring's sum. The largest response is
// the one with the smallest triple; the byte is the larger of it and 0.
struct Compass {
  template <class L>
  static Lanes<L> Response(const Neighbourhood<L>& n) {
    const Lanes<L> p0 = n.l0 + n.c0;
    const Lanes<L> p1 = n.c0 + n.r0;
    const Lanes<L> p2 = n.r0 + n.r1;
    const Lanes<L> p3 = n.r1 + n.r2;
    const Lanes<L> p4 = n.r2 + n.c2;
    const Lanes<L> p5 = n.c2 + n.l2;
    const Lanes<L> p6 = n.l2 + n.l1;
    const Lanes<L> p7 = n.l1 + n.l0;
    const Lanes<L> ring = (p0 + p2) + (p4 + p6);
    const Lanes<L> least = Min(Min(Min(p0 + n.r0, p1 + n.r1), Min(p2 + n.r2, p3 + n.c2)),
                               Min(Min(p4 + n.l2, p5 + n.l1), Min(p6 + n.l0, p7 + n.c0)));
    return Max(ring - Twice(least + n.c1), ZeroLanes<L>());
  }
};

// A single kernel's response rectified before scaling: max(r, 0), or max(-r, 0) for a
// negative scale (see ResponseScaler).
template <class F>
struct Rectified {
  template <class L>
  static Lanes<L> Response(const Neighbourhood<L>& n) {
    return Max(F::template Response<L>(n), ZeroLanes<L>());
  }
};

template <class F>
struct RectifiedNegated {
  template <class L>
  static Lanes<L> Response(const Neighbourhood<L>& n) {
    return Max(ZeroLanes<L>() - F::template Response<L>(n), ZeroLanes<L>());
  }
};

// --- The scale forms (see ScaleForm). ---

template <class L>
struct MultiplyHighScale {
  explicit MultiplyHighScale(const ResponseScaler& s)
      : multiplier(L::Splat(s.multiplier)), post_shift(L::MakeCount(s.post_shift)) {}
  Lanes<L> Apply(Lanes<L> t) const {
    return {L::ShiftRight(L::MulHigh(t.w, multiplier), post_shift)};
  }
  typename L::Word multiplier;
  typename L::Count post_shift;
};

// MultiplyHighScale with a post_shift of 0.
template <class L>
struct MultiplyHighOnlyScale {
  explicit MultiplyHighOnlyScale(const ResponseScaler& s) : multiplier(L::Splat(s.multiplier)) {}
  Lanes<L> Apply(Lanes<L> t) const { return {L::MulHigh(t.w, multiplier)}; }
  typename L::Word multiplier;
};

template <class L>
struct MultiplyLowScale {
  explicit MultiplyLowScale(const ResponseScaler& s)
      : cap(L::Splat(s.cap)), multiplier(L::Splat(s.multiplier)),
        pre_shift(L::MakeCount(s.pre_shift)) {}
  Lanes<L> Apply(Lanes<L> t) const {
    return {L::MulHigh(L::ShiftLeft(L::Min(t.w, cap), pre_shift), multiplier)};
  }
  typename L::Word cap;
  typename L::Word multiplier;
  typename L::Count pre_shift;
};

template <class L>
struct DoubleScale {
  explicit DoubleScale(const ResponseScaler& s) : factor(L::MakeFactor(s.factor)) {}
  Lanes<L> Apply(Lanes<L> t) const { return {L::ScaleDouble(t.w, factor)}; }
  typename L::Factor factor;
};

// --- The passes. ---

template <class L, class Formula, class Scale>
inline void FilterAt(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                     uint8_t* out, ptrdiff_t x, ptrdiff_t c, const Scale& scale) {
  const Neighbourhood<L> n = LoadNeighbourhood<L>(above, centre, below, x, c);
  L::Store(out + x, scale.Apply(Formula::template Response<L>(n)).w);
}

// The pair convolution's border, row by row: pixels 0 and width-1 of row y from their
// neighbours, and rows 0 and height-1 as copies of rows 1 and height-2 once those are
// complete. This gives the bytes that filling all rows first and then all columns gives.
inline void FillPairBorder(uint8_t* dst, ptrdiff_t dst_stride, int32_t y, int32_t width,
                           int32_t height, int32_t c) {
  uint8_t* out = dst + y * dst_stride;
  std::memcpy(out, out + c, static_cast<size_t>(c));
  std::memcpy(out + (width - 1) * c, out + (width - 2) * c, static_cast<size_t>(c));
  const size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(c);
  if (y == 1) std::memcpy(dst, out, row_bytes);
  if (y == height - 2) std::memcpy(dst + (height - 1) * dst_stride, out, row_bytes);
}

// Formulas that walk down columns (WalkColumn) instead of going along rows.
template <class Formula, class = void>
struct WalksColumns {
  static constexpr bool value = false;
};
template <class Formula>
struct WalksColumns<Formula, decltype(void(Formula::kWalksColumns))> {
  static constexpr bool value = Formula::kWalksColumns;
};

// Output rows per band of a column walk: the rows go in bands, each band across its
// width, and down the band's rows at each lanes, so that each stored row's sums stay in
// registers for the three output rows that need them. Every stored row is loaded by one
// band, and the rows either side of a band by two: taller bands load less, but walks
// down 8 or more rows defeat the hardware's prefetching (16 took twice as long as 4).
constexpr int32_t kBandRows = 4;

// One band's column walks across bytes begin..end-1; kRows is the band's height when it
// is fixed at compile time, else 0. With kStream the walks between the band's first
// and last lanes write past the caches, which needs every output row aligned alike
// (a stride that is a multiple of kLanes) and a Fence at the end of the pass.
template <class L, class Formula, class Scale, int32_t kRows, bool kStream>
inline void WalkBand(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                     int32_t first, int32_t rows, int32_t begin, int32_t end, int32_t c,
                     const Scale& scale) {
  int32_t x = begin;
  if constexpr (kStream) {
    const uint8_t* const first_lanes = dst + static_cast<ptrdiff_t>(first) * dst_stride + begin;
    const uintptr_t address = reinterpret_cast<uintptr_t>(first_lanes);
    const int32_t misalignment = static_cast<int32_t>(address % L::kLanes);
    if (misalignment != 0) {
      Formula::template WalkColumn<L, Scale, kRows, false>(src, src_stride, dst, dst_stride,
                                                           first, rows, x, c, scale);
      x += L::kLanes - misalignment;
    }
  }
  for (; x + L::kLanes <= end; x += L::kLanes) {
    Formula::template WalkColumn<L, Scale, kRows, kStream>(src, src_stride, dst, dst_stride,
                                                           first, rows, x, c, scale);
  }
  if (x < end) {
    Formula::template WalkColumn<L, Scale, kRows, false>(src, src_stride, dst, dst_stride,
                                                         first, rows, end - L::kLanes, c, scale);
  }
}

// The column walks of rows 1..height-2, band by band, with or without streaming.
template <class L, class Formula, class Scale, bool kStream>
void WalkBands(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
               int32_t width, int32_t height, int32_t c, const Scale& scale,
               bool fill_pair_border) {
  const int32_t begin = c;
  const int32_t end = (width - 1) * c;
  for (int32_t first = 1; first <= height - 2; first += kBandRows) {
    const int32_t rows = first + kBandRows < height - 1 ? kBandRows : height - 1 - first;
    if (rows == kBandRows) {
      WalkBand<L, Formula, Scale, kBandRows, kStream>(src, src_stride, dst, dst_stride, first,
                                                      rows, begin, end, c, scale);
    } else {
      WalkBand<L, Formula, Scale, 0, kStream>(src, src_stride, dst, dst_stride, first, rows,
                                              begin, end, c, scale);
    }
    if (fill_pair_border) {
      for (int32_t y = first; y < first + rows; ++y) {
        FillPairBorder(dst, dst_stride, y, width, height, c);
      }
    }
  }
  if constexpr (kStream) L::Fence();
}

// Interior rows 1..height-2, bytes c..(width-1)*c-1 of each, kLanes at a time. The
// last lanes of a row end at its last interior byte and may overlap lanes already
// written, with the same values; rows shorter than kLanes go a byte at a time. Formulas
// that walk columns do it band by band.
template <class L, class Formula, template <class> class Scale>
void FilterRows(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                int32_t width, int32_t height, int32_t c, const ResponseScaler& scaler,
                bool fill_pair_border) {
  const Scale<L> lane_scale(scaler);
  const Scale<ScalarLanes> byte_scale(scaler);
  const int32_t begin = c;
  const int32_t end = (width - 1) * c;
  const bool wide = end - begin >= L::kLanes;
  if constexpr (WalksColumns<Formula>::value) {
    if (wide) {
      if constexpr (L::kStreams) {
        if (dst_stride % L::kLanes == 0 &&
            static_cast<int64_t>(dst_stride) * height >= kStreamedOutputBytes) {
          WalkBands<L, Formula, Scale<L>, true>(src, src_stride, dst, dst_stride, width, height,
                                                c, lane_scale, fill_pair_border);
          return;
        }
      }
      WalkBands<L, Formula, Scale<L>, false>(src, src_stride, dst, dst_stride, width, height, c,
                                             lane_scale, fill_pair_border);
      return;
    }
  }
  for (int32_t y = 1; y <= height - 2; ++y) {
    const uint8_t* centre = src + static_cast<ptrdiff_t>(y) * src_stride;
    const uint8_t* above = centre - src_stride;
    const uint8_t* below = centre + src_stride;
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dst_stride;
    if (wide) {
      int32_t x = begin;
      for (; x + L::kLanes <= end; x += L::kLanes) {
        FilterAt<L, Formula>(above, centre, below, out, x, c, lane_scale);
      }
      if (x < end) FilterAt<L, Formula>(above, centre, below, out, end - L::kLanes, c, lane_scale);
    } else {
      for (int32_t x = begin; x < end; ++x) {
        FilterAt<ScalarLanes, Formula>(above, centre, below, out, x, c, byte_scale);
      }
    }
    if (fill_pair_border) FillPairBorder(dst, dst_stride, y, width, height, c);
  }
}

template <class L, class Formula>
void FilterWithScale(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                     int32_t width, int32_t height, int32_t c, const ResponseScaler& scaler,
                     bool fill_pair_border) {
  switch (scaler.form) {
    case kScaleMultiplyHigh:
      if (scaler.post_shift == 0) {
        FilterRows<L, Formula, MultiplyHighOnlyScale>(src, src_stride, dst, dst_stride, width,
                                                      height, c, scaler, fill_pair_border);
      } else {
        FilterRows<L, Formula, MultiplyHighScale>(src, src_stride, dst, dst_stride, width,
                                                  height, c, scaler, fill_pair_border);
      }
      break;
    case kScaleMultiplyLow:
      FilterRows<L, Formula, MultiplyLowScale>(src, src_stride, dst, dst_stride, width, height,
                                               c, scaler, fill_pair_border);
      break;
    default:
      FilterRows<L, Formula, DoubleScale>(src, src_stride, dst, dst_stride, width, height, c,
                                          scaler, fill_pair_border);
      break;
  }
}

template <class L>
void PairPass(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
              int32_t width, int32_t height, int32_t c, int32_t kernel,
              const ResponseScaler& scaler) {
  if (width < 3 || height < 3) return;
  switch (kernel) {
    case 0:
      FilterWithScale<L, DifferencePair>(src, src_stride, dst, dst_stride, width, height, c,
                                         scaler, true);
      break;
    case 1:
      FilterWithScale<L, SobelPair>(src, src_stride, dst, dst_stride, width, height, c, scaler,
                                    true);
      break;
    case 2:
      FilterWithScale<L, CrossPair>(src, src_stride, dst, dst_stride, width, height, c, scaler,
                                    true);
      break;
    default:
      break;
  }
}

template <class L, class F>
void SingleWithSign(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                    int32_t width, int32_t height, int32_t c, const ResponseScaler& scaler) {
  if (scaler.negate != 0) {
    FilterWithScale<L, RectifiedNegated<F>>(src, src_stride, dst, dst_stride, width, height, c,
                                            scaler, false);
  } else {
    FilterWithScale<L, Rectified<F>>(src, src_stride, dst, dst_stride, width, height, c,
                                     scaler, false);
  }
}

template <class L>
void SinglePass(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                int32_t width, int32_t height, int32_t c, int32_t kernel,
                const ResponseScaler& scaler) {
  if (width < 3 || height < 3) return;
  switch (kernel) {
    case 3:
      SingleWithSign<L, DiagonalSingle>(src, src_stride, dst, dst_stride, width, height, c,
                                        scaler);
      break;
    case 4:
      SingleWithSign<L, FourNeighbourSingle>(src, src_stride, dst, dst_stride, width, height, c,
                                             scaler);
      break;
    case 5:
      SingleWithSign<L, EightNeighbourSingle>(src, src_stride, dst, dst_stride, width, height,
                                              c, scaler);
      break;
    case 6:
      SingleWithSign<L, CornerSingle>(src, src_stride, dst, dst_stride, width, height, c,
                                      scaler);
      break;
    default:
      break;
  }
}

template <class L>
void CompassPass(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                 int32_t width, int32_t height, int32_t c, const ResponseScaler& scaler) {
  if (width < 3 || height < 3) return;
  FilterWithScale<L, Compass>(src, src_stride, dst, dst_stride, width, height, c, scaler,
                              false);
}

// Gray from blue-green-red bytes x..end-1 (in pixels) of one row.
inline void GrayRowScalar(const uint8_t* in, uint8_t* out, int32_t x, int32_t end) {
  for (; x < end; ++x) {
    const int32_t blue = in[3 * x];
    const int32_t green = in[3 * x + 1];
    const int32_t red = in[3 * x + 2];
    out[x] = static_cast<uint8_t>((blue * 114 + green * 587 + red * 299) / 1000);
  }
}

}  // namespace
}  // namespace mirvak
