#include "server/http/request_fields.h"

#include <gtest/gtest.h>

#include "platform/failure.h"

namespace tavimo {
namespace {

using Lines = std::vector<std::string>;

Request Build(std::string url, std::string content_type, std::string body) {
  RequestHead head;
  head.Method = "POST";
  head.URL = std::move(url);
  if (!content_type.empty()) head.Headers.emplace_back("content-type", content_type);
  head.BodyLength = body.size();
  return BuildRequest(std::move(head), body, "10.0.0.7");
}

TEST(RequestFieldsTest, PathQueryAndQueryFields) {
  Request request = Build("/a%20b/?SQL=x%3F&HTML=QX7&?z", "", "");
  EXPECT_EQ(request.URL, "/a%20b/?SQL=x%3F&HTML=QX7&?z");
  EXPECT_EQ(request.Path, "/a%20b/");
  EXPECT_EQ(request.QueryText, "SQL=x%3F&HTML=QX7&?z");
  EXPECT_EQ(request.QueryFields.Lines(), (Lines{"SQL=x?", "HTML=QX7", "?z"}));
  EXPECT_EQ(request.RemoteAddress, "10.0.0.7");
  EXPECT_TRUE(request.ContentFields.Empty());

  Request bare = Build("/x", "", "");
  EXPECT_EQ(bare.Path, "/x");
  EXPECT_EQ(bare.QueryText, "");
}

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

TEST(RequestFieldsTest, FormBodyOverTheTextLimitIsRefusedBeforeItIsRead) {
  RequestHead head;
  head.Headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  head.BodyLength = kMaxFormTextBytes + 1;
  try {
    BodyReceiver receiver(head, TemporaryFolder());
    FAIL() << "no refusal";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), "HttpError");
    EXPECT_EQ(std::string(failure.what()),
              "Form body of 33554433 bytes is larger than 33554432 bytes");
  }
  head.BodyLength = kMaxFormTextBytes;  // at the limit, and any other kind of body, is read
  BodyReceiver at_limit(head, TemporaryFolder());
  head.Headers = {{"Content-Type", "text/plain"}};
  head.BodyLength = uint64_t{1} << 31;
  BodyReceiver ignored(head, TemporaryFolder());
}

}  // namespace
}  // namespace tavimo
