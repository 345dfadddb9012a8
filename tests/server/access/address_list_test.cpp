/*
 * Tests GetIpAddrList, which lists IPv4 addresses from `/sbin/ip address` output joined by two
 * blanks. It falls back to /sbin/ifconfig only when the ip output has no usable inet line.
 * FakeTools records each command line it is given and answers with canned text, so the tests check
 * both the result and which tools ran.
 */
#include "server/access/address_list.h"

#include <gtest/gtest.h>

#include "platform/failure.h"

namespace tavimo {
namespace {

const char kIpOutput[] =
    "1: lo: <LOOPBACK,UP,LOWER_UP> mtu 65536 qdisc noqueue state UNKNOWN group default qlen 1000\n"
    "    link/loopback 00:00:00:00:00:00 brd 00:00:00:00:00:00\n"
    "    inet 127.0.0.1/8 scope host lo\n"
    "       valid_lft forever preferred_lft forever\n"
    "    inet6 ::1/128 scope host noprefixroute\n"
    "2: eth0@if5: <BROADCAST,MULTICAST,UP,LOWER_UP> mtu 1500 qdisc noqueue state UP\n"
    "    link/ether 02:42:ac:11:00:02 brd ff:ff:ff:ff:ff:ff link-netnsid 0\n"
    "    inet 172.17.0.2/16 brd 172.17.255.255 scope global eth0\r\n"
    "    inet 10.1.2.3/24 scope global secondary eth0\r"
    "    inet6 fe80::42:acff:fe11:2/64 scope link\n";

// In ifconfig output an address is followed by blanks rather than by a slash.
const char kIfconfigOutput[] =
    "eth0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\n"
    "        inet 192.168.1.5  netmask 255.255.255.0  broadcast 192.168.1.255\n"
    "        inet6 fe80::1  prefixlen 64  scopeid 0x20<link>\n"
    "lo: flags=73<UP,LOOPBACK,RUNNING>  mtu 65536\n"
    "        inet 127.0.0.1  netmask 255.0.0.0\n";

// Any program other than /sbin/ip is answered as ifconfig, or fails when ifconfig_missing is set.
struct FakeTools {
  FakeTools(std::string ip_output, std::string ifconfig_output, bool missing = false)
      : ip(std::move(ip_output)), ifconfig(std::move(ifconfig_output)), ifconfig_missing(missing) {}

  std::string ip, ifconfig;
  bool ifconfig_missing;
  std::vector<std::string> calls;

  CommandRunner Runner() {
    // Captures `this`, so the FakeTools object must outlive every call of the returned runner.
    return [this](const std::string& program, const std::vector<std::string>& args) {
      std::string call = program;
      for (const std::string& arg : args) call += " " + arg;
      calls.push_back(call);
      if (program == "/sbin/ip") return ip;
      if (ifconfig_missing) throw Failure("Executable not found: \"/sbin/ifconfig\"");
      return ifconfig;
    };
  }
};

TEST(AddressListTest, IpOutput) {
  FakeTools tools{kIpOutput, "unused"};
  EXPECT_EQ(GetIpAddrList(tools.Runner()), "172.17.0.2  10.1.2.3");
  EXPECT_EQ(tools.calls, std::vector<std::string>{"/sbin/ip address"});
}

TEST(AddressListTest, ResultShapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"inet 127.0.0.1/8\n", ""},
      {"inet 10.0.0.1/8\ninet 127.0.0.1/8\ninet 10.0.0.2/8\n", "10.0.0.1    10.0.0.2"},
      {"inet 127.0.0.1/8\ninet 127.0.0.1/8\n", "127.0.0.1"},
      {"inet 127.0.0.1/8\ninet 10.0.0.1/8\n", "10.0.0.1"},
      {"xinet  10.0.0.9 /8", "10.0.0.9"},
      {"inet 10.0.0.1/8\ninet no-slash\ninet 10.0.0.2/8\n", "10.0.0.1    10.0.0.2"},
      {"inet 10.0.0.1" + std::string(2000, ' ') + "/8\n", ""},
  };
  for (const auto& [output, result] : cases) {
    FakeTools tools{output, "unused"};
    EXPECT_EQ(GetIpAddrList(tools.Runner()), result) << output;
    EXPECT_EQ(tools.calls.size(), 1u) << output;
  }
}

// An inet line without a slash yields no address but still counts as ip output, so ifconfig is
// never run.
TEST(AddressListTest, LinesWithoutSlashStillStopTheSecondPass) {
  FakeTools tools{"inet nothing\n", kIfconfigOutput};
  EXPECT_EQ(GetIpAddrList(tools.Runner()), "");
  EXPECT_EQ(tools.calls.size(), 1u);
}

// An inet6 line alone does not count, so ifconfig is asked as well and its single non-loopback
// address is taken.
TEST(AddressListTest, IfconfigWhenIpListsNoAddress) {
  FakeTools tools{"inet6 ::1/128\n", kIfconfigOutput};
  EXPECT_EQ(GetIpAddrList(tools.Runner()), "192.168.1.5");
  EXPECT_EQ(tools.calls, (std::vector<std::string>{"/sbin/ip address", "/sbin/ifconfig"}));

  // The ifconfig address has no blank after it and so is not taken.
  FakeTools no_blank{"", "inet 10.0.0.1"};
  EXPECT_EQ(GetIpAddrList(no_blank.Runner()), "");
}

// The Failure from the runner leaves GetIpAddrList unchanged. It arises only when the ip output
// forces the ifconfig call.
TEST(AddressListTest, MissingIfconfigFailsOnlyWhenNeeded) {
  FakeTools tools{"", "", true};
  try {
    GetIpAddrList(tools.Runner());
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Executable not found: \"/sbin/ifconfig\"");
  }
  FakeTools found{kIpOutput, "", true};
  EXPECT_EQ(GetIpAddrList(found.Runner()), "172.17.0.2  10.1.2.3");
}

}  // namespace
}  // namespace tavimo
