// An installation for end-to-end tests: a running server over a fresh
// "VADoda.db" with the definition tables and one user whose password is
// enciphered under this machine's phrase, as the server itself would store it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sqlite_connection.h"
#include "platform/text.h"
#include "server/access/base64.h"
#include "server/access/machine_phrase.h"
#include "server/access/password_cipher.h"
#include "support/test_server.h"

namespace tavimo::testing {

inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  quoted += ReplaceAll(text, "'", "''");
  quoted += '\'';
  return quoted;
}

// Runs the one statement `statement` on the database file at `path`; unlike
// ExecScript, it does not cut the text at ";" and a line break.
inline void ExecStatement(const std::string& path, const std::string& statement) {
  std::string saved = SQLiteDefaultLibrary();
  SQLiteDefaultLibrary() = PlainSQLiteLibrary();
  Connection::Open(path)->ExecuteDirect(statement);
  SQLiteDefaultLibrary() = saved;
}

// One part of a multipart form: a plain field, or an uploaded file when
// `file_name` is not empty.
struct FormPart {
  std::string name;
  std::string content;
  std::string file_name = {};
};

// The bytes of a multipart POST with the parts in the given order.
inline std::string MultipartRequest(const std::string& target, const std::vector<FormPart>& parts,
                                    const std::string& authorization) {
  const std::string boundary = "----e2eBoundary4q7Zx";
  std::string body;
  for (const FormPart& part : parts) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
    if (!part.file_name.empty()) {
      body += "; filename=\"" + part.file_name + "\"\r\nContent-Type: application/octet-stream";
    }
    body += "\r\n\r\n" + part.content + "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  return "POST " + target + " HTTP/1.1\r\nHost: localhost\r\nAuthorization: " + authorization +
         "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class Site : public ::testing::Test {
 protected:
  static constexpr const char* kUser = "tanaka";
  static constexpr const char* kPassword = "pass word";
  static constexpr const char* kGroup = "営業";

  void SetUp() override {
    phrase_ = GeneratePhrase();
    if (phrase_.empty()) GTEST_SKIP() << "no eth0/wlan0 hardware address on this machine";
    ExecScript(
        Db(),
        R"(CREATE TABLE SQL(名称, 実行権限, データベース, 暗号化, 入力開始時のSQL文等, 入力一件分のSQL文等, 表示用のSQL文等);
CREATE TABLE HTML(名称, 内容);
CREATE TABLE メニュー(所属, 親, 子, 孫, 名称);
CREATE TABLE 利用者情報(名前 PRIMARY KEY, 暗号化パスワード, 所属);
)");
    AddUser(kUser, kPassword, kGroup);
    server_ = std::make_unique<TestServer>(folder_.path());
  }

  void TearDown() override {
    if (!server_) return;
    server_->Stop();
    EXPECT_FALSE(server_->SanitizerReported()) << server_->Stderr();
  }

  std::string Db() const { return folder_.path() + "VADoda.db"; }
  std::string Path(const std::string& name) const { return folder_.path() + name; }

  void AddUser(const std::string& name, const std::string& password, const std::string& group) {
    std::string stored = EncodeStringBase64(EncryptString(password, phrase_));
    ExecStatement(Db(), "INSERT INTO 利用者情報 VALUES(" + Quote(name) + "," + Quote(stored) + "," +
                            Quote(group) + ");");
  }
  void AddTemplate(const std::string& name, const std::string& text) {
    ExecStatement(Db(), "INSERT INTO HTML VALUES(" + Quote(name) + "," + Quote(text) + ");");
  }
  void AddDefinition(const std::string& name, const std::string& rights,
                     const std::string& database, const std::string& start,
                     const std::string& record, const std::string& display,
                     const std::string& cipher = "") {
    ExecStatement(Db(), "INSERT INTO SQL VALUES(" + Quote(name) + "," + Quote(rights) + "," +
                            Quote(database) + "," + Quote(cipher) + "," + Quote(start) + "," +
                            Quote(record) + "," + Quote(display) + ");");
  }

  void Start() { ASSERT_TRUE(server_->Start()) << server_->Stderr(); }
  std::string Auth() const { return BasicCredentials(kUser, kPassword); }
  RawResponse Get(const std::string& target) const {
    return ParseResponse(server_->Send(GetRequest(target, Auth())));
  }
  RawResponse Post(const std::string& target, const std::string& body) const {
    return ParseResponse(server_->Send(PostForm(target, body, Auth())));
  }
  RawResponse PostMultipart(const std::string& target, const std::vector<FormPart>& parts) const {
    return ParseResponse(server_->Send(MultipartRequest(target, parts, Auth())));
  }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  TempFolder folder_;
  std::string phrase_;
  std::unique_ptr<TestServer> server_;
};

// A form body from name=value pairs, each side percent-encoded, in order.
inline std::string Form(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += Encode(name);
    body += '=';
    body += Encode(value);
  }
  return body;
}

// True when the body is the error page of a failed request.
inline bool IsErrorPage(const RawResponse& response) {
  return response.body.find("<title>SQLite実行エラー</title>") != std::string::npos;
}

}  // namespace tavimo::testing
