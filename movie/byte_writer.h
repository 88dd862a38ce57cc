#pragma once
// Big-endian byte building for the movie's atoms. Every number that reaches the
// file goes through here; nothing else in the writer knows about byte order.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ovix {

using Bytes = std::vector<std::uint8_t>;

/// A four-character code, as its four ASCII bytes in file order.
struct FourCC {
  char code[4];
  constexpr FourCC(const char (&text)[5]) : code{text[0], text[1], text[2], text[3]} {}
  bool operator==(const FourCC& other) const { return std::memcmp(code, other.code, 4) == 0; }
  std::string str() const { return std::string(code, 4); }
};

class ByteWriter {
 public:
  ByteWriter& U8(std::uint8_t v) {
    m_bytes.push_back(v);
    return *this;
  }
  ByteWriter& U16(std::uint16_t v) { return Be(v, 2); }
  ByteWriter& U24(std::uint32_t v) { return Be(v, 3); }
  ByteWriter& U32(std::uint32_t v) { return Be(v, 4); }
  ByteWriter& Code(FourCC c) {
    m_bytes.insert(m_bytes.end(), c.code, c.code + 4);
    return *this;
  }
  ByteWriter& Zeros(std::size_t count) {
    m_bytes.insert(m_bytes.end(), count, 0);
    return *this;
  }
  /// 16.16 fixed point: the integer part in the upper half, the fraction
  /// below; a negative value in two's complement.
  ByteWriter& Fixed16_16(double v) { return U32(static_cast<std::uint32_t>(Fixed(v, 16))); }
  /// 8.8 fixed point (volumes: 00 FF is 255/256).
  ByteWriter& Fixed8_8(double v) { return U16(static_cast<std::uint16_t>(Fixed(v, 8))); }
  /// IEEE 754 single precision, big-endian.
  ByteWriter& F32(float v) {
    std::uint32_t bits;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    return U32(bits);
  }
  /// A counted string: one length byte, then the Latin-1 bytes, no terminator.
  /// `latin1` already holds single-byte characters (ü is "\xFC").
  ByteWriter& Counted(const std::string& latin1) {
    U8(static_cast<std::uint8_t>(latin1.size()));
    m_bytes.insert(m_bytes.end(), latin1.begin(), latin1.end());
    return *this;
  }
  /// A counted string padded with zeros to a field of `width` bytes, length byte included.
  ByteWriter& CountedPadded(const std::string& latin1, std::size_t width) {
    const std::size_t start = m_bytes.size();
    Counted(latin1);
    return Zeros(width - (m_bytes.size() - start));
  }
  ByteWriter& Append(const Bytes& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
  }

  const Bytes& bytes() const { return m_bytes; }
  Bytes Take() { return std::move(m_bytes); }

 private:
  // `v` with `fractionBits` bits below the point, rounded to the nearest step.
  static std::int64_t Fixed(double v, int fractionBits) {
    return std::llround(std::ldexp(v, fractionBits));
  }
  ByteWriter& Be(std::uint32_t v, int width) {
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
      m_bytes.push_back(static_cast<std::uint8_t>(v >> shift));
    return *this;
  }

  Bytes m_bytes;
};

}  // namespace ovix
