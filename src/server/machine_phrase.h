// The machine phrase: the cipher key, built from the hardware address that
// the network tools report for "eth0", else "wlan0".
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// The address in one tool output: the run of characters after the last
// "ether " that a non-blank follows, up to the next blank (code 32) or the
// end. Line breaks and tabs are no blanks. Empty when there is none.
std::string FindEtherAddress(std::string_view output);

}  // namespace tavimo
