// The first page of the app shell: for about 2.6 seconds it shows the program's name and tagline, a status
// text stepping through five fixed texts with a progress bar and percentage, and a version line; then it
// hands over to the home page. The steps do no work: each only shows its text and progress for a fixed time.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QVariantAnimation;

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    struct Step {
        QString text;
        int duration; // milliseconds
    };

    static constexpr int logoDurationMs = 1500;
    static constexpr int progressDurationMs = 3000;
    static constexpr int progressStartDelayMs = 500;
    static constexpr int closingWaitMs = 300;
    static inline const QString name = QStringLiteral("Cindral");
    static inline const QString tagline = QStringLiteral("又一个现代化的终端工具箱，提供强大的命令行体验。");
    static inline const QString credit = QStringLiteral(" —— Cindral 开发团队");
    static inline const QString versionLine = QStringLiteral("Version 1.2.0");

    static const QList<Step> &steps();

    // Whether the splash is still the page its owner shows.
    using CurrentPageCheck = std::function<bool(const QWidget *splash)>;

    // `replace` runs once, when the sequence has ended and the splash is still shown: it puts the home page
    // in the splash's place. Without `isCurrentPage` the splash counts as shown until it is disposed.
    explicit SplashScreen(std::function<void()> replace, CurrentPageCheck isCurrentPage = {},
                          QWidget *parent = nullptr);
    ~SplashScreen() override;

    QString statusText() const { return m_statusText; }
    // The progress as a whole percentage with "%", the fraction dropped.
    QString percentText() const;
    static QString percentText(double progress);

    // The logo block's and the progress block's opacities, each following its animation.
    qreal logoValue() const;
    qreal progressValue() const;
    qreal logoScale() const { return 0.8 + 0.2 * logoValue(); }
    qreal versionOpacity() const { return 0.6 * progressValue(); }

    // Not disposed and, as far as its owner says, still its page.
    bool isShown() const;
    // Taken off screen: no step rebuilds the view or replaces the page from here on.
    void dispose();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _startInitialization();
    void _simulateInitialization(int index);
    void afterSteps();

    std::function<void()> m_replace;
    CurrentPageCheck m_isCurrentPage;
    QVariantAnimation *m_logoController = nullptr;
    QVariantAnimation *m_progressController = nullptr;
    QString m_statusText;
    double m_progress = 0.0;
    bool m_disposed = false;
    bool m_replaced = false;
};
