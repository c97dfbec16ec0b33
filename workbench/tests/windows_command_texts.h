// The command-line texts the captured and console runs had under the Windows command interpreter. The runners
// start adb with argv instead; tests build these texts to check that the argv split of a command gives what the
// interpreter would have handed adb.
#pragma once

#include <QString>

namespace windows_texts {

// "cmd.exe" arguments of a captured run.
inline QString BackgroundArguments(const QString &prefix, const QString &command, const QString &selector)
{
    return QStringLiteral("/C ") + prefix + QStringLiteral(" adb ") + selector + u' ' + command;
}

// "cmd.exe" arguments of a visible console run that waits for a key.
inline QString ConsoleArguments(const QString &command, const QString &selector)
{
    return QStringLiteral("/C prompt $G &  adb") + selector + u' ' + command
           + QStringLiteral(" & echo. & echo. & pause");
}

} // namespace windows_texts
