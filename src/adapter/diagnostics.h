#pragma once
// Diagnostic lines on standard output: plain text, one line per event, no prefix.

#include <functional>
#include <string_view>

void writeDiagnosticLine(std::string_view line);

// Tests capture the lines; an empty function restores standard output.
void setDiagnosticSink(std::function<void(std::string_view)> sink);
