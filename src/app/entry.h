// What the process does first, before anything else runs.
#pragma once

#include <string>
#include <vector>

namespace trovalen {

// Removes from the process environment every variable whose name is at least ten bytes long
// and begins with "WEBVIEW2_" in any letter case, so that inherited settings cannot steer the
// embedded browser. Returns the removed names in environment order.
std::vector<std::string> scrub_webview_environment();

// The warning logged for the removed names; nothing when none was removed.
std::string scrub_report(const std::vector<std::string>& removed);

}  // namespace trovalen
