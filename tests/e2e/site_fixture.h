// An installation for end-to-end tests: a running server over a fresh
// "VADoda.db" with the definition tables and one user whose password is
// enciphered under this machine's phrase, as the server itself would store it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "platform/text.h"
#include "server/base64.h"
#include "server/machine_phrase.h"
#include "server/password_cipher.h"
#include "support/test_server.h"

namespace tavimo::testing {

inline std::string Quote(const std::string& text) {
  return "'" + ReplaceAll(text, "'", "''") + "'";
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
    ExecScript(Db(), "INSERT INTO 利用者情報 VALUES(" + Quote(name) + "," + Quote(stored) + "," +
                         Quote(group) + ");");
  }
  void AddTemplate(const std::string& name, const std::string& text) {
    ExecScript(Db(), "INSERT INTO HTML VALUES(" + Quote(name) + "," + Quote(text) + ");");
  }
  void AddDefinition(const std::string& name, const std::string& rights,
                     const std::string& database, const std::string& start,
                     const std::string& record, const std::string& display,
                     const std::string& cipher = "") {
    ExecScript(Db(), "INSERT INTO SQL VALUES(" + Quote(name) + "," + Quote(rights) + "," +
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
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  TempFolder folder_;
  std::string phrase_;
  std::unique_ptr<TestServer> server_;
};

// Percent-encodes every byte but unreserved ASCII, for query and form values.
inline std::string Encode(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace tavimo::testing
