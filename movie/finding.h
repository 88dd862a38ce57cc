#pragma once
// A fault (a problem) or a remark (a note) that a reader finds at one place in
// a movie, and the two lists a reader keeps them in.

#include <cstdint>
#include <string>
#include <vector>

namespace ovix {

struct Finding {
  std::string path;          // atom path, such as "moov/trak[3]/mdia/minf/stbl/stsz"
  std::uint64_t offset = 0;  // of the atom, or of the bad field within it
  std::string message;
};

struct Findings {
  std::vector<Finding> problems;
  std::vector<Finding> notes;

  void Problem(std::string path, std::uint64_t offset, std::string message) {
    problems.push_back({std::move(path), offset, std::move(message)});
  }
  void Note(std::string path, std::uint64_t offset, std::string message) {
    notes.push_back({std::move(path), offset, std::move(message)});
  }
};

}  // namespace ovix
