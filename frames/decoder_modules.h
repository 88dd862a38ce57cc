#pragma once
// The decoders that are modules, loaded when a run first needs them, so that
// a run of JPEG or PNG photos never maps the toolkit: the toolkit's image
// decoders (frames/toolkit_module.h).

#include <string>
#include <vector>

namespace ovix {

/// Loads and starts the toolkit's image decoders and makes them the decoder
/// of the formats other than JPEG and PNG (SetOtherFormatDecoder). Once:
/// later calls give the first one's answer. On the main thread, before any
/// worker decodes. When they cannot be loaded, every decode of such a format
/// fails with "its format needs the toolkit's decoders, which cannot be
/// loaded: REASON". False with the reason.
bool LoadToolkitDecoders(std::string* reason);

/// True when a file that starts with `data` (its first 8 bytes suffice) is in
/// a format that only the toolkit's decoders read: neither JPEG nor PNG.
bool NeedsToolkitDecoders(const std::uint8_t* data, std::size_t size);

/// The header pass before the frame workers start: reads the first bytes of
/// each of `paths` until one needs the toolkit's decoders, and then loads
/// them (LoadToolkitDecoders). Files that cannot be read are left to the
/// decode to report. Nothing is read once a decoder of the other formats is
/// installed.
void LoadDecodersFor(const std::vector<std::string>& paths);

}  // namespace ovix
