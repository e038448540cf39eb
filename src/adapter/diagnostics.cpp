#include "diagnostics.h"

#include <cstdio>

namespace {
using Sink = std::function<void(std::string_view)>;

Sink& diagnosticSink() {
    static Sink current;
    return current;
}

Sink& errorSink() {
    static Sink current;
    return current;
}

void writeLine(const Sink& sink, std::FILE* stream, std::string_view line) {
    if (sink) {
        sink(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}
}  // namespace

void writeDiagnosticLine(std::string_view line) {
    writeLine(diagnosticSink(), stdout, line);
}

void writeErrorLine(std::string_view line) {
    writeLine(errorSink(), stderr, line);
}

void setDiagnosticSink(Sink sink) {
    diagnosticSink() = std::move(sink);
}

void setErrorSink(Sink sink) {
    errorSink() = std::move(sink);
}
