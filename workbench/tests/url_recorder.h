// Takes the place of the desktop's handlers of some URL schemes and records what the window asks them to open.
#pragma once

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QUrl>

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit UrlRecorder(const QStringList &schemes)
        : schemes_(schemes)
    {
        for (const QString &scheme : schemes_)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlRecorder() override { Stop(); }

    // Gives the schemes back to the desktop; what was opened stays recorded.
    void Stop()
    {
        for (const QString &scheme : schemes_)
            QDesktopServices::unsetUrlHandler(scheme);
        schemes_.clear();
    }
    QList<QUrl> Opened() const
    {
        QMutexLocker l(&m_);
        return opened_;
    }
    // True while every address was opened on the UI thread.
    bool OpenedOnUiThread() const
    {
        QMutexLocker l(&m_);
        return onUiThread_;
    }

public slots:
    void open(const QUrl &url)
    {
        QMutexLocker l(&m_);
        onUiThread_ = onUiThread_ && QThread::currentThread() == qApp->thread();
        opened_.append(url);
    }

private:
    QStringList schemes_;
    mutable QMutex m_;
    QList<QUrl> opened_;
    bool onUiThread_ = true;
};
