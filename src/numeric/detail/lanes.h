#pragma once
// Lanes of doubles for code written once and compiled for several vector widths: the same
// operations, in the same order, on every lane, so that every width gives the same bits as
// one lane alone. The operations are IEEE 754 double arithmetic, rounded to nearest, and the
// build contracts nothing (-ffp-contract=off), so a product and a sum never fuse.
//
// A Lanes value is `kParts` vectors of the compiler's generic kind; a function compiled for a
// wider instruction set (gnu::target) turns each into that set's registers. Everything is
// inline: these values never cross a call, whose passing of wide vectors depends on the
// instruction set the caller was compiled for.
#include <cstdint>
#include <cstring>
#include <utility>

// A vector type is a value of a struct here, never an argument of its own, but GCC notes the
// change of the wide vectors' passing in 2006 all the same.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#define SMEAR_LANES_INLINE [[gnu::always_inline]] inline
// The loops over the parts are unrolled, so that every part stays in registers.
#define SMEAR_LANES_EACH_PART _Pragma("GCC unroll 8")

namespace numeric::detail {

// Vectors of 1, 2, 4 or 8 lanes. Spelled out for each: GCC drops a vector_size that depends
// on a template parameter.
template <int kWidth>
struct VectorOf;
#define SMEAR_LANES_VECTOR(width)                                          \
  template <>                                                              \
  struct VectorOf<width> {                                                 \
    using Doubles = double __attribute__((vector_size(8 * width)));        \
    using Integers = std::int64_t __attribute__((vector_size(8 * width))); \
  };
SMEAR_LANES_VECTOR(1)
SMEAR_LANES_VECTOR(2)
SMEAR_LANES_VECTOR(4)
SMEAR_LANES_VECTOR(8)
#undef SMEAR_LANES_VECTOR

template <int kWidth, int kParts>
struct Mask;

// `kParts` vectors of `kWidth` doubles each.
template <int kWidth, int kParts>
struct Lanes {
  using Part = typename VectorOf<kWidth>::Doubles;
  static constexpr int kCount = kWidth * kParts;
  static constexpr int kPartCount = kParts;
  Part part[kParts];

  SMEAR_LANES_INLINE static Lanes all(double value) {
    Part p;
    SMEAR_LANES_EACH_PART
    for (int j = 0; j < kWidth; ++j) p[j] = value;
    Lanes r;
    SMEAR_LANES_EACH_PART
    for (int i = 0; i < kParts; ++i) r.part[i] = p;
    return r;
  }
  SMEAR_LANES_INLINE void store(double* values) const { std::memcpy(values, &part, sizeof part); }
  // The lanes from values[0] on, loaded one by one: values just stored one by one are each
  // answered by their store, where one wide load waits until all of them reach the cache.
  SMEAR_LANES_INLINE static Lanes gather(const double* values) {
    Lanes r;
    SMEAR_LANES_EACH_PART
    for (int i = 0; i < kParts; ++i) {
      r.part[i] = gatherPart(values + i * kWidth, std::make_integer_sequence<int, kWidth>{});
    }
    return r;
  }

 private:
  template <int... j>
  SMEAR_LANES_INLINE static Part gatherPart(const double* values,
                                            std::integer_sequence<int, j...>) {
    double value[kWidth] = {values[j]...};
    (loadedAlone(value[j]), ...);
    return Part{value[j]...};
  }
  // The compiler may no longer merge the load of `value` with its neighbours' into one.
  SMEAR_LANES_INLINE static void loadedAlone([[maybe_unused]] double& value) {
#if defined(__x86_64__)
    asm("" : "+x"(value));
#elif defined(__aarch64__)
    asm("" : "+w"(value));
#endif
  }
};

// Lanes of 64-bit integers: all ones or all zeros for a condition, or small integers.
template <int kWidth, int kParts>
struct Mask {
  using Part = typename VectorOf<kWidth>::Integers;
  Part part[kParts];

