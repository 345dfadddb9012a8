/*
 * Checks InputPhase, which walks a request's form fields and drives two script steps: a lookup
 * that loads a named script into ctx.SQL and a run called per record with LPNo and First/Last
 * flags. RunRecorder fakes both steps and writes down each run. RunsFor builds a request, context
 * and recorder for one call. The cases cover numbered records, TAB and CSV row fields, the start
 * script, the TABset flag, stored uploads and uploaded CSV files read through the CSV列 field.
 */
#include "engine/submission_inputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/upload_fixture.h"
#include "platform/files.h"
#include "platform/scratch_folder.h"
#include "server/process_state.h"

namespace tavimo {
namespace {

// Stands in for the definitions store and the script runner: a definition
// with the scripts named in `scripts`, each run written down as
// "<script>|<LPNo>|<F or ->|<L or ->|<form field 行番号>".
class RunRecorder {
 public:
  // `scripts` holds the only column names the lookup reports as present.
  explicit RunRecorder(std::set<std::string> scripts) : scripts_(std::move(scripts)) {}

  ScriptSteps Steps() {
    // The lookup returns false for an absent script. Otherwise it puts the column name third in
    // ctx.SQL so the run step can tell which script it got.
    return ScriptSteps{[this](CGIContext& ctx, const std::string& column) {
                         if (!scripts_.contains(column)) return false;
                         ctx.SQL = {"db", "", column};
                         return true;
                       },
                       [this](CGIContext& ctx, const std::string& LPNo, bool First, bool Last) {
                         // The logged 行番号 value is the row counter for TAB and CSV rows, for
                         // example "1" and "2". It is empty for numbered records and runs without
                         // rows.
                         std::string script = ctx.SQL[2] == kStart ? "start" : "record";
                         runs.push_back(script + "|" + LPNo + "|" + (First ? "F" : "-") + "|" +
                                        (Last ? "L" : "-") + "|" +
                                        ctx.ARequest.ContentFields.Value("行番号"));
                       }};
  }

  // Column names InputPhase looks up: the start script and the per-record script.
  static constexpr const char* kStart = "入力開始時のSQL文等";
  static constexpr const char* kRecord = "入力一件分のSQL文等";
  std::vector<std::string> runs;

