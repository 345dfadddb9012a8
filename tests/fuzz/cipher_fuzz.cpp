// The lenient Base64 reading and DecryptString take stored values and Basic
// credentials as they come; every value enciphered under a key must also
// come back whole under that key.
#include "fuzz/fuzz_input.h"
#include "server/access/password_cipher.h"

using tavimo::fuzzing::Pieces;
using tavimo::fuzzing::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = Pieces(data, size, 2);
  const std::string& key = pieces[0];
  const std::string& text = pieces[1];

  tavimo::DecryptString(tavimo::DecodeStringBase64(text), key);
  tavimo::DecryptString(text, key);

  Require(tavimo::DecodeStringBase64(tavimo::EncodeStringBase64(text)) == text,
          "Base64 round trip");
  std::string cipher = tavimo::EncryptString(text, key);
  if (key.empty()) {
    Require(cipher == tavimo::kCipherError, "an empty key enciphers nothing");
    return 0;
  }
  Require(!cipher.empty() && cipher.size() % 8 == 0, "ciphertext in whole blocks");
  std::string stored = tavimo::EncodeStringBase64(cipher);
  Require(tavimo::DecryptString(tavimo::DecodeStringBase64(stored), key) == text,
          "enciphered value reads back");
  return 0;
}
