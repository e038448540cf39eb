// Diagnostic lines reach standard output as each is written, or, inside a batch, all together
// when the batch ends. Standard output goes to a file for the test; what reached the file is
// what was flushed.

#include "adapter/diagnostics.h"

#include <unistd.h>

#include <QTemporaryFile>
#include <QtTest>
#include <cstdio>

class DiagnosticsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void aLineIsFlushedAsItIsWritten();
    void aBatchWritesItsLinesTogetherWhenItEnds();

private:
    QByteArray flushed() const;

    QTemporaryFile file_;
    int standardOutput_ = -1;
};

void DiagnosticsTest::init() {
    QVERIFY(file_.open());
    std::fflush(stdout);
    standardOutput_ = dup(STDOUT_FILENO);
    QVERIFY(dup2(file_.handle(), STDOUT_FILENO) >= 0);
}

void DiagnosticsTest::cleanup() {
    std::fflush(stdout);
    dup2(standardOutput_, STDOUT_FILENO);
    close(standardOutput_);
    file_.close();
    file_.remove();
}

QByteArray DiagnosticsTest::flushed() const {
    QFile reader(file_.fileName());
    return reader.open(QIODevice::ReadOnly) ? reader.readAll() : QByteArray("unreadable");
}

void DiagnosticsTest::aLineIsFlushedAsItIsWritten() {
    writeDiagnosticLine("cannot send maintenance mode");
    QCOMPARE(flushed(), QByteArray("cannot send maintenance mode\n"));
    writeDiagnosticLine("0 1 2");
    QCOMPARE(flushed(), QByteArray("cannot send maintenance mode\n0 1 2\n"));
}

void DiagnosticsTest::aBatchWritesItsLinesTogetherWhenItEnds() {
    {
        const DiagnosticBatch batch;
        writeDiagnosticLine("0 15 1 44 2 38 4 128 0");
        {
            const DiagnosticBatch inner;
            writeDiagnosticLine("0 1 0 7 0 3 0 0 0");
        }
        writeDiagnosticLine("3 input reports dropped: the program could not keep up");
        QCOMPARE(flushed(), QByteArray());
    }
    QCOMPARE(flushed(), QByteArray("0 15 1 44 2 38 4 128 0\n0 1 0 7 0 3 0 0 0\n"
                                   "3 input reports dropped: the program could not keep up\n"));
}

QTEST_GUILESS_MAIN(DiagnosticsTest)
#include "diagnostics_test.moc"
