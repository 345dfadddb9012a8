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

}  // namespace tavimo
