// The update check: one GET of the configured address, the reply reader, the version comparison, the prompt and
// the browser call.
#pragma once

#include <QString>

#include <chrono>
#include <functional>

class QObject;
class QWidget;

struct UpdateInfo {
    QString Version;
    QString UpdateContent;
    QString DownloadUrl;
    bool ForceUpdate = false; // read and kept; the prompt always offers No
};

// How one request ended. On failure, Error is the full message ("网络请求失败: ...", "请求超时，请检查网络连接",
// "检查更新失败: ...").
struct UpdateCheckResult {
    bool Ok = false;
    UpdateInfo Info;
    QString Error;
};

class UpdateChecker {
public:
    UpdateChecker(const QString &updateCheckUrl, const QString &downloadPageUrl);

    QString UpdateCheckUrl() const { return updateCheckUrl_; }
    QString DownloadPageUrl() const { return downloadPageUrl_; }

    // Runs the request on a thread of its own ("UpdateCheck") and returns at once; done runs on the UI thread, where
    // context lives, when it ends. Nothing runs when context is destroyed first.
    void CheckForUpdatesAsync(QObject *context, std::function<void(const UpdateCheckResult &)> done) const;
    // The request on the calling thread, waiting in a local event loop (worker threads). An answer whose body
    // exceeds 64 KiB is a request failure: receiving stops there.
    UpdateCheckResult CheckForUpdates() const;

    // Request, compare, prompt and open. showNoUpdate: report "当前已是最新版本！" when there is nothing newer.
    // owner: parent of the message boxes (nullptr on workers). done(true) after the user chose Yes.
    void CheckAndPromptForUpdateAsync(bool showNoUpdate, QWidget *owner, QObject *context,
                                      std::function<void(bool)> done) const;
    bool CheckAndPromptForUpdate(bool showNoUpdate) const; // worker threads: waits for the request and the answers

    // After a reply: the prompt or the no-update report; true after Yes.
    bool HandleResult(const UpdateCheckResult &result, bool showNoUpdate, QWidget *owner) const;
    bool ShowUpdateDialog(const UpdateInfo &info, QWidget *owner) const;
    // Opens url, or DownloadPageUrl when url is empty, in the default browser: absolute http/https only.
    void OpenBrowserToDownload(const QString &url, QWidget *owner) const;

    static UpdateInfo ParseUpdateInfo(const QString &text);
    static bool IsNewerVersion(const QString &latest, const QString &current);
    static QString GetCurrentVersion();
    // Why an address may not be opened or requested (empty when it is an absolute http/https address).
    static QString WebAddressProblem(const QString &address);

    // The time-out of the whole request (10 s unless a test shortens it).
    static void SetRequestTimeoutForTests(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds RequestTimeout();

private:
    QString updateCheckUrl_;
    QString downloadPageUrl_;
};
