#pragma once
// Diagnostic lines on standard output: plain text, one line per event, no prefix. Each line is
// flushed as it is written, unless a DiagnosticBatch is open: then the lines wait and leave
// together, in order, with one write and one flush when the batch ends.
//
// GUI thread only.

#include <functional>
#include <string_view>

void writeDiagnosticLine(std::string_view line);

// Gathers the lines written while it lives. Batches may nest; the outermost one writes.
class DiagnosticBatch {
public:
    DiagnosticBatch();
    ~DiagnosticBatch();
    DiagnosticBatch(const DiagnosticBatch&) = delete;
    DiagnosticBatch& operator=(const DiagnosticBatch&) = delete;
};

// Tests capture the lines; an empty function restores standard output.
void setDiagnosticSink(std::function<void(std::string_view)> sink);
