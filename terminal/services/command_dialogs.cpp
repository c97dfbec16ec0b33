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

// Places a window centred over its owner, moved on by one step for every command window already shown
// over the same owner, and kept on the owner's screen.
void placeStacked(QWidget *window, QWidget *owner)
{
    window->setProperty(stackedProperty, QVariant::fromValue(static_cast<QObject *>(owner)));
    int shown = 0;
    for (QWidget *other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() &&
            other->property(stackedProperty).value<QObject *>() == static_cast<QObject *>(owner))
            ++shown;
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    const QSize size = window->size();
    QRect area = owner ? owner->window()->frameGeometry() : QRect();
    const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (area.isEmpty() && screen)
        area = screen->availableGeometry();
    QPoint topLeft = area.center() - QPoint(size.width() / 2, size.height() / 2);
    topLeft += QPoint(1, 1) * (CommandWindows::stackOffset * (shown % 10));
    if (screen) {
        const QRect available = screen->availableGeometry();
        topLeft.setX(qBound(available.left(), topLeft.x(), qMax(available.left(), available.right() + 1 - size.width())));
        topLeft.setY(qBound(available.top(), topLeft.y(), qMax(available.top(), available.bottom() + 1 - size.height())));
    }
    window->move(topLeft);
}

} // namespace

CommandMessageDialog::CommandMessageDialog(const QString &title, const QString &text, Kind kind, QWidget *parent,
                                           const QString &command)
    : QDialog(parent)
{
    setWindowTitle(title);
    // Modal to its window only: other command windows (a running indicator's "停止") stay usable.
    setWindowModality(Qt::WindowModal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(headingLabel(title, this));
    if (!command.isEmpty()) {
        m_command = commandLabel(command, this);
        layout->addWidget(m_command);
    }

    // Outside text is shown as plain text only.
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setPlainText(text);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (kind == Kind::output) {
        m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    } else {
        m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    layout->addWidget(m_text, 1);

    auto *buttons = new QDialogButtonBox(this);
    m_close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::AcceptRole);
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons);

    resize(kind == Kind::output ? QSize(720, 480) : QSize(520, 300));
}

QString CommandMessageDialog::text() const
{
    return m_text->toPlainText();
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
    m_command = commandLabel(command, this);
    layout->addWidget(m_command);
    auto *busy = new QProgressBar(this);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumHeight(6);
    layout->addWidget(busy);

    auto *buttons = new QDialogButtonBox(this);
    m_stop = buttons->addButton(QStringLiteral("停止"), QDialogButtonBox::DestructiveRole);
    m_stop->setAutoDefault(false);
    connect(m_stop, &QPushButton::clicked, this, [this] {
        m_stop->setEnabled(false);
        emit stopRequested();
    });
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

QString RunningCommandDialog::command() const
{
    return m_command->text();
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
    // A window of its own, not one that belongs to the page's window: the result dialogs are modal to that
    // window and would block its other windows, and "停止" must stay usable while they are open.
    QWidget *owner = context ? context->window() : nullptr;
    auto *dialog = new RunningCommandDialog(heading, command, nullptr);
    placeStacked(dialog, owner);
    dialog->show();
    return dialog;
}
