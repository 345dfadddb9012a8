#include "engine/request_handler.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/cgi_context.h"
#include "engine/date_markers.h"
#include "engine/definitions_store.h"
#include "engine/local_time.h"
#include "engine/page_slots.h"
#include "engine/request_log.h"
#include "engine/request_modes.h"
#include "engine/result_renderers.h"
#include "engine/script_runner.h"
#include "engine/submission_inputs.h"
#include "engine/template_markers.h"
#include "platform/text.h"
#include "server/access/address_list.h"
#include "server/access/basic_auth.h"
#include "server/http/origin_check.h"
#include "server/process_state.h"

namespace tavimo {
namespace {

bool Authenticate(CGIContext& ctx) {
  ctx.org = BasicAuthorization(ctx.ARequest.Authorization(), ctx.Definitions);
  if (ctx.org != "null") return true;
  BasicAuthorizationView(ctx.AResponse);
  return false;
}

// Checked on the same decision that starts the input phase, so that no
// request runs input scripts for a page of another site.
bool RefusedFromAnotherOrigin(const Request& request, Response& response) {
  return IsSubmission(request) && RefuseCrossOrigin(request, response);
}

bool HasNoFields(const Request& request) {
  return request.QueryFields.Empty() && request.ContentFields.Empty();
}

// The template's text; empty when there is no such template.
std::string TemplateText(CGIContext& ctx, const std::string& name) {
  std::vector<std::string> found = GetVADoda(ctx, "HTML", name, "", "");
  return found.empty() ? std::string() : found.front();
}

void ServeMenuPage(CGIContext& ctx) {
  std::string page = TemplateText(ctx, "メニュー");
  std::string group = ctx.org;
  if (IsLocalClient(ctx.ARequest.RemoteAddress)) {
    if (IPAddess.empty()) IPAddess = GetIpAddrList();
    group += "(" + IPAddess + ")";
  }
  ctx.AResponse.SetContent(FillMenuSlots(InsetHTML(ctx, page), ctx, group, DBtoHTML));
}

LogParty PartyOf(const CGIContext& ctx) {
  return LogParty{ctx.ARequest.RemoteAddress, GetBasicAuth(ctx.ARequest.Authorization(), "User"),
                  ctx.org};
}

// Each value from a reading of the clock of its own.
void ResetMemory() {
  Memory.Clear();
  Memory.SetValue("今日", FormatDate(LocalNow()));
  Memory.SetValue("今日時", FormatDateTime(LocalNow()));
  Memory.SetValue("今時", FormatTime(LocalNow()));
}

// SQLname becomes the definition of the input phase; empty when none runs.
void PrepareScripts(CGIContext& ctx) {
  ctx.SQLexecFirst = true;
  ctx.TABset = IsTabsetMode(ctx.ARequest);
  SQLname = InputDefinition(ctx.ARequest);
}

bool LoadScript(CGIContext& ctx, const std::string& column) {
  ctx.SQL = GetVADoda(ctx, "SQL", SQLname, column, ctx.org);
  if (ctx.SQL.empty()) return false;
  std::string text = JoinLines(ctx.SQL);
  if (text.find("『今日+") != std::string::npos) DateMemoryValueSet(text);
  return true;
}

const ScriptSteps kDefinitionScripts{
    LoadScript, [](CGIContext& ctx, const std::string& LPNo, bool First, bool Last) {
      SQLexecute(ctx, LPNo, First, Last, false);
    }};

bool RunDisplayScript(CGIContext& ctx) {
  if (!LoadScript(ctx, "表示用のSQL文等")) return false;
  SQLexecute(ctx, "", true, true, true);
  return true;
}

// The "SQL不明" page goes out without marker expansion.
void ServeUnknownDefinition(CGIContext& ctx) {
  ctx.AResponse.SetContent(
      ReplaceFirst(TemplateText(ctx, "SQL不明"), "＠SQL＠", EscapeRequestName(SQLname)));
}

// A missing template falls back to "一覧表"; etcName keeps the name asked for.
void ChooseTemplate(CGIContext& ctx) {
  ctx.etcName = ctx.ARequest.ContentFields.Value("HTML");
  if (ctx.etcName.empty()) ctx.etcName = ctx.ARequest.QueryFields.Value("HTML");
  if (ctx.etcName.empty()) ctx.etcName = "一覧表";
  std::vector<std::string> found = GetVADoda(ctx, "HTML", ctx.etcName, "", "");
  if (found.empty()) found = GetVADoda(ctx, "HTML", "一覧表", "", "");
  ctx.etc = found.empty() ? std::string() : found.front();
}

std::string BuildPage(const CGIContext& ctx) {
  MarkedText page = InsetHTML(ctx, ctx.etc);
  switch (ChooseOutputMode(ctx.ARequest)) {
    case OutputMode::kTemplateOnly:
      return std::move(page.text);
    case OutputMode::kJSON:
      return FillPageSlots(std::move(page), ctx, DBtoJSON);
    case OutputMode::kCSV:
      return FillCsvSlot(std::move(page), ctx);
    case OutputMode::kHTML:
      break;
  }
  return FillPageSlots(std::move(page), ctx, DBtoHTML);
}

// A browser never renders CSV text as a page. Set last, so that a failure
// before it still gets the error page as HTML.
void SetContentType(CGIContext& ctx) {
  if (ChooseOutputMode(ctx.ARequest) == OutputMode::kCSV) {
    ctx.AResponse.ContentType = "text/csv; charset=utf-8";
  }
}

}  // namespace

void CGI(Request& ARequest, Response& AResponse) {
  ForgetLatestDefinition();
  if (RefusedFromAnotherOrigin(ARequest, AResponse)) return;
  CGIContext ctx(ARequest, AResponse);
  if (!Authenticate(ctx)) return;
  GetVADoda(ctx, "MENU", "", "", ctx.org);
  if (HasNoFields(ARequest)) return ServeMenuPage(ctx);

  if (CopiesQueryToForm(ARequest)) ARequest.ContentFields = ARequest.QueryFields;
  SQLname = ARequest.ContentFields.Value("SQL");
  const LogParty party = PartyOf(ctx);
  WriteLogLine(StartLine(LocalNow(), party, SQLname, ARequest.QueryFields.Value("SQL")));
  ResetMemory();
  PrepareScripts(ctx);
  if (SQLname.empty()) {
    SQLname = ARequest.QueryFields.Value("SQL");
  } else {
    InputPhase(ctx, kDefinitionScripts);
  }
  if (!RunDisplayScript(ctx)) return ServeUnknownDefinition(ctx);

  ChooseTemplate(ctx);
  AResponse.SetContent(BuildPage(ctx));
  WriteLogLine(EndLine(LocalNow(), party, ctx.etcName));
  SetContentType(ctx);
}

}  // namespace tavimo
