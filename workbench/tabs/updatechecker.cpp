#include "tabs/updatechecker.h"
#include "platform/failure.h"
#include "ui/handlers.h"

#include "domain/handjson.h"
#include "platform/dialogs.h"
#include "platform/threads.h"
#include "platform/ui.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <array>
#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <optional>

#ifndef QUILLON_WORKBENCH_VERSION
#define QUILLON_WORKBENCH_VERSION ""
#endif

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

std::atomic<long long> gTimeoutMs{10000};

// One version component: blanks around it and a leading sign allowed, 0 to 2147483647.
std::optional<int> ReadComponent(QStringView text)
{
    auto blank = [](QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    qsizetype b = 0, e = text.size();
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    QStringView s = text.sliced(b, e - b);
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'+' || s.front() == u'-')) {
        negative = s.front() == u'-';
        s = s.sliced(1);
    }
    if (s.isEmpty())
        return std::nullopt;
    long long n = 0;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
        if (n > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    if (negative && n != 0)
        return std::nullopt;
    return int(n);
}

// 2 to 4 components; missing ones are -1 (lower than 0).
std::optional<std::array<int, 4>> ReadVersion(const QString &text)
{
    const QList<QStringView> parts = QStringView(text).split(u'.');
    if (parts.size() < 2 || parts.size() > 4)
        return std::nullopt;
    std::array<int, 4> v{-1, -1, -1, -1};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const std::optional<int> c = ReadComponent(parts[i]);
        if (!c)
            return std::nullopt;
        v[size_t(i)] = *c;
    }
    return v;
}

QString DecodeBody(const QByteArray &body, const QByteArray &contentType)
{
    // charset from the Content-Type header when we know it, else UTF-8; a byte-order mark is dropped.
    QByteArray charset;
    for (const QByteArray &param : contentType.split(';')) {
        const QByteArray p = param.trimmed();
        if (p.toLower().startsWith("charset="))
            charset = p.mid(8).trimmed().replace('"', "");
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return handjson::DecodeFileText(body);
}

} // namespace

UpdateChecker::UpdateChecker(const QString &updateCheckUrl, const QString &downloadPageUrl)
    : updateCheckUrl_(updateCheckUrl)
    , downloadPageUrl_(downloadPageUrl)
{
}

void UpdateChecker::SetRequestTimeoutForTests(std::chrono::milliseconds timeout)
{
    gTimeoutMs = timeout.count();
}

std::chrono::milliseconds UpdateChecker::RequestTimeout()
{
    return std::chrono::milliseconds(gTimeoutMs.load());
}

QString UpdateChecker::WebAddressProblem(const QString &address)
{
    if (address.trimmed().isEmpty())
        return QStringLiteral("地址为空");
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return QStringLiteral("地址格式错误: ") + address;
    if (url.isRelative())
        return QStringLiteral("不是绝对地址: ") + address;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return QStringLiteral("不是 HTTP 或 HTTPS 地址: ") + address;
    if (url.host().isEmpty())
        return QStringLiteral("地址缺少主机名: ") + address;
    return QString();
}

namespace {

// The reply names four short values: anything longer is not an answer of the update service.
constexpr qint64 kReplyLimit = 64 * 1024;

QString TooLargeFailure()
{
    return QStringLiteral("网络请求失败: 服务器的回复超过 64 KiB 的上限，已停止接收");
}

// The failure of an answer whose status is not a success status (none while the status is not known yet).
std::optional<QString> StatusFailure(const QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || (status.toInt() >= 200 && status.toInt() <= 299))
        return std::nullopt;
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    return QStringLiteral("网络请求失败: ")
           + QStringLiteral("Response status code does not indicate success: %1 (%2).").arg(status.toInt()).arg(reason);
}

} // namespace

