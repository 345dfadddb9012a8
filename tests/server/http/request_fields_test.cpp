#include "server/http/request_fields.h"

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "support/test_server.h"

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

// A body that cannot fit even as one field, whose line costs its text and
// a fixed amount besides, is refused before any of it is read.
TEST(RequestFieldsTest, FormBodyThatCannotFitIsRefusedBeforeItIsRead) {
  constexpr uint64_t kLargest = kMaxFormTextBytes - FormReceiver::kHeldBytesPerLine;
  RequestHead head;
  head.Headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  for (uint64_t length : {kLargest + 1, kMaxFormTextBytes, kMaxFormTextBytes + 1}) {
    head.BodyLength = length;
    try {
      BodyReceiver receiver(head, TemporaryFolder());
      ADD_FAILURE() << "no refusal of " << length;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), "HttpError");
      EXPECT_EQ(std::string(failure.what()),
                "Form body of " + std::to_string(length) + " bytes is larger than 33554336 bytes");
    }
  }
  // The largest body that can fit is read (one field of its length fits:
  // FormFieldsCountWhatTheirLinesCost), and any other kind of body whatever
  // its length.
  head.BodyLength = kLargest;
  BodyReceiver largest(head, TemporaryFolder());
  head.Headers = {{"Content-Type", "text/plain"}};
  head.BodyLength = uint64_t{1} << 31;
  BodyReceiver ignored(head, TemporaryFolder());
}

// Each line of a form body costs memory besides its text: a body within the
// limit made of very many short fields is refused while it arrives.
TEST(RequestFieldsTest, FormFieldsCountWhatTheirLinesCost) {
  constexpr uint64_t kLimit = 10000;
  constexpr uint64_t kLength = kLimit - FormReceiver::kHeldBytesPerLine;
  RequestHead head;
  head.Headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  head.BodyLength = kLength;
  BodyReceiver few(head, TemporaryFolder(), kLimit);
  few.Append("a=" + std::string(kLength - 2, 'v'));
  Request request;
  few.Finish(request);
  ASSERT_EQ(request.ContentFields.Count(), 1u);
  EXPECT_EQ(request.ContentFields.ValueAt(0).size(), kLength - 2);

  BodyReceiver many(head, TemporaryFolder(), kLimit);
  std::string body;
  while (body.size() < kLength) body += "a&";
  EXPECT_EQ(testing::FailureMessage([&] {
              many.Append(body);
              many.Finish(request);
            }),
            "Form text larger than 10000 bytes");
}

}  // namespace
}  // namespace tavimo
