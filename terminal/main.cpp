// A plain window with one terminal tab; the full home page replaces it.
#include "terminal_tab_data.h"
#include "utils/console_print.h"
#include "widgets/terminal_view.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Cindral - 现代终端"));
    window.resize(1080, 700);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(8, 8, 8, 8);

    TerminalTabData tab(0);
    auto *view = new TerminalView(tab.terminal, tab.controller, tab.focusNode, &window);
    layout->addWidget(view);
    QObject::connect(view, &TerminalView::secondaryTapped, view, &TerminalView::copySelectionOrPaste);
    QObject::connect(&tab, &TerminalTabData::initializeFailed, &tab, [&tab](const QString &error) {
        printConsoleLine(QStringLiteral("终端初始化失败: ") + error);
        tab.terminal->write(QStringLiteral("Shell初始化失败: ") + error);
    });
    window.show();
    tab.initialize();
    tab.focusNode->requestFocus();
    const int rc = app.exec();
    tab.dispose();
    return rc;
}
