// The address list is read out of the output of "/sbin/ip address", else of
// "/sbin/ifconfig"; both outputs come from the input.
#include "fuzz/fuzz_input.h"
#include "server/access/address_list.h"

using tavimo::fuzzing::Pieces;
using tavimo::fuzzing::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> outputs = Pieces(data, size, 2);
  auto run = [&](const std::string& program, const std::vector<std::string>&) {
    return program == "/sbin/ip" ? outputs[0] : outputs[1];
  };
  std::string list = tavimo::GetIpAddrList(run);
  Require(list.empty() || (list.front() != ' ' && list.back() != ' '), "the list is trimmed");
  return 0;
}
