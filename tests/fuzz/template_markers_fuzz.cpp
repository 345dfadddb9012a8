// InsetHTML fills templates with include files, request fields and Memory;
// only the template's own text names Memory entries.
// The include folder holds files that include each other and themselves, a
// file in UTF-16 and one with a byte-order mark.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "engine/template_markers.h"
#include "fuzz/fuzz_context.h"

using tavimo::fuzzing::FuzzRequest;
using tavimo::fuzzing::Pieces;
using tavimo::fuzzing::Require;

namespace {

// Binary mode keeps CR, NUL and byte-order-mark bytes exactly as given.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Makes a fresh folder under TMPDIR or /tmp, points tavimo::Folder at it with a trailing slash and
// fills include/ there; the run aborts if no folder can be made.
void LayOutIncludeFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string pattern = std::string(tmpdir != nullptr ? tmpdir : "/tmp") + "/tavimo-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  tavimo::Folder = pattern + "/";
  std::string include = tavimo::Folder + "include/";
  mkdir(include.c_str(), 0755);
  mkdir((include + "sub").c_str(), 0755);
  // head and menu include each other, and sub/item and self include themselves, so expansion must
  // stop on cycles; line endings mix CRLF, LF, none and a lone CR.
  WriteFile(include + "head.html", "<head>【menu.html】「title」</head>\r\n");
  WriteFile(include + "menu.html", "<ul>【head.html】『今日』</ul>\n【sub/item.html】");
  WriteFile(include + "sub/item.html", "<li>【sub/item.html】「SQL」</li>");
  WriteFile(include + "self.html", "【self.html】【self.html】");
  WriteFile(include + "bom.html", "\xEF\xBB\xBF<p>bom</p>\r");
  // The length is given because the literal holds NUL bytes: a little-endian UTF-16 mark, then
  // two-byte characters.
  WriteFile(include + "utf16.html", std::string("\xFF\xFE<\0p\0>\0\n\0", 10));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LayOutIncludeFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = Pieces(data, size, 4);
  FuzzRequest fuzz(pieces[0], pieces[1], pieces[2]);
  const std::string& page = pieces[3];

  std::string memory_before = tavimo::Memory.Text();
  const tavimo::MarkedText marked = tavimo::InsetHTML(fuzz.ctx, page);
  const std::string& expanded = marked.text;
  size_t last_end = 0;
  // Spans come in order, without overlap, inside the expanded page.
  for (const tavimo::TextSpan& span : marked.request) {
    Require(last_end <= span.begin && span.begin <= span.end && span.end <= expanded.size(),
            "request text marks lie in order within the page");
    last_end = span.end;
  }
  Require(tavimo::Memory.Text() == memory_before, "InsetHTML leaves Memory alone");
  // With neither 『 nor 【 in the page, emptying Memory must not change the result, so nothing taken
  // from request fields or includes was read as a Memory name.
  if (page.find("『") == std::string::npos && page.find("【") == std::string::npos) {
    tavimo::Memory.Clear();
    Require(tavimo::InsetHTML(fuzz.ctx, page).text == expanded,
            "request values never form Memory markers");
  }

  if (tavimo::IncludeNameAllowed(page)) {
    Require(!page.starts_with('/'), "no absolute include name");
    Require(!tavimo::fuzzing::HasSegment(page, ".."), "no \"..\" step in an include name");
  }
  // Whatever the encoding or ending of the input, decoded include text is empty or ends in LF.
  std::string decoded = tavimo::DecodeIncludeText(page);
  Require(decoded.empty() || decoded.back() == '\n', "include text ends with LF");
  return 0;
}
