#include "server/access/machine_phrase.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

namespace tavimo {
namespace {

const char kIpOutput[] =
    "2: eth0: <BROADCAST,MULTICAST,UP,LOWER_UP> mtu 1500 qdisc fq_codel state UP\n"
    "    link/ether 52:54:00:12:34:56 brd ff:ff:ff:ff:ff:ff\n"
    "    inet 10.0.2.15/24 brd 10.0.2.255 scope global eth0\n";

const char kIfconfigOutput[] =
    "wlan0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\n"
    "        inet 192.168.1.20  netmask 255.255.255.0  broadcast 192.168.1.255\n"
    "        ether 3c:22:fb:01:02:03  txqueuelen 1000  (Ethernet)\n";

TEST(MachinePhraseTest, FindsTheRunAfterTheLastEther) {
  const struct {
    const char* output;
    const char* phrase;
  } cases[] = {
      {kIpOutput, "52:54:00:12:34:56"},
      {kIfconfigOutput, "3c:22:fb:01:02:03"},
      {"ether aa:aa brd\nether bb:bb brd", "bb:bb"},
      {"ether aa:aa brd x ether ", "aa:aa"},          // the later one has no run after it
      {"ether aa:aa brd x ether  b", "aa:aa"},        // nor here: a blank follows
      {"ether aa:bb\n    inet 10.0.0.1", "aa:bb\n"},  // a run may reach the next line
      {"ether aa\tbb cc", "aa\tbb"},                  // a tab is no blank
      {"link/ether 11:22", "11:22"},                  // up to the end of the output
      {"etherether 11:22 x", "11:22"},
      {"Ether 11:22 ", ""},  // letter case counts
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(FindEtherAddress(c.output), c.phrase);
  }
}

// Stands in for the network tools: canned output per command line; a
// command without output is a missing interface, one marked missing a tool
// that cannot be started.
struct FakeTools {
  std::map<std::string, std::string> outputs;
  std::vector<std::string> missing_programs;
  std::vector<std::string> calls;

  std::string operator()(const std::string& program, const std::vector<std::string>& args) {
    std::string line = program;
    for (const std::string& arg : args) line += " " + arg;
    calls.push_back(line);
    for (const std::string& missing : missing_programs) {
      if (missing == program) throw Failure("Executable not found: \"" + program + "\"");
    }
    return outputs[line];
  }
};

std::string Phrase(FakeTools& tools) {
  return GeneratePhrase(
      [&tools](const std::string& p, const std::vector<std::string>& a) { return tools(p, a); });
}

TEST(MachinePhraseTest, FirstAttemptWithAnAddressDecides) {
  FakeTools tools;
  tools.outputs["/sbin/ip address show dev eth0"] = kIpOutput;
  EXPECT_EQ(Phrase(tools), "52:54:00:12:34:56");
  EXPECT_EQ(tools.calls, std::vector<std::string>{"/sbin/ip address show dev eth0"});
}

TEST(MachinePhraseTest, WithoutEth0AsksForWlan0) {
  FakeTools tools;
  tools.outputs["/sbin/ip address show dev wlan0"] =
      "3: wlan0: ...\n    link/ether 3c:22:fb:01:02:03 brd\n";
  EXPECT_EQ(Phrase(tools), "3c:22:fb:01:02:03");
  EXPECT_EQ(tools.calls.size(), 2u);
}

TEST(MachinePhraseTest, WithoutIpTheIfconfigAttemptsDecide) {
  FakeTools tools;
  tools.missing_programs = {"/sbin/ip"};
  tools.outputs["/sbin/ifconfig wlan0"] = kIfconfigOutput;
  EXPECT_EQ(Phrase(tools), "3c:22:fb:01:02:03");
  EXPECT_EQ(tools.calls, (std::vector<std::string>{"/sbin/ip address show dev eth0",
                                                   "/sbin/ip address show dev wlan0",
                                                   "/sbin/ifconfig eth0", "/sbin/ifconfig wlan0"}));
}

TEST(MachinePhraseTest, NoAddressAnywhereGivesTheEmptyPhrase) {
  FakeTools tools;
  tools.missing_programs = {"/sbin/ifconfig"};
  tools.outputs["/sbin/ip address show dev eth0"] =
      "2: eth0: <LOOPBACK>\n    link/loopback 00:00\n";
  EXPECT_EQ(Phrase(tools), "");
  EXPECT_EQ(tools.calls.size(), 4u);
}

// The real tools against the kernel's own record of the address.
TEST(MachinePhraseTest, RealToolsReportTheAddressOfEth0) {
  const std::string record = "/sys/class/net/eth0/address";
  if (!FileExists(record) || !FileExists("/sbin/ip")) {
    GTEST_SKIP() << "this machine has no interface eth0 or no /sbin/ip";
  }
  EXPECT_EQ(GeneratePhrase(), std::string(Trim(ReadFile(record))));
  // The same phrase when the first tool runs while the caller works.
  PhraseInProgress phrase;
  EXPECT_EQ(phrase.Finish(), std::string(Trim(ReadFile(record))));
}

}  // namespace
}  // namespace tavimo
