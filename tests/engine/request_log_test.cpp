/*
 * Tests the request log. StartLine and EndLine build the text of a request's opening and closing
 * lines from a LocalTime and a LogParty, and the Format helpers give its date and time texts.
 * AppendLogLines and WriteLogLine put lines into a file in a scratch folder, which is read back as
 * bytes so a missing or extra line feed shows. WriteLogLine goes through the process-wide Folder
 * and log, which its test saves and restores.
 */
#include "engine/request_log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/scratch_folder.h"
#include "server/process_state.h"

namespace tavimo {
namespace {

// The fields run from the year to the second, then milliseconds; 42 is written as "042ms", padded
// to three digits.
const LocalTime kMorning{2024, 3, 5, 9, 7, 4, 42};
// The party is written as "IPAddress:" then "User:name(group)", in that order.
const LogParty kParty{"192.168.1.20", "suzuki", "営業"};

TEST(LogLineTest, StartLine) {
  // The two script names after the party are written back to back after "SQL:", with no blank
  // between them.
  EXPECT_EQ(StartLine(kMorning, kParty, "受注登録", "受注一覧"),
            "----START---- 2024-03-05 09:07:04 042ms IPAddress:192.168.1.20 "
            "User:suzuki(営業) SQL:受注登録受注一覧");
  // The largest millisecond, 999, fills the three digits, and an empty LogParty still writes every
  // label, leaving "IPAddress:" bare and "User:()".
  EXPECT_EQ(StartLine(LocalTime{2023, 12, 31, 23, 59, 59, 999}, LogParty{}, "", ""),
            "----START---- 2023-12-31 23:59:59 999ms IPAddress: User:() SQL:");
}

TEST(LogLineTest, EndLineEndsWithLf) {
  // Only the end line carries its own line feed; AppendLogLines adds one more, so an END line is
  // followed by an empty line in the file.
  EXPECT_EQ(EndLine(kMorning, kParty, "一覧表"),
            "==== END ==== 2024-03-05 09:07:04 042ms IPAddress:192.168.1.20 "
            "User:suzuki(営業) HTML:一覧表\n");
}

// Request text cannot end its line early or forge the next one: every value
// that comes from the request keeps its control characters visible.
TEST(LogLineTest, RequestValuesKeepTheirLineToThemselves) {
  const LogParty party{"10.0.0.9", "eve\n----START---- x", "a\tb\\"};
  // ESC has no short form and is written as \x1B in upper-case hex; the CR LF pair becomes the
  // four characters \r\n, and a backslash in the group is doubled.
  EXPECT_EQ(StartLine(kMorning, party, "一覧\r\n==== END ==== ", "q\x1b"),
            "----START---- 2024-03-05 09:07:04 042ms IPAddress:10.0.0.9 "
            "User:eve\\n----START---- x(a\\tb\\\\) SQL:一覧\\r\\n==== END ==== q\\x1B");
  // DEL is escaped the same way, while the line feed that ends the end line stays a real one.
  EXPECT_EQ(EndLine(kMorning, party, "表\n\x7f"),
            "==== END ==== 2024-03-05 09:07:04 042ms IPAddress:10.0.0.9 "
            "User:eve\\n----START---- x(a\\tb\\\\) HTML:表\\n\\x7F\n");
}

TEST(LocalTimeTest, TextForms) {
  EXPECT_EQ(FormatDate(kMorning), "2024-03-05");
  EXPECT_EQ(FormatTime(kMorning), "09:07:04");
  EXPECT_EQ(FormatDateTime(kMorning), "2024-03-05 09:07:04");
  // Every field is padded to its width, and this form writes the milliseconds with no "ms" after
  // them.
  EXPECT_EQ(FormatLogTime(LocalTime{2024, 1, 1, 0, 0, 0, 0}), "2024-01-01 00:00:00 000");
}

// folder_ is declared before dir_ and path_, so it exists when their initializers read its path.
class LogFileTest : public ::testing::Test {
 protected:
  std::string FileText() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Opening without append replaces the whole file, so a test can change what lies before the next
  // append.
  void PutFile(const std::string& bytes) const { std::ofstream(path_, std::ios::binary) << bytes; }

  testing::ScratchFolder folder_;
  const std::string dir_ = folder_.path();
  const std::string path_ = folder_ / "log.txt";
};

TEST_F(LogFileTest, AppendsAfterWhatTheFileHolds) {
  PutFile("old 1\nold 2\n");
  AppendLogLines(path_, {"start"});
  EXPECT_EQ(FileText(), "old 1\nold 2\nstart\n");
  PutFile("OLD\n");  // a later write must not touch what is there
  // "end\n" already ends with a line feed and still gets one of its own, which leaves an empty
  // line.
  AppendLogLines(path_, {"end\n"});
  EXPECT_EQ(FileText(), "OLD\nend\n\n");
}

TEST_F(LogFileTest, ALastLineWithoutLfGetsItFirst) {
  PutFile("old");
  AppendLogLines(path_, {"start"});
  EXPECT_EQ(FileText(), "old\nstart\n");
}

TEST_F(LogFileTest, AMissingFileIsCreatedWithTheLines) {
  AppendLogLines(path_, {"one"});
  std::filesystem::remove(path_);
  AppendLogLines(path_, {"two", "three"});
  EXPECT_EQ(FileText(), "two\nthree\n");
  EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
}

// A write cut short by the file size limit leaves no part of its lines.
TEST_F(LogFileTest, FailedAppendLeavesNoPartialLine) {
  AppendLogLines(path_, {"start"});
  const std::vector<std::string> lines{std::string(4096, 'x')};

  // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
  // process, so AppendLogLines can report it as a Failure.
  struct sigaction ignore {
  }, old_action{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old_action);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit limit = old_limit;
  // 100 bytes leave room for "start\n" but not for the 4096-byte line.
  limit.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &limit);
  bool raised = false;
  try {
    AppendLogLines(path_, lines);
  } catch (const Failure&) {
    raised = true;
  }
  // Both are put back before the checks and before the second append, which must write past 100
  // bytes.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);

  EXPECT_TRUE(raised);
  EXPECT_EQ(FileText(), "start\n");
  AppendLogLines(path_, lines);
  EXPECT_EQ(FileText(), "start\n" + lines[0] + "\n");
}

// `log` holds only the lines that have not reached the file: a line whose
// write failed waits there and goes out with the next successful write.
TEST_F(LogFileTest, WriteLogLineKeepsOnlyTheLinesNotYetWritten) {
  // Folder and log are process-wide, so the test keeps their values and restores them at the end.
  const std::string saved_folder = Folder;
  const std::vector<std::string> saved_log = log;
  // WriteLogLine writes to log.txt inside Folder, which is why Folder gets a trailing slash and
  // path_ names that file.
  Folder = dir_ + "/";
  log.clear();
  std::filesystem::create_directory(path_);  // the name is taken by a folder
  EXPECT_THROW(WriteLogLine("start"), Failure);
  EXPECT_EQ(log, std::vector<std::string>{"start"});
  std::filesystem::remove(path_);
  PutFile("earlier\n");
  // This write sends the waiting "start" first and then "end\n", so both land after "earlier" in
  // that order.
  WriteLogLine("end\n");
  EXPECT_TRUE(log.empty());
  WriteLogLine("next");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(FileText(), "earlier\nstart\nend\n\nnext\n");
  EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
  Folder = saved_folder;
  log = saved_log;
}

}  // namespace
}  // namespace tavimo
