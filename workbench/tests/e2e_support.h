// Set-up shared by the end-to-end tests: the workbench under test talks to a private adb server (from
// simbox_support), which is connected to a simulated box.
#pragma once

#include "env_guard.h"
#include "platform/process.h"
#include "shell/cliboxhelperclass.h"
#include "shell/toolboxcli.h"
#include "simbox_support.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>

// Points this process's environment at the private server. The workbench starts adb as its own child, so it
// inherits HOME (the keys) and ANDROID_ADB_SERVER_PORT from here; env puts the runner's values back.
inline void UsePrivateServer(EnvGuard &env, const simbox::AdbSandbox &adb)
{
    const QProcessEnvironment server = adb.environment();
    for (const char *name : {"HOME", "ANDROID_ADB_SERVER_PORT"})
        env.Set(name, server.value(QLatin1String(name)).toLocal8Bit());
}

// Connects the private server to a started box and waits until "adb devices" lists it as "device".
// For ASSERT_TRUE: the failure says which step did not come.
inline ::testing::AssertionResult ConnectBox(const simbox::AdbSandbox &adb, const simbox::SimBox &box)
{
    if (!box.isValid())
        return ::testing::AssertionFailure() << "the box did not start: " << box.error().toStdString();
    if (!adb.connect(box.serial()))
        return ::testing::AssertionFailure() << "adb connect " << box.serial().toStdString() << " failed";
    if (!adb.waitForState(box.serial(), QStringLiteral("device")))
        return ::testing::AssertionFailure() << box.serial().toStdString() << " did not come up as \"device\"";
    return ::testing::AssertionSuccess();
}

// Starts a box (behaviour and profile as SimBox takes them) into box and connects the private server to it.
inline ::testing::AssertionResult StartConnectedBox(const simbox::AdbSandbox &adb, std::unique_ptr<simbox::SimBox> &box,
                                                    const QString &behaviour = QStringLiteral("normal"),
                                                    const QString &profile = QString())
{
    box = std::make_unique<simbox::SimBox>(behaviour, profile);
    return ConnectBox(adb, *box);
}

// Clears what the workbench keeps process-wide once a test's window is gone: the console shell, the current
// device and the program folder.
inline void ForgetWorkbenchState()
{
    ToolBoxCLi::ResetForTests();
    CliboxHelperClass::SetCurrentDevice(QString());
    platform::SetProgramFolder(QString());
}
