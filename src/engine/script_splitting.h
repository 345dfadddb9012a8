// How a definition script becomes the lines that the script runner runs: the
// definition lines cut into text lines, the pre-pass that marks comment lines
// and hands ATTACH lines over, and the splitting into one statement or one
// comment line per line.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavimo {

// Marks that the splitting puts into a script's text; none reaches the
// database ("￥；" is turned back into ";" when a line is expanded).
inline constexpr std::string_view kCommentEndMark = "＃##＃";
inline constexpr std::string_view kCommentBreakMark = "＃#＃";
inline constexpr std::string_view kEscapedSemicolon = "￥；";

// The lines of the definition lines' text form (every line followed by LF),
// cut at every CR, LF and CR LF. The views point into `definition`.
std::vector<std::string_view> DefinitionTextLines(const std::vector<std::string>& definition);

// The pre-pass over the script's lines. A line beginning "--" gets
// kCommentEndMark appended. A line beginning "ATTACH" (ASCII letter case
// ignored) has its first "./" replaced by `folder`, is handed to `attach`, and
// becomes empty; a failure of `attach` passes on. Returns the lines' text form.
std::string PrePass(std::span<const std::string_view> lines, std::string_view folder,
                    const std::function<void(const std::string&)>& attach);

struct SplitScript {
  std::string SQLbun;              // the text as split, comment ends still marked
  std::vector<std::string> lines;  // one statement or one comment line each
};

// Splits the pre-passed text: every statement ends at its ";" on a line of its
// own, line breaks inside a statement become blanks, "\;" becomes "￥；", and a
// comment line that began a script line stands on a line of its own.
SplitScript SplitStatements(std::string text);

// The split of a run's script, kept by the request so that the runs of the
// same definition lines (the records of a submission) split it only once.
// What the pre-pass does besides splitting, handing over the ATTACH lines,
// every run does again.
struct RememberedSplit {
  std::vector<std::string> definition;    // the definition lines it was made from
  size_t text_lines = 0;                  // how many text lines they have
  size_t script_begin = 0;                // the text line where the script began
  std::vector<std::string> attach_lines;  // what the pre-pass handed over, in order
  SplitScript split;
  bool made = false;
};

}  // namespace tavimo
