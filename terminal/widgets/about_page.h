// The page behind the navigation pane's "关于": the program's name and fixed version, a tagline, four feature
// cards, the technology list, a collapsible list of the outside open-source projects (each with a button that
// opens its web page in the browser) and a footer. Every text on it is fixed.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;

struct AboutFeature {
    char32_t icon; // Material Icons glyph
    QString title;
    QString description;
    QColor color;
};

struct AboutTechnology {
    QString name;
    QString icon; // an emoji
};

// An outside project the program is built on, and what of it the program uses: a library it links (the
// start of the library's file name) or a font it draws with (the family).
struct AboutOpenSourceProject {
    QString name;
    QString description;
    QString address;
    QString linkedLibrary;
    QString fontFamily;
};

// The "访问" button of one open-source entry.
class VisitButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit VisitButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A section whose content opens downwards under its header; it starts collapsed.
class AboutExpander : public QWidget {
    Q_OBJECT
public:
    AboutExpander(QWidget *header, QWidget *content, QWidget *parent = nullptr);

    void setExpanded(bool expanded);

private:
    QAbstractButton *m_headerButton;
    QWidget *m_content;
};

class AboutPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("关于 Cindral");
    static inline const QString version = QStringLiteral("v1.2.0");
    static inline const QString tagline = QStringLiteral("又一个现代化的终端工具箱，提供强大的命令行体验。");
    static inline const QString authorCredit = QStringLiteral("由 Cindral 开发团队倾心打造");
    static inline const QString openSourceIntro = QStringLiteral("本软件基于以下优秀的开源项目构建：");
    static inline const QString rightsNotice = QStringLiteral("© 2024 www.cindral.example 保留所有权利");
    static inline const QString footerCredit = QStringLiteral("Cindral 开发团队 出品");

    static const QList<AboutFeature> &features();
    static const QList<AboutTechnology> &techStack();
    static const QList<AboutOpenSourceProject> &openSourceProjects();

    explicit AboutPage(QWidget *parent = nullptr);

    // Opens the address with the system's handler for web addresses when it can be opened; failures are
    // dropped without a message.
    static void _launchUrl(const QString &address);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *_buildModernHeader();
    QWidget *_buildHeroSection();
    QWidget *_buildFeaturesGrid();
    QWidget *_buildFeatureCard(const AboutFeature &feature);
    QWidget *_buildTechStack();
    QWidget *_buildTechChip(const AboutTechnology &technology);
    QWidget *_buildOpenSourceSection();
    QWidget *_buildOpenSourceItem(const AboutOpenSourceProject &project);
    QWidget *_buildFooterSection();
    void restyle();

    int m_styledBrightness = -1;
};
