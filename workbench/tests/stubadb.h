// A private program folder holding the scripted stub adb (tests/support/stub-adb), with its rules and call log.
#pragma once

#include "platform/process.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <QList>
#include <QStringList>

class StubAdb {
public:
    // Makes a temp folder with a link "adb" to the stub, points the stub's rules and log into it and makes it the
    // program folder (so the runners and the console shell find this adb first).
    StubAdb()
    {
        QFile::link(QStringLiteral(STUB_ADB_PATH), Folder() + QStringLiteral("/adb"));
        qputenv("STUB_ADB_RULES", RulesPath().toLocal8Bit());
        qputenv("STUB_ADB_LOG", LogPath().toLocal8Bit());
        platform::SetProgramFolder(Folder());
        // An argument-set file, so that the load sequence shows no message about a missing one.
        QFile args(Folder() + QStringLiteral("/scrcpy_args.json"));
        if (args.open(QIODevice::WriteOnly))
            args.write("[\"--max-size 1024\"]");
    }
    ~StubAdb()
    {
        platform::SetProgramFolder(QString());
        qunsetenv("STUB_ADB_RULES");
        qunsetenv("STUB_ADB_LOG");
    }

    QString Folder() const { return dir_.path(); }
    QString RulesPath() const { return dir_.filePath(QStringLiteral("adb-rules.json")); }
    QString LogPath() const { return dir_.filePath(QStringLiteral("adb-calls.log")); }

    // Writes the rules file: a JSON text as described in tests/support/stub-adb/README.md.
    void SetRules(const QByteArray &json) const
    {
        QFile f(RulesPath());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(json);
    }

    // Every call so far, as its argument list.
    QList<QStringList> Calls() const
    {
        QList<QStringList> calls;
        QFile f(LogPath());
        if (!f.open(QIODevice::ReadOnly))
            return calls;
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            QStringList args;
            for (const QJsonValue &v : QJsonDocument::fromJson(line).array())
                args.append(v.toString());
            calls.append(args);
        }
        return calls;
    }

private:
    QTemporaryDir dir_;
};
