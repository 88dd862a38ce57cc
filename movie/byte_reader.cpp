/*
 * Turns codes into text, passing length 4 so a zero byte does not cut them short.
 */
#include "movie/byte_reader.h"

#include "text/four_char_code.h"

namespace ovix {

std::string CodeName(FourCC code) { return FourCharCodeName({code.code, 4}); }

std::string PrintableCode(FourCC code) { return QuotedFourCharCode({code.code, 4}); }

}  // namespace ovix
