/*
 * Checks PortFromExecutablePath, which takes the port from the text after the first ':' of the
 * binary's path and uses 80 when that text is not a usable number.
 */
#include "server/port_rule.h"

#include <gtest/gtest.h>

namespace tavimo {
namespace {

TEST(PortRule, TextAfterTheFirstColonDecides) {
  struct Case {
    const char* path;
    int port;
  } cases[] = {
      {"/opt/site/TavimoWebSystem", 80},
      {"/opt/site/TavimoWebSystem:8080", 8080},
      {"/opt/site/TavimoWebSystem:", 80},
      {"/opt/site/TavimoWebSystem:80a", 80},
      {"/opt/a:1/TavimoWebSystem:8080", 80},  // the text after the first ":" holds "/"
      {"/opt/site/TavimoWebSystem:8080:1", 80},
      {"/opt/site/TavimoWebSystem:65616", 80},  // low 16 bits
      {"/opt/site/TavimoWebSystem:-1", 65535},
      {"/opt/site/TavimoWebSystem:$1F90", 8080},
  };
  // Traced: 65616 is 65536 + 80, so keeping the low 16 bits gives 80. -1 gives 65535, and "$1F90"
  // is read as hexadecimal 0x1F90, which is 8080.
  for (const Case& c : cases) EXPECT_EQ(PortFromExecutablePath(c.path), c.port) << c.path;
}

}  // namespace
}  // namespace tavimo