 private:
  std::set<std::string> scripts_;
};

// By default only the per-record script exists. The request is taken by value, so each call adds
// the form lines to its own copy.
std::vector<std::string> RunsFor(const std::vector<std::string>& form,
                                 std::set<std::string> scripts = {RunRecorder::kRecord},
                                 Request request = Request()) {
  for (const std::string& line : form) request.ContentFields.Add(line);
  Response response([](std::string_view) {});
  CGIContext ctx(request, response);
  RunRecorder recorder(std::move(scripts));
  InputPhase(ctx, recorder.Steps());
  return recorder.runs;
}

struct Case {
  const char* what;
  std::vector<std::string> form;
  std::vector<std::string> runs;
};

// LPNo is ":n" for a numbered record and, for a TAB row, each cell followed by a TAB. CSV rows get
// one more TAB. First opens a sequence and Last closes it. For example "TAB列=a\tb\r\n\r\nc\td"
// before another field gives "a\tb\t" (F) and "c\td\t" (L), and the empty row is skipped.
TEST(InputPhaseTest, RunSequencesOfTheRecordLoop) {
  const Case cases[] = {
      {"no record fields: one run", {"SQL=登録", "品名=りんご"}, {"record||F|L|"}},
      {"numbered records form one sequence ending at the last record",
       {"SQL=登録", "行番号:1=", "数量:1=5", "行番号:2=", "数量:2=7"},
       {"record|:1|F|-|", "record|:2|-|L|"}},
      {"a numbered record that is the last field",
       {"SQL=登録", "数量:1=5", "行番号:1="},
       {"record|:1|F|L|"}},
      {"TAB rows before another field form one sequence; empty rows are left out",
       {"SQL=登録", "TAB列=a\tb\r\n\r\nc\td", "HTML=一覧"},
       {"record|a\tb\t|F|-|1", "record|c\td\t|-|L|2"}},
      {"TAB rows of the last field are sequences of their own",
       {"SQL=登録", "TAB列=a\nb"},
       {"record|a\t|F|L|1", "record|b\t|F|L|2"}},
      {"two TAB fields: the first one sequence, then Last stays set",
       {"明細TAB列=a\nb", "追加TAB列=c\nd", "SQL=登録"},
       {"record|a\t|F|-|1", "record|b\t|-|L|2", "record|c\t|F|L|1", "record|d\t|F|L|2"}},
      {"TAB rows between numbered records",
       {"行番号:1=", "TAB列=a\nb", "行番号:2=", "SQL=登録"},
       {"record|:1|F|-|", "record|a\t|-|-|1", "record|b\t|-|L|2", "record|:2|F|L|2"}},
      {"the loop ends at the last numbered record",
       {"行番号:1=", "TAB列=a", "SQL=登録"},
       {"record|:1|F|L|"}},
      {"CSV rows: non-empty cells each with a TAB, then one more",
       {"CSV列=a,,c\n\"x,y\"\"z\",w", "SQL=登録"},
       {"record|a\tc\t\t|F|-|1", "record|x,y\"z\tw\t\t|-|L|2"}},
      {"a CSV row without cells still runs", {"SQL=登録", "CSV列=,,"}, {"record|\t|F|L|1"}},
      {"a rows field without rows runs nothing", {"TAB列=\r\n\n", "SQL=登録"}, {}},
      {"CSVファイル without an uploaded file runs nothing", {"csvファイル=", "SQL=登録"}, {}},
  };
  // Each case runs on a fresh request and recorder.
  for (const Case& c : cases) EXPECT_EQ(RunsFor(c.form), c.runs) << c.what;
}

// The start script runs once, before any record, with an empty LPNo and both flags set. With no
// scripts found, nothing runs.
TEST(InputPhaseTest, StartScriptRunsOnceAsItsOwnSequence) {
  const std::set<std::string> both = {RunRecorder::kStart, RunRecorder::kRecord};
  EXPECT_EQ(RunsFor({"SQL=登録", "行番号:1=", "行番号:2="}, both),
            (std::vector<std::string>{"start||F|L|", "record|:1|F|-|", "record|:2|-|L|"}));
  EXPECT_EQ(RunsFor({"SQL=登録", "行番号:1="}, {RunRecorder::kStart}),
            (std::vector<std::string>{"start||F|L|"}));
  EXPECT_EQ(RunsFor({"SQL=登録"}, {}), (std::vector<std::string>{}));
}

// TABset starts true and InputPhase leaves it false only when a start script exists.
TEST(InputPhaseTest, TabsetIsClearedOnlyAfterAStartScript) {
  for (bool has_start : {true, false}) {
    Request request;
    request.ContentFields.Add("SQL=登録");
    Response response([](std::string_view) {});
    CGIContext ctx(request, response);
    ctx.TABset = true;
    std::set<std::string> scripts{RunRecorder::kRecord};
    if (has_start) scripts.insert(RunRecorder::kStart);
    RunRecorder recorder(scripts);
    InputPhase(ctx, recorder.Steps());
    EXPECT_EQ(ctx.TABset, !has_start);
  }
}

// The fixture points the global Folder at a scratch folder holding images/. The destructor
// restores the saved value so later tests see the old folder.
class InputPhaseUploadTest : public ::testing::Test {
 protected:
  InputPhaseUploadTest() : saved_folder_(Folder) {
    Folder = scratch_.path() + "/";
    std::filesystem::create_directory(Folder + "images");
  }
  ~InputPhaseUploadTest() override { Folder = saved_folder_; }

  static Request WithUpload(std::string file_name, std::string bytes) {
    Request request;
    request.Files.push_back(testing::Upload(std::move(file_name), std::move(bytes)));
    return request;
  }

