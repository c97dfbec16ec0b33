// The about page: its fixed texts, the open-source list behind a collapsed expander, the "访问" buttons that
// open exactly their entry's address through the system's URL handler, and wrapping and scrolling when the
// window is narrow or short.
#include "test_helpers.h"
#include "widget_lookup.h"
#include "widgets/about_page.h"
#include "widgets/flow_layout.h"
#include "widgets/main_terminal_view.h"

#include "config/icon_utils.h"

#include <QDesktopServices>
#include <QFontInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Takes the place of the browser for the schemes it is registered for.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Registering this object with the slot name open makes QDesktopServices::openUrl deliver
    // every URL of these schemes to open() instead of to the system's browser.
    explicit UrlRecorder(QStringList schemes)
        : m_schemes(std::move(schemes))
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Unregisters, so a later test cannot call into a destroyed recorder.
    ~UrlRecorder() override
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // Every URL handed over, as strings in order; the tests clear it between checks.
    QStringList opened;

public slots:
    void open(const QUrl &url) { opened << url.toString(); }

private:
    QStringList m_schemes;
};

// isVisibleTo(&root) judges visibility only up to root, so a label inside a collapsed section is
// left out while the root window's own state does not matter.
QStringList labelTexts(const QWidget &root, bool visibleOnly = false)
{
    QStringList texts;
    for (const QLabel *label : root.findChildren<QLabel *>())
        if (!visibleOnly || label->isVisibleTo(&root))
            texts << label->text();
    return texts;
}

// The "访问" buttons of the open-source entries, in list order.
QList<VisitButton *> visitButtons(const AboutPage &page)
{
    return namedChildren<VisitButton>(&page, QStringLiteral("aboutVisitButton"));
}

std::unique_ptr<AboutPage> shownPage(QSize size = QSize(1000, 700))
{
    auto page = std::make_unique<AboutPage>();
    page->resize(size);
    page->show();
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function; the page
    // is returned even if exposure timed out.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    return page;
}

} // namespace

TEST(AboutPageTest, ShowsItsFixedTexts)
{
    auto page = shownPage();
    const QStringList texts = labelTexts(*page, true);
    // Each text must equal one visible label's text exactly; a substring match does not count.
    for (const QString &expected :
         {QStringLiteral("关于 Cindral"), QStringLiteral("Cindral"), QStringLiteral("v1.2.0"),
          QStringLiteral("又一个现代化的终端工具箱，提供强大的命令行体验。"), QStringLiteral("✨ 核心功能"),
          QStringLiteral("多标签页支持"), QStringLiteral("同时管理多个终端会话"), QStringLiteral("快速命令面板"),
          QStringLiteral("预设常用命令，提高效率"), QStringLiteral("现代化界面"),
          QStringLiteral("Fluent Design 美观界面"), QStringLiteral("高度可定制"),
          QStringLiteral("支持主题和个性化配置"), QStringLiteral("🛠️ 技术架构"), QStringLiteral("跨平台"),
          QStringLiteral("🌍"), QStringLiteral("高性能"), QStringLiteral("⚡"), QStringLiteral("📦 感谢")})
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString();
    // The page's version is fixed, whatever the program's own version is.
    for (const QString &text : texts)
        EXPECT_FALSE(text.contains(QStringLiteral(EXPECTED_PROJECT_VERSION)) && text != QStringLiteral("v1.2.0"))
            << text.toStdString();
    // The static data is checked as well as the widgets: four features with their colours and four
    // technologies.
    const QList<AboutFeature> &features = AboutPage::features();
    ASSERT_EQ(features.size(), 4);
    EXPECT_EQ(features[0].color, QColor(0x00, 0x78, 0xD4));
    EXPECT_EQ(features[1].color, QColor(0xF7, 0x63, 0x0C));
    EXPECT_EQ(features[2].color, QColor(0x74, 0x4D, 0xA9));
    EXPECT_EQ(features[3].color, QColor(0x10, 0x7C, 0x10));
    const QList<AboutTechnology> &tech = AboutPage::techStack();
    ASSERT_EQ(tech.size(), 4);
    EXPECT_EQ(tech[2].name, QStringLiteral("跨平台"));
    EXPECT_EQ(tech[3].name, QStringLiteral("高性能"));
}

