/*
 * Returns the shared page opening as separate lines with only the title varying; callers append
 * their body lines and close the body and html elements.
 */
#include "server/http/page_head.h"

namespace tavimo {

std::vector<std::string> PageHead(std::string_view title) {
  return {"<!doctype html>",
          "<html lang=\"ja\">",
          "  <head>",
          "    <meta charset=\"UTF-8\">",
          "    <title>" + std::string(title) + "</title>",
          "  </head>",
          "  <body>"};
}

}  // namespace tavimo
