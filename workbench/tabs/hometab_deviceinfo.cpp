// Device information: the button "读取配置" and the reading thread that fills the home tab's facts, the screen
// picture, the operator province and the flash size. What is read and shown is decided in deviceinfo.*; this
// file runs the commands on the reading thread and hands every control change to the UI thread.
#include "tabs/hometab.h"

#include "domain/loggerhelper.h"
#include "tabs/bottomrow.h"
#include "tabs/tabhost.h"
#include "ui/handlers.h"

#include "adb/deviceinfo.h"
#include "adb/runner.h"
#include "adb/selector.h"
#include "domain/deviceinfo.h"
#include "platform/dialogs.h"
#include "platform/ui.h"
#include "shell/cliboxhelperclass.h"
#include "shell/systemstandardio.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <exception>
#include <stdexcept>

namespace {

// The clean-up of the picture step failed: this ends the whole reading.
class CleanupFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs device commands for one serial through the captured runner.
deviceinfo::CommandRunner RunnerFor(const QString &serial)
{
    const QString selector = adb::DeviceSelector(serial);
    return
        [selector](const QString &command) { return SystemStandardIO::AdbCMDBackground(QString(), command, selector); };
}

// Runs one step's body. A run that reached its time limit means the box is not answering: it is passed on, and
// the reading stops there. Every other failure is the step's own (onFailure; none: silent).
template <typename Body>
void RunStep(Body &&body, void (*onFailure)(const std::exception &) = nullptr)
{
    try {
        body();
    } catch (const adb::TimeLimitReached &) {
        throw;
    } catch (const std::exception &e) {
        if (onFailure)
            onFailure(e);
    }
}

// One step for the current device: with none the step does nothing, else RunStep runs its body with a runner
// for that device.
template <typename Body>
void RunDeviceStep(Body &&body, void (*onFailure)(const std::exception &) = nullptr)
{
    const QString serial = CliboxHelperClass::CurrentDevice();
    if (adb::IsBlankSerial(serial))
        return;
    RunStep([&] { body(RunnerFor(serial)); }, onFailure);
}

void ShowStepFailure(const std::exception &e)
{
    handlers::ShowError(nullptr, QStringLiteral("发生错误：") + handlers::FailureText(e));
}

void ShowFlashFailure(const std::exception &e)
{
    // C++ exceptions carry no call trace, so the detail line stays empty.
    handlers::ShowError(nullptr, QStringLiteral("获取eMMC信息时发生错误：") + handlers::FailureText(e) + u'\n');
}

} // namespace

void HomeTab::button_ReadDevInfo_Click()
{
    if (!deviceinfo::IsReadableSerial(CliboxHelperClass::CurrentDevice())) {
        handlers::ShowError(this, QStringLiteral("请先连接设备"));
        return;
    }
    host_.Workers().Start(QStringLiteral("ReadDevInfoThread"), [this] { ReadDeviceInfo(); });
}

void HomeTab::ReadDeviceInfo()
{
    static const struct {
        const char *what;
        void (HomeTab::*step)();
    } steps[] = {
        {"型号与系统版本", &HomeTab::ShowDeviceInfoK},
        {"CPU", &HomeTab::ShowCpuInfoNew},
        {"内存", &HomeTab::ShowRamInfo},
        {"GPU", &HomeTab::ShowGpuInfo},
        {"MAC地址", &HomeTab::MACInfo},
        {"屏幕画面", &HomeTab::ShowHomePicture},
        {"运营商省份", &HomeTab::ShowZoneInfo},
        {"闪存容量", &HomeTab::ShowEmmcInfo},
    };
    for (const auto &s : steps) {
        try {
            (this->*s.step)();
        } catch (const adb::TimeLimitReached &e) {
            // One message for a box that stopped answering, and no further step: each would wait as long.
            handlers::ShowError(nullptr, QStringLiteral("设备没有应答，读取配置已停止（读取%1时）：%2")
                                             .arg(QString::fromUtf8(s.what), e.detail));
            return;
        } catch (const std::exception &e) {
            platform::ShowMessage(QStringLiteral("获取设备信息时出现异常: ") + handlers::FailureText(e));
            return;
        } catch (...) {
            platform::ShowMessage(QStringLiteral("获取设备信息时出现异常: ") + QStringLiteral("未知错误"));
            return;
        }
    }
}