TEST(AboutPageTest, TheOpenSourceListStartsCollapsedAndOpensInOrder)
{
    auto page = shownPage();
    auto *expander = namedChild<AboutExpander>(page.get(), QStringLiteral("aboutOpenSourceExpander"));
    ASSERT_TRUE(expander);
    auto *header = namedChild<QAbstractButton>(expander, QStringLiteral("aboutExpanderHeader"));
    auto *list = namedChild<QWidget>(expander, QStringLiteral("aboutOpenSourceList"));
    ASSERT_TRUE(header && list);
    // At the start the list, its intro text and every visit button are hidden.
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(labelTexts(*page, true).contains(AboutPage::openSourceIntro));
    for (VisitButton *button : visitButtons(*page))
        EXPECT_FALSE(button->isVisible());

    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(labelTexts(*page, true).contains(AboutPage::openSourceIntro));

    // The entries, one below the other, in the list's order, each with its visible "访问".
    const QList<AboutOpenSourceProject> &projects = AboutPage::openSourceProjects();
    ASSERT_EQ(projects.size(), 4);
    EXPECT_EQ(projects[1].description, QStringLiteral("终端模拟器引擎"));
    EXPECT_EQ(projects[3].description, QStringLiteral("伪终端接口"));
    const QList<VisitButton *> buttons = visitButtons(*page);
    ASSERT_EQ(buttons.size(), projects.size());
    int lastY = -1;
    for (int i = 0; i < buttons.size(); ++i) {
        EXPECT_TRUE(buttons[i]->isVisible()) << i;
        EXPECT_EQ(buttons[i]->text(), QStringLiteral("访问"));
        // Positions are mapped into the page so that rows in different parents can be compared;
        // each must lie strictly below the one before.
        const int y = buttons[i]->mapTo(page.get(), QPoint(0, 0)).y();
        EXPECT_GT(y, lastY) << i;
        lastY = y;
        // The button's parent is its row, which must hold that project's name and description;
        // this pairs each button with its entry.
        const QStringList rowTexts = labelTexts(*buttons[i]->parentWidget());
        EXPECT_TRUE(rowTexts.contains(projects[i].name)) << i;
        EXPECT_TRUE(rowTexts.contains(projects[i].description)) << i;
    }

    // A second click on the header collapses the list again.
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(buttons[0]->isVisible());
}

