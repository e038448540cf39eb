// What a session writes outside the adapter: a saved file that replaces the one a link points
// to and keeps its permissions, no temporary file left behind by a write that fails, and the last
// few snapshots of the adapter's values kept.

#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "result_text.h"
#include "session/atomic_file.h"
#include "session/snapshots.h"

class SessionFilesTest : public QObject {
    Q_OBJECT
private slots:
    void aLinkIsFollowedAndThePermissionsKept();
    void aFailedWriteLeavesNoTemporaryFile();
    void onlyTheLatestSnapshotsAreKept();
};

void SessionFilesTest::aLinkIsFollowedAndThePermissionsKept() {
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

    QCOMPARE(problemText(writeFileAtomically(link, "new", false)),
             link + " exists; give --force to replace it");
    QCOMPARE(problemText(writeFileAtomically(link, "new", true)), QString());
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

void SessionFilesTest::aFailedWriteLeavesNoTemporaryFile() {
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
    const QString problem = problemText(writeFileAtomically(path, QByteArray(100, 'x'), false));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(problem, "cannot write " + path + ": File too large");
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void SessionFilesTest::onlyTheLatestSnapshotsAreKept() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString state = folder.filePath("shifter-calibration");
    QVERIFY(QDir().mkpath(state));
    QFile other(state + "/notes.txt");
    QVERIFY(other.open(QIODevice::WriteOnly));
    Calibration before;
    const QDateTime start = QDateTime::fromString("2024-05-01T12:00:00Z", Qt::ISODate);
    QStringList kept;
    // The user is told that the last 10 are kept: of 13, the first 3 go.
    for (int second = 0; second < 13; ++second) {
        before.saved = start.addSecs(second);
        const Result<QString> snapshot = keepSnapshot(before, "set", state);
        QCOMPARE(problemText(snapshot), QString());
        kept << QFileInfo(*snapshot).fileName();
    }
    QCOMPARE(kept.front(), "20240501T120000.000Z-before-set.json");
    QCOMPARE(QDir(state).entryList(QDir::Files), kept.mid(3) + QStringList{"notes.txt"});
}

QTEST_GUILESS_MAIN(SessionFilesTest)
#include "session_files_test.moc"
