// The machine phrase is cut out of whatever the network tools print; the
// four outputs of one call come from the input, and an output of exactly "!"
// stands for a tool that cannot be started.
#include "fuzz/fuzz_input.h"
#include "platform/failure.h"
#include "server/access/machine_phrase.h"

using tavimo::fuzzing::Pieces;
using tavimo::fuzzing::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> outputs = Pieces(data, size, 4);
  size_t attempt = 0;
  auto run = [&](const std::string& program, const std::vector<std::string>&) {
    const std::string& output = outputs[attempt++ % outputs.size()];
    if (output == "!") throw tavimo::Failure("Executable not found: " + program);
    return output;
  };
  std::string phrase;
  try {
    phrase = tavimo::GeneratePhrase(run);
  } catch (...) {
    Require(false, "GeneratePhrase never raises");
  }
  Require(phrase.find(' ') == std::string::npos, "a phrase holds no blank");
  for (const std::string& output : outputs) {
    std::string address = tavimo::FindEtherAddress(output);
    Require(address.find(' ') == std::string::npos, "an address holds no blank");
    Require(address.empty() || output.find(address) != std::string::npos,
            "an address is a piece of the output");
  }
  return 0;
}
