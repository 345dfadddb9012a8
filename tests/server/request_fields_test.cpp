/*
 * Tests BuildRequest, which turns a parsed request head and an optional spooled body into a
 * Request. The URL is split into Path, QueryText and decoded QueryFields, and the body is read as
 * form fields only when its content type is form data.
 */
#include "server/request_fields.h"

#include <gtest/gtest.h>

namespace tavimo {
namespace {

using Lines = std::vector<std::string>;

// An empty content type adds no header, and an empty body passes a null body pointer. The header
// name is lower case, so matching it must not depend on case.
Request Build(std::string url, std::string content_type, std::string body) {
  RequestHead head;
  head.Method = "POST";
  head.URL = std::move(url);
  if (!content_type.empty()) head.Headers.emplace_back("content-type", content_type);
  std::shared_ptr<const SpooledBody> spooled;
  if (!body.empty()) spooled = std::make_shared<SpooledBody>(SpooledBody::FromText(body));
  return BuildRequest(std::move(head), spooled, "10.0.0.7");
}

TEST(RequestFieldsTest, PathQueryAndQueryFields) {
  // The URL stays verbatim, and Path ends before the first '?'. "x%3F" decodes to "x?", and the
  // field after '&' keeps its leading '?' as "?z" with no '='.
  Request request = Build("/a%20b/?SQL=x%3F&HTML=QX7&?z", "", "");
  EXPECT_EQ(request.URL, "/a%20b/?SQL=x%3F&HTML=QX7&?z");
  EXPECT_EQ(request.Path, "/a%20b/");
  EXPECT_EQ(request.QueryText, "SQL=x%3F&HTML=QX7&?z");
  EXPECT_EQ(request.QueryFields.Lines(), (Lines{"SQL=x?", "HTML=QX7", "?z"}));
  EXPECT_EQ(request.RemoteAddress, "10.0.0.7");
  EXPECT_TRUE(request.ContentFields.Empty());

  // Without '?' the whole URL is the path and QueryText is empty.
  Request bare = Build("/x", "", "");
  EXPECT_EQ(bare.Path, "/x");
  EXPECT_EQ(bare.QueryText, "");
}

// The media type matches without regard to case and its parameters are ignored, but the multipart
// boundary is case-sensitive, so "b" finds no part in a body marked "--B". Query fields come from
// the URL whatever the body is.
TEST(RequestFieldsTest, TheContentTypeDecidesHowTheBodyIsRead) {
  const std::string multipart_body =
      "--B\r\nContent-Disposition: form-data; name=\"m\"\r\n\r\nv\r\n--B--\r\n";
  struct Case {
    std::string content_type, body;
    Lines fields;
  };
  const Case cases[] = {
      {"application/x-www-form-urlencoded", "a=1&b=%41", {"a=1", "b=A"}},
      {"Application/X-WWW-Form-Urlencoded; charset=UTF-8", "a=1", {"a=1"}},
      {"text/plain", "a=1", {}},
      {"", "a=1", {}},
      {"multipart/form-data; boundary=B", multipart_body, {"m=v"}},
      {"MULTIPART/FORM-DATA; boundary=B", multipart_body, {"m=v"}},
      {"multipart/form-data; boundary=b", multipart_body, {}},
  };
  for (const Case& c : cases) {
    Request request = Build("/?q=1", c.content_type, c.body);
    EXPECT_EQ(request.ContentFields.Lines(), c.fields) << c.content_type;
    EXPECT_EQ(request.QueryFields.Lines(), Lines{"q=1"});
  }
}

}  // namespace
}  // namespace tavimo
