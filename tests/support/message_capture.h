#pragma once
// Collects the messages Qt would write to standard error.

#include <QMutex>
#include <QStringList>
#include <QtGlobal>
#include <utility>

// Qt's messages, which a program writes to standard error, while the object lives.
class MessageCapture {
public:
    MessageCapture() { previous_ = qInstallMessageHandler(&MessageCapture::record); }
    ~MessageCapture() { qInstallMessageHandler(previous_); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    static QStringList take() {
        const QMutexLocker lock(&mutex_);
        return std::exchange(messages_, {});
    }

private:
    static void record(QtMsgType, const QMessageLogContext&, const QString& message) {
        const QMutexLocker lock(&mutex_);
        messages_ << message;
    }

    QtMessageHandler previous_;
    static inline QMutex mutex_;
    static inline QStringList messages_;
};
