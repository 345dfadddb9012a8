// The machine phrase: the cipher key, built from the hardware address that
// the network tools report for "eth0", else "wlan0".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace tavimo {

// Runs a program with arguments and returns its standard output; raises
// Failure when it cannot be started. GeneratePhrase takes it as a parameter so
// tests can stand in for the network tools.
using PhraseCommandRunner =
    std::function<std::string(const std::string& program, const std::vector<std::string>& args)>;

// The machine phrase, built afresh at every call: the first of "/sbin/ip
// address show dev eth0", the same for "wlan0", "/sbin/ifconfig eth0" and
// "/sbin/ifconfig wlan0" whose output holds an address decides. The empty
// text when none does. Never raises; never cached, logged, shown or stored.
std::string GeneratePhrase();
std::string GeneratePhrase(const PhraseCommandRunner& run);

// GeneratePhrase split in two, so that the network tool runs while the caller
// does other work: the constructor starts the first attempt's program
// ("/sbin/ip address show dev eth0"), Finish takes its output and, when it
// holds no address, goes on with the other attempts. The phrase is the one
// GeneratePhrase() gives. Given a runner (tests), the constructor runs all of
// GeneratePhrase(run) at once. Never raises.
class PhraseInProgress {
 public:
  PhraseInProgress();
  explicit PhraseInProgress(const PhraseCommandRunner& run) : phrase_(GeneratePhrase(run)) {}
  std::string Finish();

 private:
  std::optional<RunningProgram> first_attempt_;
  std::optional<std::string> phrase_;  // already known
};

// The address in one tool output: the run of characters after the last
// "ether " that a non-blank follows, up to the next blank (code 32) or the
// end. Line breaks and tabs are no blanks. Empty when there is none.
std::string FindEtherAddress(std::string_view output);

}  // namespace tavimo
