#include "diagnostics.h"

#include <cstdio>
#include <string>

namespace {
std::function<void(std::string_view)>& sink() {
    static std::function<void(std::string_view)> current;
    return current;
}
}  // namespace

void writeDiagnosticLine(std::string_view line) {
    if (sink()) {
        sink()(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void setDiagnosticSink(std::function<void(std::string_view)> sink_) {
    sink() = std::move(sink_);
}
