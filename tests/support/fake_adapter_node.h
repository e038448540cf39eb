#pragma once
// A file that stands for the adapter's device node, in a folder of its own, listed by the hidapi
// stand-in as the one adapter on the bus. For the tests of the lock that a program takes on the
// node.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "fake_hidapi.h"

class FakeAdapterNode {
public:
    // Makes the file `name` and lists it; false when the file cannot be made.
    bool plugIn(const QString& name) {
        if (!folder_.isValid()) return false;
        path_ = folder_.filePath(name);
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly)) return false;
        fake_hidapi::reset();
        fake_hidapi::plugIn(path_.toStdString());
        return true;
    }
    const QString& path() const { return path_; }

private:
    QTemporaryDir folder_;
    QString path_;
};
