// GetBasicAuth reads the Authorization header of every request on "/" and
// "/upload" before anything else is known about the client.
#include "fuzz/fuzz_input.h"
#include "server/access/basic_auth.h"
#include "server/access/password_cipher.h"

using tavimo::fuzzing::Pieces;
using tavimo::fuzzing::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = Pieces(data, size, 2);
  std::string raw(reinterpret_cast<const char*>(data), size);
  tavimo::GetBasicAuth(raw, "User");
  tavimo::GetBasicAuth(raw, "Pass");

  // Credentials as a browser sends them split back at their first ":".
  const std::string& user = pieces[0];
  const std::string& password = pieces[1];
  if (user.find(':') != std::string::npos) return 0;
  std::string header = "Basic " + tavimo::EncodeStringBase64(user + ":" + password);
  Require(tavimo::GetBasicAuth(header, "User") == user, "user name of browser credentials");
  Require(tavimo::GetBasicAuth(header, "Pass") == password, "password of browser credentials");
  return 0;
}
