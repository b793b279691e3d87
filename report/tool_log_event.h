// The one way the application reports a stage of its run to the tool-log server.
#pragma once

#include <string>

// Builds a fresh record with these values now, on the caller's thread, and hands it to the
// reporting thread (ToolLogSender), which uploads it after the events reported before it and
// stores it in the offline file when it was not delivered. Returns at once; the outcome is not
// reported.
void ReportToolLog(const std::string& state, const std::string& data, const std::string& remarks);