  SMEAR_LANES_INLINE static Mask all(std::int64_t value) {
    Part p;
    SMEAR_LANES_EACH_PART
    for (int j = 0; j < kWidth; ++j) p[j] = value;
    Mask r;
    SMEAR_LANES_EACH_PART
    for (int i = 0; i < kParts; ++i) r.part[i] = p;
    return r;
  }
  // Bit i of `bits` in lane i, as 0 or 1.
  SMEAR_LANES_INLINE static Mask fromBitsOf(std::uint64_t bits) {
    Mask r;
    SMEAR_LANES_EACH_PART
    for (int i = 0; i < kParts; ++i) {
      Part lane;
      SMEAR_LANES_EACH_PART
      for (int j = 0; j < kWidth; ++j) lane[j] = i * kWidth + j;
      r.part[i] = (Part{} + static_cast<std::int64_t>(bits)) >> lane & 1;
    }
    return r;
  }
  SMEAR_LANES_INLINE void store(std::int64_t* values) const {
    std::memcpy(values, &part, sizeof part);
  }
};

#define SMEAR_LANES_OPERATOR(Type, op)                                                    \
  template <int W, int P>                                                                 \
  SMEAR_LANES_INLINE Type<W, P> operator op(const Type<W, P>& a, const Type<W, P>& b) {   \
    Type<W, P> r;                                                                         \
    SMEAR_LANES_EACH_PART for (int i = 0; i < P; ++i) r.part[i] = a.part[i] op b.part[i]; \
    return r;                                                                             \
  }
SMEAR_LANES_OPERATOR(Lanes, +)
SMEAR_LANES_OPERATOR(Lanes, -)
SMEAR_LANES_OPERATOR(Lanes, *)
SMEAR_LANES_OPERATOR(Mask, +)
SMEAR_LANES_OPERATOR(Mask, &)
SMEAR_LANES_OPERATOR(Mask, |)
SMEAR_LANES_OPERATOR(Mask, ^)
#undef SMEAR_LANES_OPERATOR

#define SMEAR_LANES_UNARY(Type, op)                                             \
  template <int W, int P>                                                       \
  SMEAR_LANES_INLINE Type<W, P> operator op(const Type<W, P>& a) {              \
    Type<W, P> r;                                                               \
    SMEAR_LANES_EACH_PART for (int i = 0; i < P; ++i) r.part[i] = op a.part[i]; \
    return r;                                                                   \
  }
SMEAR_LANES_UNARY(Lanes, -)
SMEAR_LANES_UNARY(Mask, -)
SMEAR_LANES_UNARY(Mask, ~)
#undef SMEAR_LANES_UNARY

#define SMEAR_LANES_COMPARISON(name, op)                                                  \
  template <int W, int P>                                                                 \
  SMEAR_LANES_INLINE Mask<W, P> name(const Lanes<W, P>& a, const Lanes<W, P>& b) {        \
    Mask<W, P> r;                                                                         \
    SMEAR_LANES_EACH_PART for (int i = 0; i < P; ++i) r.part[i] = a.part[i] op b.part[i]; \
    return r;                                                                             \
  }
SMEAR_LANES_COMPARISON(less, <)
SMEAR_LANES_COMPARISON(equal, ==)
#undef SMEAR_LANES_COMPARISON

// The bits of each double as an integer, and back.
template <int W, int P>
SMEAR_LANES_INLINE Mask<W, P> bitsOf(const Lanes<W, P>& a) {
  Mask<W, P> r;
  SMEAR_LANES_EACH_PART
  for (int i = 0; i < P; ++i) r.part[i] = __builtin_bit_cast(typename Mask<W, P>::Part, a.part[i]);
  return r;
}
template <int W, int P>
SMEAR_LANES_INLINE Lanes<W, P> fromBits(const Mask<W, P>& a) {
  Lanes<W, P> r;
  SMEAR_LANES_EACH_PART
  for (int i = 0; i < P; ++i) r.part[i] = __builtin_bit_cast(typename Lanes<W, P>::Part, a.part[i]);
  return r;
}

// Whether the processor chooses between two vectors lane by lane in one instruction (a blend),
// where a file compiled for an instruction set that has one says so for its Lanes type, as for
// FusedMultiply below.
template <class L>
struct HasBlend {
  static constexpr bool kAvailable = false;
};

// `a` where `mask` is all ones, `b` where it is all zeros: an exact choice of bits.
template <int W, int P>
SMEAR_LANES_INLINE Lanes<W, P> select(const Mask<W, P>& mask, const Lanes<W, P>& a,
                                      const Lanes<W, P>& b) {
#if defined(__GNUC__) && !defined(__clang__)
  if constexpr (HasBlend<Lanes<W, P>>::kAvailable) {
    // GCC's choice of lanes: one blend, rather than three operations on the bits.
    Lanes<W, P> r;
    SMEAR_LANES_EACH_PART
    for (int i = 0; i < P; ++i) r.part[i] = mask.part[i] ? a.part[i] : b.part[i];
    return r;
  }
#endif
  return fromBits((bitsOf(a) & mask) | (bitsOf(b) & ~mask));
}

template <int W, int P>
SMEAR_LANES_INLINE Lanes<W, P> absoluteValue(const Lanes<W, P>& a) {
  return fromBits(bitsOf(a) & Mask<W, P>::all(INT64_MAX));
}

// The processor's fused multiply-subtract, a * b - c rounded once, where a file compiled for
// an instruction set that has it provides it: it specializes this for its Lanes type before
// the code that uses them. Code that uses it only for exact results (the error of a rounded
// product, which has one value) gives the same bits with it as without.
template <class L>
struct FusedMultiply {
  static constexpr bool kAvailable = false;
};

}  // namespace numeric::detail

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
