// The workbench writes no log: both operations do nothing.
#pragma once

#include <QString>

class LoggerHelper {
public:
    explicit LoggerHelper(const QString &folder)
        : folder_(folder)
    {
    }
    void Info(const QString &) const {}
    void Error(const QString &) const {}

private:
    QString folder_;
};
