#pragma once
// The samples of a fragmented movie: after those of its sample table, each
// 'moof' at the top of the file adds runs of samples to its tracks
// ('traf': 'tfhd', 'tfdt', 'trun'), their sizes, durations and flags given
// sample by sample or as defaults of the fragment or of the movie's 'mvex'
// ('trex'). A fragment's data lies at an offset from its base: the one its
// 'tfhd' names, or the start of its 'moof' (where 'tfhd' says so, and for
// the first track of a 'moof'), or the end of the data of the track fragment
// before it.

#include <cstdint>
#include <string>

#include "movie/atom_tree.h"
#include "movie/byte_reader.h"
#include "movie/sample_list.h"

namespace ovix {

/// Appends to `tables` the samples of track `trackId` in the fragments of
/// `atoms`, read from `source`, after those it holds (whose duration is
/// `*duration`, which grows by theirs). `moov` is the movie atom, whose
/// 'mvex' holds the defaults. Returns "" when every fragment of the track
/// was read, or what keeps them from being read ("reach past the end of
/// the file (moof[2]/traf/trun at offset 2643)"); the samples before such
/// a fragment are kept. At most `maxSamples` are taken in all.
std::string AddFragmentSamples(const ByteSource& source, const AtomTree& atoms,
                               const FileAtom& moov, std::uint32_t trackId, std::size_t maxSamples,
                               SampleList::Tables* tables, std::uint64_t* duration);

/// Whether the movie of `atoms`, whose movie atom is `moov`, is fragmented:
/// its movie atom holds 'mvex', or a 'moof' follows it.
bool IsFragmented(const AtomTree& atoms, const FileAtom& moov);

}  // namespace ovix
