#pragma once
// A count with its noun, as messages say it: "1 sample", "2 samples".

#include <cstdint>
#include <string>
#include <string_view>

namespace ovix {

/// `count` and `one` when it is 1, else `count` and `many`: Plural(1,
/// "sample", "samples") is "1 sample", Plural(0, ...) "0 samples".
std::string Plural(std::uint64_t count, std::string_view one, std::string_view many);

}  // namespace ovix
