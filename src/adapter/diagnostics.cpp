#include "diagnostics.h"

#include <cstdio>
#include <string>

namespace {

using Sink = std::function<void(std::string_view)>;

struct Output {
    Sink sink;
    std::string waiting;
    int openBatches = 0;
};

Output& standardOutput() {
    static Output current;
    return current;
}

Sink& errorSink() {
    static Sink current;
    return current;
}

void writeText(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void writeWaitingLines() {
    std::string& waiting = standardOutput().waiting;
    if (waiting.empty()) return;
    writeText(stdout, waiting);
    waiting.clear();
}

}  // namespace

void writeDiagnosticLine(std::string_view line) {
    Output& out = standardOutput();
    if (out.sink) {
        out.sink(line);
        return;
    }
    out.waiting.append(line);
    out.waiting += '\n';
    if (out.openBatches == 0) writeWaitingLines();
}

void writeErrorLine(std::string_view line) {
    if (const Sink& sink = errorSink()) {
        sink(line);
        return;
    }
    std::string text(line);
    text += '\n';
    writeText(stderr, text);
}

DiagnosticBatch::DiagnosticBatch() {
    ++standardOutput().openBatches;
}

DiagnosticBatch::~DiagnosticBatch() {
    if (--standardOutput().openBatches == 0) writeWaitingLines();
}

void setDiagnosticSink(Sink sink) {
    standardOutput().sink = std::move(sink);
}

void setErrorSink(Sink sink) {
    errorSink() = std::move(sink);
}
