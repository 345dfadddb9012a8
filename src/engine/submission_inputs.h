// The input phase of a form submission: the definition's start script once,
// uploaded files, an uploaded CSV file, and the per-record script once per
// numbered record, TAB row or CSV row, or once when the form has none.
#pragma once

#include <functional>
#include <string>

#include "engine/cgi_context.h"

namespace tavimo {

// The routines the phase calls for scripts. The request handler passes the
// real ones; tests stand in for them to watch the runs.
struct ScriptSteps {
  // Reads the definition's script of `column` ("入力開始時のSQL文等", ...)
  // into ctx.SQL and stores the day offsets it uses; false when the
  // definition gives no lines for it.
  std::function<bool(CGIContext& ctx, const std::string& column)> load;
  // One run of the loaded script with the record key and the flags of its
  // run sequence (never a display run).
  std::function<void(CGIContext& ctx, const std::string& LPNo, bool First, bool Last)> run;
};

// Runs the phase for the definition SQLname. Runs of one run sequence go from
// a run flagged First to one flagged Last; once Last is set it stays set, so
// every later run is a sequence of its own. Raises whatever a step raises
// (script failures, a refused or failed upload); the work of sequences that
// ended stays committed.
void InputPhase(CGIContext& ctx, const ScriptSteps& steps);

}  // namespace tavimo
