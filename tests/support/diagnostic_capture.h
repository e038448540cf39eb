#pragma once
// Takes the diagnostic lines that would go to standard output, for as long as it lives, and
// notes whether any of them was written off the thread that made it (the GUI thread in tests).

#include <QStringList>

class QThread;

class DiagnosticCapture {
public:
    DiagnosticCapture();
    // Restores standard output.
    ~DiagnosticCapture();
    DiagnosticCapture(const DiagnosticCapture&) = delete;
    DiagnosticCapture& operator=(const DiagnosticCapture&) = delete;

    QStringList lines;
    bool writtenOffOwnThread() const { return writtenOffOwnThread_; }

private:
    QThread* ownThread_;
    bool writtenOffOwnThread_ = false;
};
