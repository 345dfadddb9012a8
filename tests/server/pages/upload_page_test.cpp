/*
 * Tests UploadPage, which stores a file posted by a signed-in user into the installation's
 * "images" folder and sends it straight back as a download. The fixture seeds 利用者情報 with user
 * alice. UploadRequest builds a POST, and AddFile attaches UploadedFile entries backed by a
 * SpooledBody, as parsed multipart parts would be. Answer runs the page and flushes the response
 * only when the page has not already sent it, and StoredFiles lists what ended up in "images". The
 * tests cover the credential challenge, refusal of bodies from other origins, clearing the
 * process-wide SQLname and SQLbun, the echoed form, and how file names are reduced, replaced and
 * refused.
 */
#include "server/pages/upload_page.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"
#include "server/access_fixture.h"
#include "server/http/spooled_body.h"

namespace tavimo {
namespace {

using testing::BasicCredentials;

// The fourteen lines of the form, each followed by LF.
const char kUploadForm[] = R"(<!doctype html>
<html lang="ja">
  <head>
    <meta charset="UTF-8">
    <title>Example</title>
  </head>
  <body>
<form id="form" action="@TARGET@" method="POST" enctype="multipart/form-data">
<label for="name">Drag n drop or click to add file:</label>
<input type="file" name="input" />
<input type="submit" value="Send" />
</form>
  </body>
</html>
)";

class UploadPageTest : public ::testing::Test {
 protected:
  UploadPageTest() {
    // The stored password column holds testing::kStoredPassword1234, which matches "password1234"
    // in alice_ as the passing uploads show. Her row makes alice_ valid for every test.
    installation_.Execute({
        "CREATE TABLE 利用者情報(名前 PRIMARY KEY, 暗号化パスワード, 所属)",
        "INSERT INTO 利用者情報 VALUES ('alice', '" + testing::kStoredPassword1234 + "', '営業')",
    });
  }

  static Request UploadRequest(const std::string& authorization) {
    Request request;
    request.Method = "POST";
    // URL keeps the query and Path does not. The empty-file form echoes URL as its target.
    request.URL = "/upload?x=1";
    request.Path = "/upload";
    if (!authorization.empty()) request.Headers.emplace_back("Authorization", authorization);
    return request;
  }

  // The field name "input" matches the file input of kUploadForm. Size comes from the body, so a
  // part covers the whole SpooledBody.
  static void AddFile(Request& request, const std::string& file_name, SpooledBody body) {
    UploadedFile file;
    file.FieldName = "input";
    file.FileName = file_name;
    file.ContentType = "application/octet-stream";
    file.Size = body.Size();
    // The body is moved into shared ownership, so the UploadedFile keeps it alive after the
    // caller's variable is gone.
    file.source = std::make_shared<const SpooledBody>(std::move(body));
    request.Files.push_back(std::move(file));
  }

  std::string Answer(Request& request) {
    testing::Wire wire;
    Response response(wire.Sink());
    UploadPage(request, response, tools_.Runner());
    // A download may already have been sent by the page itself, so SendContent runs only when no
    // content went out yet.
    if (!response.ContentSent()) response.SendContent();
    return wire.bytes;
  }