UpdateCheckResult UpdateChecker::CheckForUpdates() const
{
    UpdateCheckResult result;
    // Only web addresses are requested: a file: or other address in the settings would read local files.
    const QString problem = WebAddressProblem(updateCheckUrl_);
    if (!problem.isEmpty()) {
        result.Error = QStringLiteral("检查更新失败: ") + problem;
        return result;
    }

    // A client for this check only, released when it ends.
    QNetworkAccessManager client;
    QNetworkRequest request{QUrl(updateCheckUrl_, QUrl::StrictMode)};
    // A compressed answer is held to the limit below as it is inflated. The client's own ratio check is off: it
    // would end such an answer with a bare "Decompression failed", or leave a gzip one hanging until the time-out.
    request.setDecompressedSafetyCheckThreshold(-1);
    std::unique_ptr<QNetworkReply> reply(client.get(request));
    // The client holds no more of the body than the limit ahead of us.
    reply->setReadBufferSize(kReplyLimit + 1);

    QEventLoop loop;
    QByteArray body;
    std::optional<QString> failure; // decided before the end: the time-out, an answer over the limit
    auto stop = [&](const QString &message) {
        if (!failure) {
            failure = message;
            reply->abort();
        }
    };
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] { stop(QStringLiteral("请求超时，请检查网络连接")); });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!StatusFailure(reply.get()) && length.isValid() && length.toLongLong() > kReplyLimit)
            stop(TooLargeFailure());
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (failure)
            return;
        if (const std::optional<QString> status = StatusFailure(reply.get())) {
            stop(*status); // the body of a failed answer is not read
            return;
        }
        body += reply->read(kReplyLimit + 1 - body.size());
        if (body.size() > kReplyLimit)
            stop(TooLargeFailure());
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(RequestTimeout());
    if (!reply->isFinished())
        loop.exec();
    timer.stop();

    if (failure) {
        result.Error = *failure;
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        result.Error = QStringLiteral("请求超时，请检查网络连接");
    } else if (const std::optional<QString> status = StatusFailure(reply.get())) {
        result.Error = *status;
    } else if (reply->error() != QNetworkReply::NoError) {
        result.Error = QStringLiteral("网络请求失败: ") + reply->errorString();
    } else {
        body += reply->read(kReplyLimit + 1 - body.size());
        if (body.size() > kReplyLimit) {
            result.Error = TooLargeFailure();
            return result;
        }
        try {
            result.Info = ParseUpdateInfo(DecodeBody(body, reply->rawHeader("Content-Type")));
            result.Ok = true;
        } catch (...) {
            result.Error = QStringLiteral("检查更新失败: ") + platform::FailureText(std::current_exception());
        }
    }
    return result;
}

void UpdateChecker::CheckForUpdatesAsync(QObject *context, std::function<void(const UpdateCheckResult &)> done) const
{
    // The answer is received and read on a thread of its own; only the result comes back to the UI thread.
    const UpdateChecker self = *this;
    QPointer<QObject> receiver(context);
    platform::StartThread(QStringLiteral("UpdateCheck"), [self, receiver, done] {
        UpdateCheckResult result;
        try {
            result = self.CheckForUpdates();
        } catch (...) {
            result = {};
            result.Error = QStringLiteral("检查更新失败: ") + platform::FailureText(std::current_exception());
        }
        platform::postToUi([receiver, done, result] {
            if (receiver)
                done(result);
        });
    });
}

void UpdateChecker::CheckAndPromptForUpdateAsync(bool showNoUpdate, QWidget *owner, QObject *context,
                                                 std::function<void(bool)> done) const
{
    const UpdateChecker self = *this; // the reply may arrive after this object is gone
    QPointer<QWidget> ownerRef(owner);
    CheckForUpdatesAsync(context, [self, showNoUpdate, ownerRef, done](const UpdateCheckResult &result) {
        done(self.HandleResult(result, showNoUpdate, ownerRef.data()));
    });
}

bool UpdateChecker::CheckAndPromptForUpdate(bool showNoUpdate) const
{
    return HandleResult(CheckForUpdates(), showNoUpdate, nullptr);
}

