#include "engine/script_splitting.h"

#include <algorithm>

#include "platform/text.h"

namespace tavimo {
namespace {

// Replaces every occurrence, left to right; leaves `text` untouched (and
// uncopied) when there is none, which is the common case for most marks.
void ReplaceEvery(std::string& text, std::string_view from, std::string_view to) {
  size_t hit = text.find(from);
  if (hit == std::string::npos) return;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  size_t pos = 0;
  for (; hit != std::string::npos; hit = text.find(from, pos)) {
    out.append(text, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text, pos);
  text = std::move(out);
}

bool BeginsWithAttach(std::string_view line) {
  return line.size() >= 6 && EqualsIgnoreCase(line.substr(0, 6), "ATTACH");
}

// Cuts the text at LF and at kCommentEndMark; a separator at the very end
// adds no empty line. Each kind of separator is sought again only once the
// one found last lies behind, so the text is scanned once for each kind.
std::vector<std::string> CutLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t lf = text.find('\n');
  size_t mark = text.find(kCommentEndMark);
  size_t start = 0;
  while (start < text.size()) {
    if (lf < start) lf = text.find('\n', start);
    if (mark < start) mark = text.find(kCommentEndMark, start);
    size_t end = std::min(lf, mark);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + (end == lf ? 1 : kCommentEndMark.size());
  }
  return lines;
}

}  // namespace

std::vector<std::string_view> DefinitionTextLines(const std::vector<std::string>& definition) {
  std::vector<std::string_view> lines;
  for (std::string_view entry : definition) {
    size_t start = 0;
    for (size_t i = 0; i < entry.size(); ++i) {
      if (entry[i] != '\r' && entry[i] != '\n') continue;
      lines.push_back(entry.substr(start, i - start));
      if (entry[i] == '\r' && i + 1 < entry.size() && entry[i + 1] == '\n') ++i;
      start = i + 1;
    }
    // The LF after the entry ends its last piece, unless it completes a CR LF.
    if (entry.empty() || entry.back() != '\r') lines.push_back(entry.substr(start));
  }
  return lines;
}

std::string PrePass(std::span<const std::string_view> lines, std::string_view folder,
                    const std::function<void(const std::string&)>& attach) {
  size_t size = 0;
  for (std::string_view line : lines) size += line.size() + kCommentEndMark.size() + 1;
  std::string text;
  text.reserve(size);
  for (std::string_view line : lines) {
    if (line.starts_with("--")) {
      text.append(line);
      text.append(kCommentEndMark);
    } else if (BeginsWithAttach(line)) {
      attach(ReplaceFirst(line, "./", folder));
    } else {
      text.append(line);
    }
    text.push_back('\n');
  }
  return text;
}

SplitScript SplitStatements(std::string text) {
  std::erase(text, '\r');
  ReplaceEvery(text, "\n--", kCommentBreakMark);
  std::replace(text.begin(), text.end(), '\n', ' ');
  ReplaceEvery(text, "\\;", kEscapedSemicolon);
  ReplaceEvery(text, ";", ";\n");
  ReplaceEvery(text, kCommentBreakMark, "\n--");
  SplitScript split;
  split.lines = CutLines(text);
  split.SQLbun = std::move(text);
  return split;
}

}  // namespace tavimo