  testing::ScratchFolder scratch_;
  std::string saved_folder_;
};

// The upload is written to images/<name> only when a per-record script exists.
TEST_F(InputPhaseUploadTest, FileIsStoredOnlyWithAPerRecordScript) {
  EXPECT_EQ(RunsFor({"SQL=登録", "ファイル=a.txt"}, {}, WithUpload("a.txt", "bytes")),
            (std::vector<std::string>{}));
  EXPECT_FALSE(FileExists(Folder + "images/a.txt"));

  EXPECT_EQ(
      RunsFor({"SQL=登録", "ファイル=a.txt"}, {RunRecorder::kRecord}, WithUpload("a.txt", "bytes")),
      (std::vector<std::string>{"record||F|L|"}));
  EXPECT_EQ(ReadFile(Folder + "images/a.txt"), "bytes");
}

// "CSV列" comes at the end of the list, so each line is a sequence of its own.
TEST_F(InputPhaseUploadTest, UploadedCsvFileLinesBecomeRows) {
  // The three leading bytes, the CR LF pairs and the empty line are all missing from the CSV列
  // value expected below.
  Request request = WithUpload("受注.csv",
                               "\xEF\xBB\xBF"
                               "a,b\r\n\r\n\"c,d\",e\r\n");
  request.ContentFields.Add("CSVファイル=受注.csv");
  request.ContentFields.Add("SQL=登録");
  Response response([](std::string_view) {});
  CGIContext ctx(request, response);
  RunRecorder recorder({RunRecorder::kRecord});
  InputPhase(ctx, recorder.Steps());
  EXPECT_EQ(request.ContentFields.Value("CSV列"), "a,b\n\"c,d\",e\n");
  EXPECT_EQ(recorder.runs,
            (std::vector<std::string>{"record|a\tb\t\t|F|L|1", "record|c,d\te\t\t|F|L|2"}));
}

// The rows are those the field holds when the loop reaches it; what a run
// writes into it later changes no row.
TEST_F(InputPhaseUploadTest, CsvFileRowsAreTheFieldsWhenItsTurnComes) {
  // `csv_keys` lists the LPNo of each CSV row run, in order.
  struct Case {
    const char* what;
    std::string written_by_tab_row;  // empty: nothing written
    std::vector<std::string> csv_keys;
  };
  const Case cases[] = {
      {"field as the file gave it", "", {"a\t\t", "b\t\t"}},
      {"field changed before its turn", "z\r\n\ny,x\n", {"z\t\t", "y\tx\t\t"}},
  };
  for (const Case& c : cases) {
    // TAB列 comes before CSVファイル, so its row "t\t" runs first and can rewrite CSV列 before the CSV
    // rows are read.
    Request request = WithUpload("x.csv", "a\r\nb");
    for (const char* line : {"TAB列=t", "CSVファイル=x.csv", "SQL=登録"}) {
      request.ContentFields.Add(line);
    }
    Response response([](std::string_view) {});
    CGIContext ctx(request, response);
    RunRecorder recorder({RunRecorder::kRecord});
    ScriptSteps steps = recorder.Steps();
    std::vector<std::string> keys;
    // CSV row runs overwrite CSV列 and add twenty fields. The expected keys show these changes
    // alter no row already taken from the field. In the second case the rewrite "z\r\n\ny,x\n"
    // yields "z\t\t" and "y\tx\t\t".
    steps.run = [&](CGIContext& run_ctx, const std::string& LPNo, bool, bool) {
      NameValueList& fields = run_ctx.ARequest.ContentFields;
      if (LPNo == "t\t") {
        if (!c.written_by_tab_row.empty()) fields.SetValue("CSV列", c.written_by_tab_row);
        return;
      }
      keys.push_back(LPNo);
      fields.SetValue("CSV列", "q\n");
      for (int i = 0; i < 20; ++i) fields.Add("added" + std::to_string(i) + "=v");
    };
    InputPhase(ctx, steps);
    EXPECT_EQ(keys, c.csv_keys) << c.what;
  }
}

// A file holding only line breaks gives no rows, so nothing runs.
TEST_F(InputPhaseUploadTest, CsvFileOfEmptyLinesRunsNothing) {
  EXPECT_EQ(RunsFor({"CSVファイル=x.csv", "SQL=登録"}, {RunRecorder::kRecord},
                    WithUpload("x.csv", "\r\n\n")),
            (std::vector<std::string>{}));
}

}  // namespace
}  // namespace tavimo