// The list is held against the built program: every entry is a library it links or the font it draws its
// glyphs with, and every outside library it links (beyond the compiler's own runtime) is credited.
TEST(AboutPageTest, TheOpenSourceListNamesWhatTheProgramIsBuiltWith)
{
    QProcess readelf;
    // MORVANETERM_EXECUTABLE is the built program's path; readelf -d lists its dynamic section,
    // where each NEEDED line names one shared library in brackets.
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(MORVANETERM_EXECUTABLE)});
    ASSERT_TRUE(readelf.waitForFinished(20000));
    ASSERT_EQ(readelf.exitCode(), 0) << readelf.readAllStandardError().toStdString();
    QStringList linked;
    // Captures the bracketed soname of a NEEDED line: a line ending in [libvterm.so.0] yields
    // libvterm.so.0.
    const QRegularExpression needed(QStringLiteral("\\(NEEDED\\).*\\[(.+)\\]"));
    for (const QString &line : QString::fromUtf8(readelf.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (const QRegularExpressionMatch m = needed.match(line); m.hasMatch())
            linked << m.captured(1);
    // Confirms the parse worked; with no libraries found, the checks below would pass on nothing.
    ASSERT_TRUE(linked.contains(QStringLiteral("libvterm.so.0"))) << linked.join(' ').toStdString();

    // QFontInfo reports the family actually resolved for the icon font, so a font entry is held
    // against what draws the glyphs, not against a requested name.
    const QString drawnWith = QFontInfo(IconUtils::iconFont(16)).family();
    QSet<QString> credited;
    for (const AboutOpenSourceProject &project : AboutPage::openSourceProjects()) {
        SCOPED_TRACE(project.name.toStdString());
        EXPECT_TRUE(project.address.startsWith(QLatin1String("https://")));
        // Exactly one of linkedLibrary and fontFamily must be set; both empty or both set fails.
        EXPECT_NE(project.linkedLibrary.isEmpty(), project.fontFamily.isEmpty()) << "a library or a font";
        if (!project.fontFamily.isEmpty()) {
            EXPECT_EQ(project.fontFamily, drawnWith);
            continue;
        }
        bool found = false;
        // Matching by prefix lets one entry cover a soname with its version suffix, and every
        // linked library sharing that prefix counts as credited.
        for (const QString &library : linked)
            if (library.startsWith(project.linkedLibrary)) {
                credited.insert(library);
                found = true;
            }
        EXPECT_TRUE(found) << "not linked: " << project.linkedLibrary.toStdString();
    }
    // The compiler's own runtimes (the sanitizer ones in a sanitizer build) and the OpenGL dispatch libraries that
    // Qt's GUI module brings along in some builds are no component of the program's own choosing.
    const QStringList compilerRuntime{QStringLiteral("libstdc++.so"), QStringLiteral("libgcc_s.so"),
                                      QStringLiteral("libm.so"),      QStringLiteral("ld-linux"),
                                      QStringLiteral("libasan.so"),   QStringLiteral("libubsan.so"),
                                      QStringLiteral("liblsan.so"),   QStringLiteral("libtsan.so"),
                                      QStringLiteral("libGLX.so"),    QStringLiteral("libOpenGL.so")};
    // The reverse check: every linked library that no runtime prefix matches must have been
    // credited by some entry above.
    for (const QString &library : linked) {
        const bool runtime = std::any_of(compilerRuntime.begin(), compilerRuntime.end(),
                                         [&](const QString &r) { return library.startsWith(r); });
        if (!runtime) {
            EXPECT_TRUE(credited.contains(library)) << "linked but not credited: " << library.toStdString();
        }
    }
}

TEST(AboutPageTest, VisitOpensExactlyThatEntrysAddressOncePerPress)
{
    // Registered for both web schemes, so a visit reaches the recorder whichever scheme an address
    // uses.
    UrlRecorder browser({QStringLiteral("https"), QStringLiteral("http")});
    auto page = shownPage(QSize(1000, 1400));
    auto *header = namedChild<QAbstractButton>(page.get(), QStringLiteral("aboutExpanderHeader"));
    ASSERT_TRUE(header);
    QTest::mouseClick(header, Qt::LeftButton);
    auto *scroll = namedChild<QScrollArea>(page.get(), QStringLiteral("aboutScrollArea"));
    ASSERT_TRUE(scroll);
    const QList<VisitButton *> buttons = visitButtons(*page);
    const QList<AboutOpenSourceProject> &projects = AboutPage::openSourceProjects();
    ASSERT_EQ(buttons.size(), projects.size());
    for (int i = 0; i < buttons.size(); ++i) {
        browser.opened.clear();
        // Each button is scrolled into view before it is clicked.
        scroll->ensureWidgetVisible(buttons[i]);
        QTest::mouseClick(buttons[i], Qt::LeftButton);
        // One press opens that entry's address exactly once; the second press adds a second copy,
        // so repeated presses are not merged.
        EXPECT_EQ(browser.opened, QStringList{projects[i].address}) << i;
        QTest::mouseClick(buttons[i], Qt::LeftButton);
        EXPECT_EQ(browser.opened, QStringList({projects[i].address, projects[i].address})) << i;
    }
    // The rest of a row does nothing.
    browser.opened.clear();
    // A click at (5,5) in the row, away from its button, must open nothing.
    QTest::mouseClick(buttons[0]->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST(AboutPageTest, OnlyWellFormedWebAddressesAreHandedOn)
{
    // The recorder takes every scheme tried below, so any address that _launchUrl let through
    // would show up in opened.
    UrlRecorder handler({QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("file"),
                         QStringLiteral("javascript"), QStringLiteral("ftp")});
    // Each of these must be rejected: empty, not an address, no host, a scheme other than the web
    // ones, or a space in the host.
    for (const char *address : {"", "not an address", "https://", "file:///etc/passwd", "javascript:alert(1)",
                                "ftp://example.org/x", "https://exa mple.org/"})
        AboutPage::_launchUrl(QString::fromUtf8(address));
    EXPECT_TRUE(handler.opened.isEmpty()) << handler.opened.join(' ').toStdString();
    // A well-formed https address is passed on unchanged.
    AboutPage::_launchUrl(QStringLiteral("https://www.qt.io/"));
    EXPECT_EQ(handler.opened, QStringList{QStringLiteral("https://www.qt.io/")});
}

TEST(AboutPageTest, ANarrowWindowWrapsTheCardsAndTheTallPageScrolls)
{
    auto page = shownPage(QSize(1400, 700));
    // Counts rows as the number of distinct top y positions among the widgets.
    auto rows = [](const QList<QWidget *> &items) {
        QSet<int> tops;
        for (const QWidget *item : items)
            tops.insert(item->y());
        return tops.size();
    };
    // qWait(0) runs pending events so the layouts settle before positions are read.
    QTest::qWait(0);
    const QList<QWidget *> cards = namedChildren<QWidget>(page.get(), QStringLiteral("aboutFeatureCard"));
    const QList<QWidget *> chips = namedChildren<QWidget>(page.get(), QStringLiteral("aboutTechChip"));
    ASSERT_EQ(cards.size(), AboutPage::features().size());
    ASSERT_EQ(chips.size(), AboutPage::techStack().size());
    // At 1400 px the cards fit on one row, and so do the chips.
    EXPECT_EQ(rows(cards), 1);
    EXPECT_EQ(rows(chips), 1);

    page->resize(420, 500);
    QTest::qWait(0);
    // At 420 px wide the four cards wrap to one per row.
    EXPECT_GE(rows(cards), 4);
    auto *scroll = namedChild<QScrollArea>(page.get(), QStringLiteral("aboutScrollArea"));
    ASSERT_TRUE(scroll);
    // The bar is hidden by policy, yet its range shows that the content is taller than the 500 px
    // view.
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QScrollBar *bar = scroll->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    // The wheel scrolls it although no bar is shown.
    QWheelEvent wheel(QPointF(100, 100), scroll->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
}

TEST(AboutPageTest, IsTheMainViewsAboutPane)
{
    QList<TerminalTabData *> noTabs;
    // Built with no tabs; the about page must be among the view's children under the name
    // aboutPage.
    MainTerminalView view(0, noTabs, {});
    EXPECT_NE(namedChild<AboutPage>(&view, QStringLiteral("aboutPage")), nullptr);
}

#include "about_page_tests.moc"
