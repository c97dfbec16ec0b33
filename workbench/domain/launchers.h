// Companion launchers that need no window: the API level read from "getprop", which file manager a box gets,
// the companions' names and arguments, the terminal line that runs a companion script, the failure texts and the
// two web addresses. hometab_launchers.cpp starts what these name.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace launchers {

// The API level in a "shell getprop" output: group 1 of the first match of ro.build.version.sdk]: \[([0-9]+)\]
// as a signed 32-bit number. Throws std::runtime_error("无法解析API版本") when there is no such line (or the
// number does not fit).
int ExtractApiVersion(const QString &getpropOutput);

// The file manager for an API level: "MorvaneFile" below 23, "MorvaneFileV2" from 23 on.
QString FileManagerProgram(int apiLevel);

// Companion programs and scripts, looked up in the current folder.
inline const QString kAppManager = QStringLiteral("MorvaneAppX");
inline const QString kRemote = QStringLiteral("MorvaneRemote");
inline const QString kInstallScript = QStringLiteral("InstallAPKs.sh");
inline const QString kDiyScript = QStringLiteral("DiyTools.sh");
// The fixed argument of the batch install.
inline const QString kInstallArgument = QStringLiteral("您的参数");

// How a companion is named in messages: "./" + its file name.
QString DisplayName(const QString &fileName);
// The own-tools script's arguments: the serial (empty when no device is selected) and the text, each one
// argument.
QStringList DiyToolsArguments(const QString &serial, const QString &text);
// The terminal emulator's command line that runs a companion script in a window of its own:
// terminal, "-e", "/bin/sh", script, then the arguments, each its own element.
QStringList ScriptInTerminal(const QString &terminal, const QString &script, const QStringList &args);

// Failure texts: each is followed by the failure's message.
QString FileManagerStartFailure(const QString &program); // "无法启动 ./X: "
inline const QString kTerminalThreadFailure = QStringLiteral("启动命令行线程时发生错误：");
inline const QString kInstallFailure = QStringLiteral("启动 InstallAPKs.sh 时发生错误: ");
inline const QString kAppManagerFailure = QStringLiteral("启动 MorvaneAppX 时发生错误：");
inline const QString kRemoteFailure = QStringLiteral("启动 MorvaneRemote 时发生错误：");
inline const QString kDiyFailure = QStringLiteral("启动 DiyTools.sh 时发生错误: ");

// The maker's community site and its feedback page. The site is set at build time (QUILLON_COMMUNITY_SITE).
QUrl CommunityAddress();
QUrl FeedbackAddress();

} // namespace launchers
