// Helpers shared by the fuzz targets: one input carries several texts, cut
// at the byte 0x1E (record separator), so seed files stay readable and every
// other byte, NUL and invalid UTF-8 included, can still reach the parsers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace tavimo::fuzzing {

inline constexpr char kPieceSeparator = '\x1e';

// Exactly `count` pieces: the input cut at the first count - 1 separators,
// the last piece holding the rest (separators included); missing pieces are
// empty.
inline std::vector<std::string> Pieces(const uint8_t* data, size_t size, size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> pieces;
  while (pieces.size() + 1 < count) {
    size_t cut = rest.find(kPieceSeparator);
    if (cut == std::string_view::npos) break;
    pieces.emplace_back(rest.substr(0, cut));
    rest.remove_prefix(cut + 1);
  }
  pieces.emplace_back(rest);
  pieces.resize(count);
  return pieces;
}

// Lines of a piece, cut at LF.
inline std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Whether one of the "/"-separated segments of `path` is exactly `segment`.
inline bool HasSegment(std::string_view path, std::string_view segment) {
  while (true) {
    size_t slash = path.find('/');
    if (path.substr(0, slash) == segment) return true;
    if (slash == std::string_view::npos) return false;
    path.remove_prefix(slash + 1);
  }
}

// A broken invariant is a finding: libFuzzer saves the input that led here.
inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

}  // namespace tavimo::fuzzing
