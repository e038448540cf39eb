// Diagnostic lines reach standard output through the writer thread, each as it is written or,
// inside a batch, all together when the batch ends. Standard output goes to a file only while the
// lines under test are written, and comes back before anything is checked: a failing check's
// message must reach the test's own output.
// A writer over a pipe shows what a slow or a gone reader does: lines are dropped and counted,
// never waited for, and a closed pipe ends the stream, not the program.

#include "adapter/diagnostics.h"

#include <fcntl.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QTemporaryFile>
#include <QtTest>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {
constexpr auto WRITTEN_LIMIT = 5s;

// Everything a pipe holds until its writing end is closed.
std::string readToEnd(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}
}  // namespace

class DiagnosticsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void aLineIsWrittenAsItComes();
    void aBatchHandsItsLinesOnTogetherWhenItEnds();
    void aStalledReaderLosesLinesCountedOnceItCatchesUp();
    void aReaderThatHasGoneEndsTheStreamOnly();

private:
    // Runs `write` with standard output going to the file, waits until the program's writer has
    // written what it holds, and gives standard output back; whether all was written in time.
    bool intoFile(const std::function<void()>& write);
    QByteArray written() const;

    QTemporaryFile file_;
};

void DiagnosticsTest::init() {
    QVERIFY(file_.open());
    QVERIFY(waitForDiagnostics(WRITTEN_LIMIT));
}

void DiagnosticsTest::cleanup() {
    file_.close();
    file_.remove();
}

bool DiagnosticsTest::intoFile(const std::function<void()>& write) {
    const int standardOutput = dup(STDOUT_FILENO);
    if (standardOutput < 0 || dup2(file_.handle(), STDOUT_FILENO) < 0) return false;
    write();
    const bool written = waitForDiagnostics(WRITTEN_LIMIT);
    dup2(standardOutput, STDOUT_FILENO);
    close(standardOutput);
    return written;
}

QByteArray DiagnosticsTest::written() const {
    QFile reader(file_.fileName());
    return reader.open(QIODevice::ReadOnly) ? reader.readAll() : QByteArray("unreadable");
}

void DiagnosticsTest::aLineIsWrittenAsItComes() {
    QVERIFY(intoFile([] { writeDiagnosticLine("cannot send maintenance mode"); }));
    QCOMPARE(written(), QByteArray("cannot send maintenance mode\n"));
    QVERIFY(intoFile([] { writeDiagnosticLine("0 1 2"); }));
    QCOMPARE(written(), QByteArray("cannot send maintenance mode\n0 1 2\n"));
}

void DiagnosticsTest::aBatchHandsItsLinesOnTogetherWhenItEnds() {
    std::optional<DiagnosticBatch> batch;
    QVERIFY(intoFile([&batch] {
        batch.emplace();
        writeDiagnosticLine("0 15 1 44 2 38 4 128 0");
        {
            const DiagnosticBatch inner;
            writeDiagnosticLine("0 1 0 7 0 3 0 0 0");
        }
        writeDiagnosticLine("3 input reports dropped: the program could not keep up");
    }));
    QCOMPARE(written(), QByteArray());
    QVERIFY(intoFile([&batch] { batch.reset(); }));
    QCOMPARE(written(), QByteArray("0 15 1 44 2 38 4 128 0\n0 1 0 7 0 3 0 0 0\n"
                                   "3 input reports dropped: the program could not keep up\n"));
}

// Nobody reads the pipe while the lines are written: every write returns, the pipe and the buffer
// fill, and the rest is dropped. Once the reader reads, the writer catches up and says how many
// were lost after the lines it kept, which come in order. A writer that catches up while the lines
// are still coming (it got to the empty pipe first) says so then too: every line is either read
// or counted.
void DiagnosticsTest::aStalledReaderLosesLinesCountedOnceItCatchesUp() {
    constexpr int lines = 5000;
    const QRegularExpression droppedLine(
        QStringLiteral("^(\\d+) diagnostic lines dropped: the output could not keep up$"));
    int pipeFds[2];
    QVERIFY(pipe(pipeFds) == 0);
    fcntl(pipeFds[1], F_SETPIPE_SZ, 4096);
    {
        DiagnosticWriter writer(pipeFds[1], pipeFds[1], 4096);
        for (int n = 0; n < lines; ++n)
            writer.write(DiagnosticWriter::Stream::Output, "line " + std::to_string(n) + '\n');
        std::string text;
        std::thread reader([&text, fd = pipeFds[0]] { text = readToEnd(fd); });
        QVERIFY(writer.waitUntilWritten(WRITTEN_LIMIT));
        close(pipeFds[1]);
        reader.join();
        const QStringList received = QString::fromStdString(text).split(u'\n', Qt::SkipEmptyParts);
        int kept = 0;
        int lost = 0;
        int before = -1;
        for (const QString& line : received) {
            if (const QRegularExpressionMatch count = droppedLine.match(line); count.hasMatch()) {
                lost += count.captured(1).toInt();
                continue;
            }
            QVERIFY2(line.startsWith(QStringLiteral("line ")), qPrintable(line));
            QVERIFY(line.mid(5).toInt() > before);
            before = line.mid(5).toInt();
            ++kept;
        }
        QVERIFY(lost > 0);
        QCOMPARE(kept + lost, lines);
    }
    close(pipeFds[0]);
}

// The reader closes its end: the writer's next write fails with EPIPE, the stream ends, and the
// process lives on (SIGPIPE would end it). Standard error still takes its lines.
void DiagnosticsTest::aReaderThatHasGoneEndsTheStreamOnly() {
    QVERIFY(intoFile([] {
        writeDiagnosticLine("the program's writer ignores SIGPIPE from its first line on");
    }));
    int outputPipe[2];
    int errorPipe[2];
    QVERIFY(pipe(outputPipe) == 0 && pipe(errorPipe) == 0);
    close(outputPipe[0]);
    {
        DiagnosticWriter writer(outputPipe[1], errorPipe[1]);
        writer.write(DiagnosticWriter::Stream::Output, "0 15 1 44 2 38 4 128 0\n");
        writer.write(DiagnosticWriter::Stream::Output, "0 15 1 44 2 38 4 128 0\n");
        writer.write(DiagnosticWriter::Stream::Error, "cannot open the adapter\n");
        QVERIFY(writer.waitUntilWritten(WRITTEN_LIMIT));
    }
    close(outputPipe[1]);
    close(errorPipe[1]);
    QCOMPARE(readToEnd(errorPipe[0]), std::string("cannot open the adapter\n"));
    close(errorPipe[0]);
}

QTEST_GUILESS_MAIN(DiagnosticsTest)
#include "diagnostics_test.moc"
