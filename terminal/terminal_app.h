// The application shell of the terminal program: the error hook that reports every error the toolkit
// catches, the root component that holds the current page, and the error view shown in place of a page
// that could not be built.
#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>

#include <functional>

class WindowManager;

inline const QString appTitle = QStringLiteral("Cindral - 现代终端");

// The stack of the calling thread, one frame a line.
QString currentStackTrace();
// The two console lines of a caught error: the tag and the error, then "Stack trace: " and the stack.
void reportCaughtError(const QString &error, const QString &stack = currentStackTrace());
// The two console lines of a failed start: "初始化错误: <error>" and "Stack trace: <stack>".
void reportInitError(const QString &error, const QString &stack = currentStackTrace());

// The application object with the error hook: an exception that leaves an event handler is reported and the
// event loop goes on.
class TerminalApplication : public QApplication {
    Q_OBJECT
public:
    static inline const QString errorTag = QStringLiteral("Qt 界面错误报告: ");

    TerminalApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Shown in place of a page whose construction failed: a red error glyph over two lines of text.
class ErrorView : public QWidget {
    Q_OBJECT
public:
    explicit ErrorView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The root component: the window's content, showing one page at a time.
class TerminalApp : public QWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget *(QWidget *parent)>;

    // The window is handed to the manager, which applies its options.
    explicit TerminalApp(WindowManager *windowManager = nullptr, QWidget *parent = nullptr);

    // Builds the page and shows it in place of the present one: the error view when building fails, an
    // empty area when there is no factory.
    void showPage(const PageFactory &factory);
    QWidget *page() const { return m_page; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WindowManager *m_windowManager;
    QWidget *m_page = nullptr;
};
