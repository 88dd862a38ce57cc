#pragma once
// Expected bytes written out by hand from a file format's layout, bytes
// shown for failure messages, and bytes handed to the readers.

#include <cstdint>
#include <string>
#include <vector>

namespace ovix::test {

/// Bytes written out for a table row: two-digit hex bytes and 'quoted'
/// four-character codes, separated by blanks, e.g. "00 00 07 AD 'moov'".
std::string ExpectedBytes(const std::string& layout);

/// The low `bytes` bytes of `value`, most significant first: a field as
/// QuickTime stores it.
std::string BigEndian(std::uint64_t value, int bytes);

/// `bytes` as blank-separated hex, for failure messages.
std::string Hex(const std::string& bytes);

/// The bytes of `s` as ovix's readers and decoders take them (ovix::Bytes).
std::vector<std::uint8_t> AsBytes(const std::string& s);

}  // namespace ovix::test
