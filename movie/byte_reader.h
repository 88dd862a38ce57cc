#pragma once
// Big-endian reading of atom bodies, the mirror of ByteWriter. A read past the
// end yields zeros and leaves the reader failed, so that a parser can read a
// whole record and check ok() once.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "movie/byte_writer.h"

namespace ovix {

/// A signed fixed-point value with `fractionBits` bits below the point.
inline double FromFixed(std::int64_t v, int fractionBits) {
  return std::ldexp(static_cast<double>(v), -fractionBits);
}

/// `code` for messages: 'moov', or its bytes in hex when they are not printable.
std::string PrintableCode(FourCC code);
/// `code` for atom paths: moov, or its bytes in hex when they are not printable.
std::string CodeName(FourCC code);

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  explicit ByteReader(const Bytes& bytes) : ByteReader(bytes.data(), bytes.size()) {}

  bool ok() const { return m_ok; }
  std::size_t position() const { return m_pos; }
  std::size_t remaining() const { return m_size - m_pos; }
  const std::uint8_t* here() const { return m_data + m_pos; }

  std::uint8_t U8() { return static_cast<std::uint8_t>(Be(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Be(2)); }
  std::uint32_t U24() { return static_cast<std::uint32_t>(Be(3)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Be(4)); }
  std::uint64_t U64() { return Be(8); }
  std::int16_t S16() { return static_cast<std::int16_t>(U16()); }
  FourCC Code() {
    FourCC c("\0\0\0\0");
    if (Take(4)) std::memcpy(c.code, m_data + m_pos - 4, 4);
    return c;
  }
  /// 16.16 fixed point.
  double Fixed16_16() { return FromFixed(static_cast<std::int32_t>(U32()), 16); }
  /// 8.8 fixed point.
  double Fixed8_8() { return FromFixed(S16(), 8); }
  /// 2.30 fixed point (the last column of a matrix).
  double Fixed2_30() { return FromFixed(static_cast<std::int32_t>(U32()), 30); }
  float F32() {
    const std::uint32_t bits = U32();
    float v;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  /// A counted string: one length byte, then that many bytes.
  std::string Counted() {
    const std::size_t n = U8();
    if (!Take(n)) return {};
    return std::string(reinterpret_cast<const char*>(m_data + m_pos - n), n);
  }
  void Skip(std::size_t n) { Take(n); }

 private:
  bool Take(std::size_t n) {
    if (!m_ok || n > m_size - m_pos) {
      m_ok = false;
      m_pos = m_size;
      return false;
    }
    m_pos += n;
    return true;
  }
  std::uint64_t Be(std::size_t width) {
    if (!Take(width)) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = m_pos - width; i < m_pos; ++i) v = v << 8 | m_data[i];
    return v;
  }

  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
  bool m_ok = true;
};

}  // namespace ovix
