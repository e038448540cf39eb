/*
 * Stores the values from before a write as a time-stamped calibration file, with room for a report
 * beside it. keepSnapshot prunes old files only after the new one is written, so a failed save
 * removes nothing. The name it builds must go on matching SNAPSHOT_NAME and sorting by time,
 * because pruning relies on both.
 */
#include "snapshots.h"

#include <QDir>
#include <QRegularExpression>

#include "atomic_file.h"
#include "input_checks/shown_text.h"

namespace {

// Reports end in -report.txt and don't match, so they don't count towards the limit; they go with
// their snapshot.
const QRegularExpression SNAPSHOT_NAME(
    QStringLiteral(R"(^\d{8}T\d{6}\.\d{3}Z-before-[a-z]+\.json$)"));
const QString SNAPSHOT_SUFFIX = QStringLiteral(".json");
const QString REPORT_SUFFIX = QStringLiteral("-report.txt");

// The names sort as the times they carry, so the oldest come first.
void removeOldSnapshots(QDir& folder) {
    QStringList names = folder.entryList(QDir::Files, QDir::Name).filter(SNAPSHOT_NAME);
    while (names.size() > SNAPSHOTS_KEPT) {
        // Taken off the list whether or not the removal succeeds, so the loop ends.
        const QString oldest = names.takeFirst();
        folder.remove(oldest);
        folder.remove(reportFileOf(oldest));
    }
}

}  // namespace

QString snapshotFolder(const QString& stateFolder) {
    if (!stateFolder.isEmpty()) return stateFolder;
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // An XDG folder given as a relative path is ignored, as the XDG base directories require.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/shifter-calibration");
}

Result<QString> keepSnapshot(Calibration before, const QString& command,
                             const QString& stateFolder) {
    before.keptBefore = command;
    const QString folderPath = snapshotFolder(stateFolder);
    QDir folder(folderPath);
    if (!folder.mkpath(QStringLiteral(".")))
        return Problem{QStringLiteral("cannot make the folder %1").arg(printable(folderPath))};
    QFile::setPermissions(folderPath,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // UTC with milliseconds at fixed width keeps name order equal to time order across time zones.
    const QString name = before.saved.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'")) +
                         QStringLiteral("-before-%1.json").arg(command);
    const QString path = folder.filePath(name);
    // Without replace, a name already in use is a failure and the earlier snapshot stays.
    if (Result<> written = writeFileAtomically(path, calibrationJson(before), false); !written)
        return written.problem();
    removeOldSnapshots(folder);
    return path;
}

QString reportFileOf(const QString& snapshotPath) {
    // Cuts five characters unchecked, so the name must end in .json: "x-before-load.json" gives
    // "x-before-load-report.txt".
    return snapshotPath.chopped(SNAPSHOT_SUFFIX.size()) + REPORT_SUFFIX;
}

Result<> keepWriteReport(const QString& snapshotPath, const QString& report) {
    return writeFileAtomically(reportFileOf(snapshotPath), report.toUtf8() + '\n', true);
}