  std::vector<std::string> StoredFiles() const {
    std::vector<std::string> names;
    // The directory order is unspecified, so the callers only compare an empty list or a list of
    // one name.
    for (const auto& entry : std::filesystem::directory_iterator(installation_.Path("images"))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // The expected download: the exact byte count, octet-stream, and the bare last name component
  // after "filename=" without quotes, so "my photo.png" appears with its space.
  static std::string Download(const std::string& name, const std::string& content) {
    return "HTTP/1.1 200 OK\r\nStatus: 200 OK\r\nContent-Length: " +
           std::to_string(content.size()) +
           "\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
           "filename=" +
           name + "\r\n\r\n" + content;
  }

  const std::string alice_ = BasicCredentials("alice", "password1234");
  testing::Installation installation_;
  testing::FakeNetworkTools tools_;
};

TEST_F(UploadPageTest, WithoutCredentialsNothingIsStored) {
  Request request = UploadRequest("");
  AddFile(request, "a.txt", SpooledBody::FromText("abc"));
  EXPECT_EQ(Answer(request),
            "HTTP/1.1 401 Unauthorized\r\nStatus: 401 OK\r\nContent-Type: text/html\r\n"
            "WWW-Authenticate: Basic realm=\"SECRET AREA\"\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(StoredFiles().empty());
  EXPECT_EQ(tools_.runs, 0);
}

// A body sent by a page of another origin is refused before the credentials
// are even looked at; the same upload from the site itself goes through, and
// a plain GET from anywhere still gets the form.
TEST_F(UploadPageTest, BodiesFromAnotherOriginAreRefusedBeforeAnythingRuns) {
  // Three ways of being foreign: a cross-site fetch, a same-site fetch whose Origin even matches
  // (same-site is not same-origin), and an Origin whose port differs from Host.
  const std::vector<std::pair<std::string, std::string>> kForeign[] = {
      {{"Sec-Fetch-Site", "cross-site"}},
      {{"Sec-Fetch-Site", "same-site"}, {"Origin", "http://localhost:8080"}},
      {{"Origin", "http://localhost:9999"}, {"Host", "localhost:8080"}},
  };
  for (const auto& headers : kForeign) {
    Request request = UploadRequest(alice_);
    request.Headers.insert(request.Headers.end(), headers.begin(), headers.end());
    // A Content-Length marks the request as carrying a body, which is what the origin check looks
    // at.
    request.Headers.emplace_back("Content-Length", "120");
    AddFile(request, "a.txt", SpooledBody::FromText("abc"));
    // rfind with position 0 equals 0 only when the answer starts with the 403 status line.
    // headers[0].second names the failing case.
    EXPECT_EQ(Answer(request).rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << headers[0].second;
  }
  EXPECT_TRUE(StoredFiles().empty());
  EXPECT_EQ(tools_.runs, 0);

  Request same = UploadRequest(alice_);
  // Sec-Fetch-Site same-origin together with a matching Origin is accepted, and the file comes
  // back.
  same.Headers.insert(same.Headers.end(), {{"Sec-Fetch-Site", "same-origin"},
                                           {"Origin", "http://localhost:8080"},
                                           {"Content-Length", "120"}});
  AddFile(same, "a.txt", SpooledBody::FromText("abc"));
  EXPECT_EQ(Answer(same), Download("a.txt", "abc"));

  // A GET carries no body, so even a cross-site fetch still gets the form.
  Request link = UploadRequest(alice_);
  link.Method = "GET";
  link.Headers.emplace_back("Sec-Fetch-Site", "cross-site");
  EXPECT_NE(Answer(link).find("<form id=\"form\""), std::string::npos);
}

// An upload runs no definition, so its error page never shows the one that
// an earlier request (possibly another user's) left, signed in or not.
TEST_F(UploadPageTest, EarlierRequestsDefinitionIsForgotten) {
  // SQLname and SQLbun are process-wide, so their values are saved here and put back at the end
  // for the other tests.
  const std::string saved_name = SQLname;
  const std::string saved_script = SQLbun;
  for (const std::string& credentials :
       {BasicCredentials("mallory", "guess"), std::string(alice_)}) {
    SQLname = "給与計算";
    SQLbun = "UPDATE 給与 SET 額 = 0";
    Request request = UploadRequest(credentials);
    Answer(request);
    EXPECT_EQ(SQLname, "");
    EXPECT_EQ(SQLbun, "");
  }

  // Dropping the user table makes the credential lookup throw. The definition must already be
  // cleared when the Failure leaves the page.
  installation_.Execute({"DROP TABLE 利用者情報"});
  SQLname = "給与計算";
  Request failing = UploadRequest(alice_);
  EXPECT_THROW(Answer(failing), Failure);
  EXPECT_EQ(SQLname, "");
  SQLname = saved_name;
  SQLbun = saved_script;
}

TEST_F(UploadPageTest, WithoutFileAnswersTheFormPostingBackToTheTarget) {
  Request request = UploadRequest(alice_);
  request.URL = "/upload?x=1&y=\"><script>'";
  // Same escaping as the registration form: &, ", > and < become entities and '\'' stays.
  std::string body =
      ReplaceAll(kUploadForm, "@TARGET@", "/upload?x=1&amp;y=&quot;&gt;&lt;script&gt;'");
  EXPECT_EQ(Answer(request),
            "HTTP/1.1 200 OK\r\nStatus: 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nContent-Type: text/html\r\n\r\n" + body);
}

TEST_F(UploadPageTest, StoresUnderTheLastNameComponentAndSendsItBack) {
  Request request = UploadRequest(alice_);
  // Fourteen bytes: "line\r\n" (6), a NUL (1), "binary" (6) and 0xFF (1). The explicit length
  // keeps the NUL, and the CR, LF and 0xFF must pass through unchanged.
  const std::string content("line\r\n\0binary\xff", 14);
  // Only the text after the last '/' is used as the name. The second file is ignored, and only the
  // first part is stored and sent back.
  AddFile(request, "C:/Users/me/my photo.png", SpooledBody::FromText(content));
  AddFile(request, "other.png", SpooledBody::FromText("not this one"));
  EXPECT_EQ(Answer(request), Download("my photo.png", content));
  EXPECT_EQ(ReadFile(installation_.Path("images/my photo.png")), content);
  EXPECT_EQ(StoredFiles(), std::vector<std::string>{"my photo.png"});
}

TEST_F(UploadPageTest, ReplacesAFileOfTheSameNameAndALinkItself) {
  // The old content is longer than the new, so a content of exactly "new" shows that the file was
  // truncated, not overwritten in place.
  WriteFile(installation_.Path("images/a.txt"), "a much longer old content");
  Request request = UploadRequest(alice_);
  AddFile(request, "a.txt", SpooledBody::FromText("new"));
  EXPECT_EQ(Answer(request), Download("a.txt", "new"));
  EXPECT_EQ(ReadFile(installation_.Path("images/a.txt")), "new");

  // A link that an operator placed in "images" is replaced, never written
  // through to the file it names.
  WriteFile(installation_.Path("outside.db"), "database");
  // images/link.db points at a file outside "images". The upload must replace the link itself and
  // leave outside.db unchanged.
  std::filesystem::create_symlink(installation_.Path("outside.db"),
                                  installation_.Path("images/link.db"));
  Request through_link = UploadRequest(alice_);
  AddFile(through_link, "link.db", SpooledBody::FromText("upload"));
  EXPECT_EQ(Answer(through_link), Download("link.db", "upload"));
  EXPECT_EQ(ReadFile(installation_.Path("outside.db")), "database");
  EXPECT_FALSE(std::filesystem::is_symlink(installation_.Path("images/link.db")));
}

TEST_F(UploadPageTest, LargeFileGoesThroughFromTheSpooledBody) {
  // 3 << 20 is 3 MiB. The first byte of each 4096-byte block holds its block number cut to a char,
  // so blocks that are misplaced or repeated change the bytes compared.
  std::string content(3 << 20, 'x');
  for (size_t i = 0; i < content.size(); i += 4096) content[i] = static_cast<char>(i / 4096);
  // Unlike FromText, this body is built from a path and then appended to, so the download is read
  // back from the spooled storage.
  SpooledBody body(installation_.Path("images"));
  body.Append(content);
  Request request = UploadRequest(alice_);
  AddFile(request, "big.bin", std::move(body));
  EXPECT_EQ(Answer(request), Download("big.bin", content));
  EXPECT_EQ(ReadFile(installation_.Path("images/big.bin")), content);
}

TEST_F(UploadPageTest, RefusesNamesThatGiveNoFileInImages) {
  // Each name either ends in a separator or has a last component of "." or "..", so no file name
  // inside "images" is left. The Failure must quote the whole name as given.
  for (const char* name : {"dir/", "/", ".", "..", "a/..", "a/."}) {
    SCOPED_TRACE(name);
    Request request = UploadRequest(alice_);
    AddFile(request, name, SpooledBody::FromText("abc"));
    try {
      Answer(request);
      FAIL() << "no failure raised";
    } catch (const Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find(std::string("\"") + name + "\""),
                std::string::npos)
          << failure.what();
    }
  }
  EXPECT_TRUE(StoredFiles().empty());
}

TEST_F(UploadPageTest, RefusesNamesHoldingControlCharacters) {
  // LF, CR, TAB, DEL and 0x01. The first name would add a header line to the download's
  // Content-Disposition if it were echoed, and each one must raise a Failure and store nothing.
  for (const char* name : {"lf\nX-Injected: yes", "cr\r.txt", "dir\t/a.txt", "del\x7f", "\x01"}) {
    Request request = UploadRequest(alice_);
    AddFile(request, name, SpooledBody::FromText("abc"));
    EXPECT_THROW(Answer(request), Failure) << ::testing::PrintToString(name);
  }
  EXPECT_TRUE(StoredFiles().empty());
}

TEST_F(UploadPageTest, FileThatCannotBeCreatedEndsTheRequest) {
  // "images" is still empty here, so remove deletes it and creating the target file fails.
  std::filesystem::remove(installation_.Path("images"));
  Request request = UploadRequest(alice_);
  AddFile(request, "a.txt", SpooledBody::FromText("abc"));
  try {
    Answer(request);
    FAIL() << "no failure raised";
  } catch (const Failure& failure) {
    // The message starts with the full target path in quotes and then ": ". The system's error
    // text after it is not compared.
    EXPECT_EQ(
        std::string(failure.what())
            .rfind("Unable to create file \"" + installation_.Path("images/a.txt") + "\": ", 0),
        0u)
        << failure.what();
  }
}

}  // namespace
}  // namespace tavimo
