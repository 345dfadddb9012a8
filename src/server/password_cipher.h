// The password cipher: the machine phrase, Blowfish encipherment of a framed
// text, and the Base64 forms of enciphered values. None of these raise; the
// cipher answers "Error" on every failure.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tavimo {

// The failure text of EncryptString and DecryptString.
inline constexpr const char* kCipherError = "Error";

// Runs a program with arguments and returns its standard output; raises
// Failure when it cannot be started. GeneratePhrase takes it as a parameter so
// tests can stand in for the network tools.
using PhraseCommandRunner =
    std::function<std::string(const std::string& program, const std::vector<std::string>& args)>;

// The machine phrase, built afresh at every call; the empty text when no
// attempt finds an address. Never cached, logged, shown or stored.
std::string GeneratePhrase();
std::string GeneratePhrase(const PhraseCommandRunner& run);

// Raw ciphertext bytes, or "Error".
std::string EncryptString(const std::string& aString, const std::string& Key);
// The deciphered text, the empty text for a length of 0 or less, or "Error".
std::string DecryptString(const std::string& aString, const std::string& Key);

std::string EncodeStringBase64(const std::string& bytes);
// Always the lenient reading.
std::string DecodeStringBase64(const std::string& text);

}  // namespace tavimo
