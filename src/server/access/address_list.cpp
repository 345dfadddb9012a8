#include "server/access/address_list.h"

#include "platform/process.h"
#include "platform/text.h"

namespace tavimo {
namespace {

// Text taken after "inet " on one line; the rest of a longer line is dropped.
constexpr size_t kMaxAddressText = 999;

// The item of one line of "ip address": the text before the first "/".
std::string_view IpItem(std::string_view s) {
  size_t slash = s.find('/');
  return slash == std::string_view::npos ? std::string_view() : Trim(s.substr(0, slash));
}

// The item of one line of "ifconfig": the text up to and including the first
// blank.
std::string_view IfconfigItem(std::string_view s) {
  size_t blank = s.find(' ');
  return blank == std::string_view::npos ? std::string_view() : Trim(s.substr(0, blank + 1));
}

// Every line with "inet " adds its item and two blanks, an empty item too.
std::string CollectAddresses(const std::string& output,
                             std::string_view (*item_of)(std::string_view)) {
  std::string result;
  for (const std::string& line : SplitLines(output)) {
    size_t inet = line.find("inet ");
    if (inet == std::string::npos) continue;
    std::string_view s = std::string_view(line).substr(inet + 5, kMaxAddressText);
    result.append(item_of(s)).append("  ");
  }
  return result;
}

}  // namespace

std::string GetIpAddrList(const CommandRunner& run) {
  std::string result = CollectAddresses(run("/sbin/ip", {"address"}), IpItem);
  if (result.empty()) result = CollectAddresses(run("/sbin/ifconfig", {}), IfconfigItem);
  return std::string(Trim(ReplaceFirst(result, "127.0.0.1", "")));
}

std::string GetIpAddrList() { return GetIpAddrList(RunProgram); }

}  // namespace tavimo