bool UpdateChecker::HandleResult(const UpdateCheckResult &result, bool showNoUpdate, QWidget *owner) const
{
    auto fail = [owner](const QString &message) {
        handlers::ShowError(owner, QStringLiteral("检查更新时发生错误:\n") + message);
    };
    if (!result.Ok) {
        fail(result.Error);
        return false;
    }
    try {
        if (IsNewerVersion(result.Info.Version, GetCurrentVersion())) {
            if (!ShowUpdateDialog(result.Info, owner))
                return false;
            OpenBrowserToDownload(result.Info.DownloadUrl, owner);
            return true;
        }
        if (showNoUpdate)
            platform::ShowMessage(QStringLiteral("当前已是最新版本！"), QStringLiteral("检查更新"), MsgButtons::OK,
                                  MsgIcon::Information, owner);
        return false;
    } catch (...) {
        fail(platform::FailureText(std::current_exception()));
        return false;
    }
}

bool UpdateChecker::ShowUpdateDialog(const UpdateInfo &info, QWidget *owner) const
{
    const QString text = QStringLiteral("发现新版本！\n\n") + QStringLiteral("当前版本: ") + GetCurrentVersion() + u'\n'
                         + QStringLiteral("最新版本: ") + info.Version + QStringLiteral("\n\n") + u'\n'
                         + info.UpdateContent + QStringLiteral("\n\n") + QStringLiteral("是否立即更新？");
    // Always Yes and No, whatever the reply's forceupdate says: the user decides.
    return platform::ShowMessage(text, QStringLiteral("发现新版本"), MsgButtons::YesNo, MsgIcon::Information, owner)
           == MsgResult::Yes;
}

void UpdateChecker::OpenBrowserToDownload(const QString &url, QWidget *owner) const
{
    auto fail = [owner](const QString &reason) {
        handlers::ShowError(owner, QStringLiteral("无法打开浏览器: ") + reason);
    };
    try {
        const QString address = url.isEmpty() ? downloadPageUrl_ : url;
        const QString problem = WebAddressProblem(address);
        if (!problem.isEmpty()) {
            fail(problem);
            return;
        }
        const QUrl target(address, QUrl::StrictMode);
        const bool opened = platform::runOnUi([&] { return QDesktopServices::openUrl(target); });
        if (!opened)
            fail(QStringLiteral("系统没有打开该地址的程序: ") + address);
    } catch (...) {
        fail(platform::FailureText(std::current_exception()));
    }
}

UpdateInfo UpdateChecker::ParseUpdateInfo(const QString &text)
{
    UpdateInfo info;
    const std::optional<QString> inside = handjson::Inside(text, u'{', u'}');
    if (!inside)
        return info;
    // A property that cannot be read ends the reading; what was read so far stays. The service writes its
    // values with JSON's escapes ("http:\/\/host", "\u4fee"): they are decoded.
    handjson::ReadProperties(*inside, [&info](const QString &name, const QString &written) {
        const QString key = name.toLower();
        const QString value = handjson::DecodeEscapes(written);
        if (key == u"version")
            info.Version = value;
        else if (key == u"updatecontent")
            info.UpdateContent = value;
        else if (key == u"downloadurl")
            info.DownloadUrl = value;
        else if (key == u"forceupdate")
            info.ForceUpdate = value.toLower() == u"true";
    });
    return info;
}

bool UpdateChecker::IsNewerVersion(const QString &latest, const QString &current)
{
    const auto l = ReadVersion(latest);
    const auto c = ReadVersion(current);
    if (!l || !c)
        return false;
    return *c < *l; // component by component: major, minor, build, revision
}

QString UpdateChecker::GetCurrentVersion()
{
    const QString compiled = QStringLiteral(QUILLON_WORKBENCH_VERSION);
    const auto v = ReadVersion(compiled);
    if (!v || (*v)[3] < 0)
        return QStringLiteral("1.0.0.0");
    return QStringLiteral("%1.%2.%3.%4").arg((*v)[0]).arg((*v)[1]).arg((*v)[2]).arg((*v)[3]);
}
