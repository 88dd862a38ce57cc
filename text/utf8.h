#pragma once
// The one check of UTF-8 that every output uses: well-formed sequences as
// Unicode defines them, so that no overlong form, surrogate or value past
// U+10FFFF passes as text.

#include <cstddef>
#include <string>
#include <string_view>

namespace ovix {

/// The length (1 to 4) of the well-formed UTF-8 sequence that `text` starts
/// with, or 0 when it is empty or starts with a byte that begins none.
std::size_t Utf8SequenceLength(std::string_view text);

/// Whether all of `text` is well-formed UTF-8.
bool IsUtf8(std::string_view text);

/// `text` with every byte that is not part of a well-formed sequence replaced
/// by U+FFFD, one for each such byte.
std::string ValidUtf8(std::string_view text);

}  // namespace ovix
