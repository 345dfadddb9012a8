// A page-engine request made of fuzz input: form fields, query fields and
// Memory given as lines "name=value". The response goes nowhere.
#pragma once

#include <string>
#include <string_view>

#include "engine/cgi_context.h"
#include "fuzz/fuzz_input.h"
#include "server/process_state.h"

namespace tavimo::fuzzing {

inline void FillList(NameValueList& list, std::string_view lines) {
  list.Clear();
  for (std::string& line : Lines(lines)) list.Add(std::move(line));
}

struct FuzzRequest {
  FuzzRequest(std::string_view form, std::string_view query, std::string_view memory) {
    FillList(request.ContentFields, form);
    FillList(request.QueryFields, query);
    FillList(Memory, memory);
    ctx.SQLexecFirst = true;
  }

  Request request;
  Response response{[](std::string_view) {}};
  CGIContext ctx{request, response};
};

}  // namespace tavimo::fuzzing
