#pragma once
// Diagnostic lines: plain text, one line per event, no prefix. The echo of the adapter's reports
// and the failure lines of sends go to standard output; explanations of problems the user has to
// solve go to standard error. Each line is flushed as it is written, unless a DiagnosticBatch is
// open: then the standard-output lines wait and leave together, in order, with one write and one
// flush when the batch ends. GUI thread only.

#include <functional>
#include <string_view>

void writeDiagnosticLine(std::string_view line);
void writeErrorLine(std::string_view line);

// Gathers the standard-output lines written while it lives. Batches may nest; the outermost one
// writes.
class DiagnosticBatch {
public:
    DiagnosticBatch();
    ~DiagnosticBatch();
    DiagnosticBatch(const DiagnosticBatch&) = delete;
    DiagnosticBatch& operator=(const DiagnosticBatch&) = delete;
};

// Tests capture the lines; an empty function restores the stream.
void setDiagnosticSink(std::function<void(std::string_view)> sink);
void setErrorSink(std::function<void(std::string_view)> sink);