void HomeTab::ShowDeviceInfoK()
{
    RunDeviceStep(
        [&](const deviceinfo::CommandRunner &run) {
            const deviceinfo::IdentityTexts texts = deviceinfo::ComposeIdentity(run(adb::deviceinfo::kGetpropCommand));
            platform::runOnUi([&] {
                textBoxModel->setText(texts.model);
                textBoxAndroidVersion->setText(texts.androidVersion);
                textBoxApi->setText(texts.api);
                textBoxLabelstbid->setText(texts.serialNumber);
            });
        },
        ShowStepFailure);
}

void HomeTab::ShowCpuInfoNew()
{
    RunDeviceStep(
        [&](const deviceinfo::CommandRunner &run) {
            const QString abi = adb::deviceinfo::ExtractCpuAbi(run(adb::deviceinfo::kGetpropCommand));
            const QString frequency = deviceinfo::GetCpuMaxFrequency(run, QLocale::system());
            const int cores = deviceinfo::GetCpuCoreCount(run);
            const QString text = deviceinfo::ComposeCpuText(abi, cores, frequency);
            platform::runOnUi([&] { textBoxCpu->setText(text); });
        },
        ShowStepFailure);
}

void HomeTab::ShowRamInfo()
{
    RunDeviceStep(
        [&](const deviceinfo::CommandRunner &run) {
            const std::optional<QString> text =
                deviceinfo::ComposeRamText(adb::deviceinfo::ExtractMemTotal(run(adb::deviceinfo::kMemTotalCommand)));
            if (text)
                platform::runOnUi([&] { textBoxRAM->setText(*text); });
        },
        ShowStepFailure);
}

void HomeTab::ShowGpuInfo()
{
    RunDeviceStep([&](const deviceinfo::CommandRunner &run) {
        const QString renderer = adb::deviceinfo::ExtractGpuDetails(run(adb::deviceinfo::kGlesCommand));
        const QString text = deviceinfo::ComposeGpuText(renderer, deviceinfo::GetCpuCoreCount(run));
        platform::runOnUi([&] { textBoxGPU->setText(text); });
    });
}

void HomeTab::MACInfo()
{
    RunDeviceStep(
        [&](const deviceinfo::CommandRunner &run) {
            const std::optional<QString> text = deviceinfo::ChooseMacText(run);
            if (text)
                platform::runOnUi([&] { textBoxMAC->setText(*text); });
        },
        ShowStepFailure);
}

void HomeTab::ShowHomePicture()
{
    const deviceinfo::CommandRunner run = RunnerFor(CliboxHelperClass::CurrentDevice());
    const QString name = deviceinfo::PictureFileName(QDateTime::currentDateTime());
    const QString localPath = QDir(QDir::tempPath()).filePath(name);
    try {
        run(adb::deviceinfo::ScreencapCommand(name));
        run(adb::deviceinfo::PullCommand(name, localPath));
        if (QFileInfo::exists(localPath)) {
            QFile file(localPath);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error((localPath + QStringLiteral(": ") + file.errorString()).toStdString());
            QImageReader reader(&file);
            const QImage image = reader.read();
            file.close();
            // A file that is no picture leaves the old one in place: the box never shows an empty picture.
            if (image.isNull())
                throw std::runtime_error(reader.errorString().toStdString());
            platform::runOnUi([&] { pictureBox1->setPixmap(QPixmap::fromImage(image.copy())); });
        }
    } catch (const adb::TimeLimitReached &) {
        QFile::remove(localPath); // whatever part of the picture arrived; the box is not asked again
        throw;
    } catch (const std::exception &e) {
        host_.Logger().Info(QStringLiteral("刷新图片出现异常: ") + handlers::FailureText(e));
    }

    // Last, whatever happened above: the local copy and the box's copy go, but only when the pull worked;
    // after a failed pull the capture stays on the box.
    if (QFileInfo::exists(localPath)) {
        QFile file(localPath);
        if (!file.remove())
            throw CleanupFailure((localPath + QStringLiteral(": ") + file.errorString()).toStdString());
        run(adb::deviceinfo::RemoveCommand(name));
    }
}

void HomeTab::ShowZoneInfo()
{
    RunDeviceStep([&](const deviceinfo::CommandRunner &run) {
        const std::optional<QString> zone = deviceinfo::ComposeZoneText(run(adb::deviceinfo::kGetpropCommand));
        if (zone)
            platform::runOnUi([&] { host_.Bottom().ShowZone(*zone); });
    });
}

void HomeTab::ShowEmmcInfo()
{
    RunDeviceStep(
        [&](const deviceinfo::CommandRunner &run) {
            const QStringList texts = deviceinfo::ComposeFlashTexts(run(adb::deviceinfo::kBlockListCommand), run);
            for (const QString &text : texts)
                platform::runOnUi([&] { textBoxFlash->setText(text); });
        },
        ShowFlashFailure);
}
