/*
 * Small builders for starting companion programs. They read the API level from getprop output and
 * choose a file manager by it. They also compose display names, argument lists and failure texts,
 * and form the two site addresses from the site set at build time.
 */
#include "domain/launchers.h"

#include <QRegularExpression>

#include <stdexcept>

#ifndef QUILLON_COMMUNITY_SITE
#define QUILLON_COMMUNITY_SITE "https://www.morvane.example"
#endif

namespace launchers {

int ExtractApiVersion(const QString &getpropOutput)
{
    // The dots are unescaped and match any character; "[ro.build.version.sdk]: [29]" gives 29.
    static const QRegularExpression sdk(QStringLiteral("ro.build.version.sdk]: \\[([0-9]+)\\]"));
    const QRegularExpressionMatch m = sdk.match(getpropOutput);
    bool ok = false;
    const int level = m.hasMatch() ? m.captured(1).toInt(&ok, 10) : 0;
    // ok stays false both when no line matches and when toInt overflows, so both cases throw.
    if (!ok)
        throw std::runtime_error("无法解析API版本");
    return level;
}

QString FileManagerProgram(int apiLevel)
{
    // Level 22 gets the first program, level 23 the second.
    return apiLevel < 23 ? QStringLiteral("MorvaneFile") : QStringLiteral("MorvaneFileV2");
}

QString DisplayName(const QString &fileName)
{
    return QStringLiteral("./") + fileName;
}

QStringList DiyToolsArguments(const QString &serial, const QString &text)
{
    return {serial, text};
}

QStringList ScriptInTerminal(const QString &terminal, const QString &script, const QStringList &args)
{
    // The script and each argument are separate elements, so blanks in them need no quoting.
    return QStringList{terminal, QStringLiteral("-e"), QStringLiteral("/bin/sh"), script} + args;
}

QString FileManagerStartFailure(const QString &program)
{
    return QStringLiteral("无法启动 ") + DisplayName(program) + QStringLiteral(": ");
}

static QUrl OnSite(const QString &path)
{
    QUrl url(QStringLiteral(QUILLON_COMMUNITY_SITE));
    // setPath replaces whatever path the configured site carries.
    url.setPath(path);
    return url;
}

QUrl CommunityAddress()
{
    return OnSite(QStringLiteral("/"));
}

QUrl FeedbackAddress()
{
    return OnSite(QStringLiteral("/qqtool.php"));
}

} // namespace launchers
