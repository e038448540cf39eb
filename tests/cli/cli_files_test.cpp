// What shifterctl writes outside the adapter: a saved file that replaces the one a link points
// to and keeps its permissions, no temporary file left behind by a write that fails, the last
// few snapshots of the adapter's values kept, and a standard output that cannot be written
// failing the program.

#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "cli/atomic_file.h"
#include "cli/snapshots.h"

class CliFilesTest : public QObject {
    Q_OBJECT
private slots:
    void aLinkIsFollowedAndThePermissionsKept();
    void aFailedWriteLeavesNoTemporaryFile();
    void onlyTheLatestSnapshotsAreKept();
    void aFullStandardOutputFails_data();
    void aFullStandardOutputFails();
};

void CliFilesTest::aLinkIsFollowedAndThePermissionsKept() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir("backups"));
    const QString target = folder.filePath("backups/shifter.json");
    const QString link = folder.filePath("current.json");
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old") == 3);
    }
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    QVERIFY(QFile::link("backups/shifter.json", link));

    QCOMPARE(writeFileAtomically(link, "new", false), link + " exists; give --force to replace it");
    QCOMPARE(writeFileAtomically(link, "new", true), QString());
    QVERIFY(QFileInfo(link).isSymLink());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), "new");
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, 0640u);
    QCOMPARE(QDir(folder.filePath("backups")).entryList(QDir::Files | QDir::Hidden),
             QStringList{"shifter.json"});
}

void CliFilesTest::aFailedWriteLeavesNoTemporaryFile() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("backup.json");
    // A file size limit makes the write itself fail, half-way, as a full disk would.
    rlimit previous{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 16;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString problem = writeFileAtomically(path, QByteArray(100, 'x'), false);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(problem, "cannot write " + path + ": File too large");
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void CliFilesTest::onlyTheLatestSnapshotsAreKept() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString state = folder.filePath("shifter-calibration");
    QVERIFY(QDir().mkpath(state));
    QFile other(state + "/notes.txt");
    QVERIFY(other.open(QIODevice::WriteOnly));
    Calibration before;
    const QDateTime start = QDateTime::fromString("2024-05-01T12:00:00Z", Qt::ISODate);
    QStringList kept;
    for (int second = 0; second < SNAPSHOTS_KEPT + 3; ++second) {
        before.saved = start.addSecs(second);
        const SnapshotOrProblem snapshot = keepSnapshot(before, "set", state);
        QCOMPARE(snapshot.problem, QString());
        kept << QFileInfo(snapshot.path).fileName();
    }
    QCOMPARE(kept.front(), "20240501T120000.000Z-before-set.json");
    QCOMPARE(QDir(state).entryList(QDir::Files),
             kept.mid(kept.size() - SNAPSHOTS_KEPT) + QStringList{"notes.txt"});
}

void CliFilesTest::aFullStandardOutputFails_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("help") << QStringList{"--help"};
    QTest::newRow("version") << QStringList{"--version"};
}

void CliFilesTest::aFullStandardOutputFails() {
    QFETCH(QStringList, arguments);
    QProcess shifterctl;
    shifterctl.setStandardOutputFile("/dev/full");
    shifterctl.start(SHIFTERCTL_PROGRAM, arguments);
    QVERIFY(shifterctl.waitForFinished(30000));
    QCOMPARE(shifterctl.exitStatus(), QProcess::NormalExit);
    QCOMPARE(shifterctl.exitCode(), 5);
    QCOMPARE(shifterctl.readAllStandardError(),
             "shifterctl: cannot write to standard output: No space left on device\n");
}

QTEST_GUILESS_MAIN(CliFilesTest)
#include "cli_files_test.moc"
