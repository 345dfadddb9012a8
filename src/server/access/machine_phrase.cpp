/*
 * Builds the machine phrase from the hardware address that a network tool prints. Four commands
 * are tried in a fixed order, and the first output in which FindEtherAddress finds an address
 * decides. A failure to start a command counts as a miss. GeneratePhrase runs the attempts one
 * after another through a runner. PhraseInProgress starts the first command at construction, and
 * Finish collects its output before falling back to the remaining attempts.
 */
#include "server/access/machine_phrase.h"

#include <exception>

#include "platform/process.h"

namespace tavimo {
namespace {

struct PhraseAttempt {
  const char* program;
  std::vector<std::string> args;
};

// The order of this list decides which interface wins, and PhraseInProgress depends on the first
// entry being the "ip ... eth0" command.
const std::vector<PhraseAttempt>& PhraseAttempts() {
  static const std::vector<PhraseAttempt> attempts = {
      {"/sbin/ip", {"address", "show", "dev", "eth0"}},
      {"/sbin/ip", {"address", "show", "dev", "wlan0"}},
      {"/sbin/ifconfig", {"eth0"}},
      {"/sbin/ifconfig", {"wlan0"}},
  };
  return attempts;
}

}  // namespace

std::string FindEtherAddress(std::string_view output) {
  constexpr std::string_view kEther = "ether ";
  // The search runs backwards: each rfind starts one character before the previous match. An
  // "ether " followed by a blank is skipped for an earlier one, and the loop stops once a match at
  // position 0 has been tried.
  size_t at = output.size();
  while (at > 0) {
    at = output.rfind(kEther, at - 1);
    if (at == std::string_view::npos) return "";
    size_t start = at + kEther.size();
    if (start < output.size() && output[start] != ' ') {
      // Without a later blank, `end` is npos and substr takes the rest, so "ether 12:34\n" gives
      // "12:34\n" with its line break.
      size_t end = output.find(' ', start);
      return std::string(output.substr(start, end - start));
    }
  }
  return "";
}

namespace {

// The attempts from the `first`-th on.
std::string PhraseFromAttempts(const PhraseCommandRunner& run, size_t first) {
  const std::vector<PhraseAttempt>& attempts = PhraseAttempts();
  for (size_t i = first; i < attempts.size(); ++i) {
    std::string output;
    try {
      output = run(attempts[i].program, attempts[i].args);
    } catch (const std::exception&) {
      continue;  // a missing tool is one more miss, never a failure
    }
    std::string phrase = FindEtherAddress(output);
    if (!phrase.empty()) return phrase;
  }
  return "";
}

}  // namespace

std::string GeneratePhrase(const PhraseCommandRunner& run) { return PhraseFromAttempts(run, 0); }

std::string GeneratePhrase() { return GeneratePhrase(RunProgram); }

PhraseInProgress::PhraseInProgress() {
  const PhraseAttempt& first = PhraseAttempts().front();
  try {
    first_attempt_.emplace(StartProgram(first.program, first.args));
  } catch (const std::exception&) {
    // a missing tool is one more miss; Finish goes on with the next attempt
  }
}

std::string PhraseInProgress::Finish() {
  // Only the runner constructor sets phrase_.
  if (phrase_) return *phrase_;
  if (first_attempt_) {
    std::string phrase = FindEtherAddress(first_attempt_->Finish());
    // Releases the finished first program, so a second call does not read its output again.
    first_attempt_.reset();
    if (!phrase.empty()) return phrase;
  }
  // Starts at index 1 because the constructor already made attempt 0, whether it started or not.
  return PhraseFromAttempts(RunProgram, 1);
}

}  // namespace tavimo
