#include "server/pages/error_page.h"

#include "platform/text.h"
#include "server/http/page_head.h"
#include "server/process_state.h"

namespace tavimo {
namespace {

// The script as the page shows it: each statement and each comment line
// (ended by the mark "＃##＃") followed by "<br>".
std::string ScriptLines(const std::string& script) {
  std::string lines = ReplaceAll(EscapeHtml(script), "＃##＃", "\n");
  return ReplaceAll(lines, "\n", "<br>");
}

}  // namespace

// The handled flag stays false, so the service goes on with its own fallback.
void MyShowRequestException(Response& AResponse, const std::exception& E, bool& /*Flag*/) {
  for (std::string& line : PageHead("SQLite実行エラー")) AResponse.AddLine(std::move(line));
  AResponse.AddLine("    <big><b>SQLite実行エラー</b></big><hr>");
  AResponse.AddLine("    SQL名：" + EscapeHtml(SQLname) + "<br>");
  AResponse.AddLine("    SQL文：" + ScriptLines(SQLbun) + "<br>");
  AResponse.AddLine("    エラー内容：<hr>" + EscapeHtml(E.what()) + "<hr>");
  AResponse.AddLine("  </body>");
  AResponse.AddLine("</html>");
  AResponse.Code = 200;
  AResponse.SendContent();
}

}  // namespace tavimo
