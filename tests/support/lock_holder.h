#pragma once
// A second program that holds the adapter's lock (adapter_lock_holder), on a file that stands
// for the adapter's device node. Tests that use it get the program's path as
// ADAPTER_LOCK_HOLDER.

#include <QProcess>
#include <QString>

class LockHolder {
public:
    ~LockHolder() { letGo(); }

    // Starts the program; true once it holds the lock, false when it could not take it (its
    // standard error then says why).
    bool start(const QString& node) {
        process_.start(QStringLiteral(ADAPTER_LOCK_HOLDER), {node});
        if (!process_.waitForStarted()) return false;
        while (!process_.canReadLine() && process_.state() == QProcess::Running)
            process_.waitForReadyRead(1000);
        return process_.readLine() == "held\n";
    }
    // Ends the program, and with it the lock, and waits until it has ended.
    void letGo() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();
        process_.waitForFinished();
    }
    qint64 pid() const { return process_.processId(); }
    QString errors() { return QString::fromLocal8Bit(process_.readAllStandardError()); }

private:
    QProcess process_;
};
