#pragma once
// Diagnostic lines: plain text, one line per event, no prefix. The echo of the adapter's reports
// and the failure lines of sends go to standard output; explanations of problems the user has to
// solve go to standard error. GUI thread only.

#include <functional>
#include <string_view>

void writeDiagnosticLine(std::string_view line);
void writeErrorLine(std::string_view line);

// Tests capture the lines; an empty function restores the stream.
void setDiagnosticSink(std::function<void(std::string_view)> sink);
void setErrorSink(std::function<void(std::string_view)> sink);
