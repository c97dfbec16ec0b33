#include "ui/handlers.h"

#include "platform/process.h"
#include "shell/cliboxhelperclass.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace handlers {

void ShowNoDeviceSelected(QWidget *owner, platform::MsgIcon icon)
{
    platform::ShowMessage(QStringLiteral("未选择任何设备"), QStringLiteral("错误"), platform::MsgButtons::OK, icon,
                          owner);
}

void ShowCommandFailure(const QString &message, QWidget *owner)
{
    platform::ShowMessage(QStringLiteral("执行ADB命令时发生错误: ") + message, QStringLiteral("错误"),
                          platform::MsgButtons::OK, platform::MsgIcon::Error, owner);
}

void ShowError(QWidget *owner, const QString &text)
{
    platform::ShowMessage(text, QStringLiteral("错误"), platform::MsgButtons::OK, platform::MsgIcon::Error, owner);
}

bool CheckDeviceSelected(QWidget *owner)
{
    if (!CliboxHelperClass::CurrentDevice().isEmpty())
        return true;
    ShowNoDeviceSelected(owner);
    return false;
}

QString StartProgram(const QStringList &argv)
{
    // A script is started through /bin/sh, which would start even when the script is missing.
    if (!QFileInfo::exists(argv.last()))
        return QStringLiteral("%1: %2").arg(argv.last(), QString::fromLocal8Bit(std::strerror(ENOENT)));
    QString error;
    if (platform::StartDetached(argv.first(), argv.mid(1), true, &error) < 0)
        return QStringLiteral("%1: %2").arg(argv.last(), error);
    return QString();
}

} // namespace handlers
