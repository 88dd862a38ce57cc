#pragma once
// The frame workers: every frame decoded, checked and encoded once, on one
// worker per usable core, and handed on in frame order as soon as every
// earlier frame has been handed on. Frames that finish early wait in a
// bounded reorder window; a worker that would run too far ahead waits too, so
// memory holds at most one decoded picture per worker and a few encoded
// frames per worker, whatever the frame count. Decoded pictures are bounded
// by a decode budget as well (frames/decode_budget.h): huge pictures are
// decoded fewer at a time, in frame order.

#include <atomic>
#include <cstdint>
#include <string>

#include "frames/decode_budget.h"
#include "frames/frame_source.h"

namespace ovix {

/// Where the frames go.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  /// Takes frame `index`. Calls come one at a time, in frame order, each index
  /// once. False with a message naming the file and the reason stops the run.
  virtual bool TakeFrame(std::uint32_t index, const EncodedFrame& frame, std::string* err) = 0;
};

struct PipelineOptions {
  /// Worker threads; 0 means one per usable core.
  unsigned workers = 0;
  FrameProgress* progress = nullptr;
  /// The run ends early, as "interrupted", once this becomes true.
  const std::atomic<bool>* cancelled = nullptr;
  /// The reorder window holds this many frames per worker.
  unsigned windowPerWorker = 4;
  /// The budget the decodes are admitted by; null means the process's
  /// shared one, set to DecodeBudgetBytes for the run's workers.
  DecodeBudget* budget = nullptr;
};

/// The number of cores this process may run on (its CPU affinity), at least 1.
unsigned UsableCores();

/// Runs every frame of `source` into `sink`. Fails, with a message naming the
/// file, on the first frame in frame order that cannot be decoded or encoded,
/// that is wider or taller than kMaxFrameSide, or whose size differs from
/// frame 0's (found as soon as both are decoded), or on the sink's first
/// failure. No frame after a failing one reaches the sink.
bool RunFramePipeline(const FrameSource& source, FrameSink& sink, const PipelineOptions& options,
                      std::string* err);

}  // namespace ovix
