// What shifterctl writes outside the adapter: a standard output that cannot be written fails the
// program.

#include <QProcess>
#include <QTest>

// Runs the program as a child process, so the exit code and the message are the ones a shell would
// see.
class CliFilesTest : public QObject {
    Q_OBJECT
private slots:
    void aFullStandardOutputFails_data();
    void aFullStandardOutputFails();
};

void CliFilesTest::aFullStandardOutputFails_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("help") << QStringList{"--help"};
    QTest::newRow("version") << QStringList{"--version"};
}

void CliFilesTest::aFullStandardOutputFails() {
    QFETCH(QStringList, arguments);
    QProcess shifterctl;
    // Linux lets this device be opened but fails each write with "no space left", which gives the
    // message its last words.
    shifterctl.setStandardOutputFile("/dev/full");
    shifterctl.start(SHIFTERCTL_PROGRAM, arguments);
    QVERIFY(shifterctl.waitForFinished(30000));
    // Checked before the code, because exitCode() means nothing after a crash.
    QCOMPARE(shifterctl.exitStatus(), QProcess::NormalExit);
    QCOMPARE(shifterctl.exitCode(), 5);
    QCOMPARE(shifterctl.readAllStandardError(),
             "shifterctl: cannot write to standard output: No space left on device\n");
}

QTEST_GUILESS_MAIN(CliFilesTest)
#include "cli_files_test.moc"
