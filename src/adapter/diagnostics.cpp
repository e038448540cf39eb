#include "diagnostics.h"

#include <cstdio>
#include <string>

namespace {

struct Output {
    std::function<void(std::string_view)> sink;
    std::string waiting;
    int openBatches = 0;
};

Output& output() {
    static Output current;
    return current;
}

void writeWaitingLines() {
    std::string& waiting = output().waiting;
    if (waiting.empty()) return;
    std::fwrite(waiting.data(), 1, waiting.size(), stdout);
    std::fflush(stdout);
    waiting.clear();
}

}  // namespace

void writeDiagnosticLine(std::string_view line) {
    Output& out = output();
    if (out.sink) {
        out.sink(line);
        return;
    }
    out.waiting.append(line);
    out.waiting += '\n';
    if (out.openBatches == 0) writeWaitingLines();
}

DiagnosticBatch::DiagnosticBatch() {
    ++output().openBatches;
}

DiagnosticBatch::~DiagnosticBatch() {
    if (--output().openBatches == 0) writeWaitingLines();
}

void setDiagnosticSink(std::function<void(std::string_view)> sink) {
    output().sink = std::move(sink);
}
