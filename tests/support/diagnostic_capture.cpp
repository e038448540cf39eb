/*
 * Collects diagnostic lines through a sink that points at the capture itself, so the destructor
 * must clear it before the object goes.
 */
#include "diagnostic_capture.h"

#include <QThread>

#include "adapter/diagnostics.h"

DiagnosticCapture::DiagnosticCapture() : ownThread_(QThread::currentThread()) {
    setDiagnosticSink([this](std::string_view line) {
        if (QThread::currentThread() != ownThread_) writtenOffOwnThread_ = true;
        lines.append(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    });
}

DiagnosticCapture::~DiagnosticCapture() {
    setDiagnosticSink({});
}
