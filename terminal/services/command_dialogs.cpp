#include "services/command_dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const char *const stackedProperty = "commandWindowOwner";

QLabel *headingLabel(const QString &text, QWidget *parent)
{
    auto *heading = new QLabel(text, parent);
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(20);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    return heading;
}

// The command as written, in the fixed-width font, selectable.
QLabel *commandLabel(const QString &command, QWidget *parent)
{
    auto *label = new QLabel(command, parent);
    label->setObjectName(QStringLiteral("commandLine"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return label;
}

// Places a window centred over its owner, moved on step by step past every place where another command
// window over the same owner already is, and kept on the owner's screen.
void placeStacked(QWidget *window, QWidget *owner)
{
    window->setProperty(stackedProperty, QVariant::fromValue(static_cast<QObject *>(owner)));
    QList<QPoint> taken;
    for (QWidget *other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible()
            && other->property(stackedProperty).value<QObject *>() == static_cast<QObject *>(owner))
            taken << other->pos();
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    const QSize size = window->size();
    QRect area = owner ? owner->window()->frameGeometry() : QRect();
    const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (area.isEmpty() && screen)
        area = screen->availableGeometry();
    const QPoint centred = area.center() - QPoint(size.width() / 2, size.height() / 2);
    auto place = [&](int step) {
        QPoint topLeft = centred + QPoint(1, 1) * (CommandWindows::stackOffset * step);
        if (screen) {
            const QRect available = screen->availableGeometry();
            topLeft.setX(
                qBound(available.left(), topLeft.x(), qMax(available.left(), available.right() + 1 - size.width())));
            topLeft.setY(
                qBound(available.top(), topLeft.y(), qMax(available.top(), available.bottom() + 1 - size.height())));
        }
        return topLeft;
    };
    int step = 0;
    while (step < 10 && taken.contains(place(step)))
        ++step;
    window->move(place(step));
}

} // namespace

CommandMessageDialog::CommandMessageDialog(const QString &title, const QString &text, Kind kind, QWidget *parent,
                                           const QString &command)
    : QDialog(parent)
{
    setWindowTitle(title);
    // Modal to its window: the program's other windows (another program's dialogs) stay usable.
    setWindowModality(Qt::WindowModal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(headingLabel(title, this));
    if (!command.isEmpty()) {
        layout->addWidget(commandLabel(command, this));
    }

    // Outside text is shown as plain text only.
    auto *shown = new QPlainTextEdit(this);
    shown->setObjectName(QStringLiteral("messageText"));
    shown->setReadOnly(true);
    shown->setPlainText(text);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (kind == Kind::output) {
        shown->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        shown->setLineWrapMode(QPlainTextEdit::NoWrap);
    } else {
        shown->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        shown->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    layout->addWidget(shown, 1);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons);

    resize(kind == Kind::output ? QSize(720, 480) : QSize(520, 300));
}

RunningCommandDialog::RunningCommandDialog(const QString &heading, const QString &command, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("runningCommandDialog"));
    setWindowTitle(heading);
    setModal(false);
    // Typing goes on where it was (in the terminal) while the indicator is shown.
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(headingLabel(heading, this));
    layout->addWidget(commandLabel(command, this));
    auto *busy = new QProgressBar(this);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumHeight(6);
    layout->addWidget(busy);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *stop = buttons->addButton(QStringLiteral("停止"), QDialogButtonBox::DestructiveRole);
    stop->setObjectName(QStringLiteral("stopButton"));
    stop->setAutoDefault(false);
    connect(stop, &QPushButton::clicked, this, [this, stop] {
        stop->setEnabled(false);
        emit stopRequested();
    });
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

void RunningCommandDialog::reject()
{
    // Escape does not hide a run that goes on.
}

void RunningCommandDialog::closeEvent(QCloseEvent *event)
{
    // Neither does the window's close button: the indicator goes when the run has ended.
    event->ignore();
}

namespace {

CommandMessageDialog *openDialog(QWidget *context, const QString &title, const QString &text,
                                 CommandMessageDialog::Kind kind, const QString &command = QString())
{
    QWidget *owner = context ? context->window() : nullptr;
    auto *dialog = new CommandMessageDialog(title, text, kind, owner, command);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    placeStacked(dialog, owner);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

} // namespace

CommandMessageDialog *showErrorDialog(QWidget *context, const QString &message, const QString &title)
{
    return openDialog(context, title, message, CommandMessageDialog::Kind::error);
}

CommandMessageDialog *showCommandExecutionResultDialog(QWidget *context, const QString &output, const QString &title,
                                                       const QString &command)
{
    return openDialog(context, title, output, CommandMessageDialog::Kind::output, command);
}

RunningCommandDialog *showRunningCommandDialog(QWidget *context, const QString &heading, const QString &command)
{
    // It belongs to the page's window, so that the window manager keeps it above that window.
    QWidget *owner = context ? context->window() : nullptr;
    auto *dialog = new RunningCommandDialog(heading, command, owner);
    placeStacked(dialog, owner);
    dialog->show();
    return dialog;
}
