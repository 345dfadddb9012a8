// Inset puts request values into definition SQL. Whatever the fields, the
// markers and the TAB or CSV row hold, the expanded line stays one line.
#include "engine/inset_phrase.h"
#include "engine/sql_markers.h"
#include "fuzz/fuzz_context.h"

using tavimo::fuzzing::FuzzRequest;
using tavimo::fuzzing::Pieces;
using tavimo::fuzzing::Require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A fixed phrase: fields marked "暗号化" must not start network tools.
  tavimo::SetInsetPhraseSource([] { return std::string("00:16:3e:12:34:56"); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = Pieces(data, size, 5);
  FuzzRequest fuzz(pieces[0], pieces[1], pieces[2]);
  const std::string& row = pieces[3];
  const std::string& line = pieces[4];

  std::string first = tavimo::Inset(fuzz.ctx, line, row);
  std::string again = tavimo::Inset(fuzz.ctx, line, "");
  for (const std::string& expanded : {first, again}) {
    Require(expanded.find('\n') == std::string::npos, "no LF in an expanded line");
    Require(expanded.find('\r') == std::string::npos, "no CR in an expanded line");
  }
  return 0;
}
