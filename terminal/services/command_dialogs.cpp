#include "services/command_dialogs.h"

#include "services/result_text_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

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

// The command windows already shown over the same owner.
QList<QWidget *> commandWindowsOver(const QWidget *window, const QObject *owner)
{
    QList<QWidget *> found;
    for (QWidget *other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && other->property(stackedProperty).value<QObject *>() == owner)
            found << other;
    return found;
}

// Places a window over its owner, on the owner's screen. A running indicator goes where it overlaps no other
// command window: centred, else at the free place nearest the centre. Other windows (and an indicator that finds no
// free place) cascade from the centre down and to the right, one step past every place where another window's corner is
// nearer than a step, so that each window's title and left edge stay in sight.
void placeStacked(QWidget *window, QWidget *owner, bool clearOfOthers)
{
    window->setProperty(stackedProperty, QVariant::fromValue(static_cast<QObject *>(owner)));
    const QList<QWidget *> others = commandWindowsOver(window, owner);
    QList<QRect> taken;
    for (const QWidget *other : others)
        taken << other->frameGeometry();
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    const QSize size = window->size();
    // Before it is shown a window has no frame yet: it will have the frame the others have.
    const QSize framed =
        others.isEmpty() ? size : size + others.first()->frameGeometry().size() - others.first()->size();
    QRect area = owner ? owner->window()->frameGeometry() : QRect();
    const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (area.isEmpty())
        area = available;
    const QPoint centred = area.center() - QPoint(size.width() / 2, size.height() / 2);
    auto keptOnScreen = [&](QPoint topLeft) {
        if (!available.isEmpty()) {
            topLeft.setX(
                qBound(available.left(), topLeft.x(), qMax(available.left(), available.right() + 1 - size.width())));
            topLeft.setY(
                qBound(available.top(), topLeft.y(), qMax(available.top(), available.bottom() + 1 - size.height())));
        }
        return topLeft;
    };

    if (clearOfOthers) {
        // The free places nearest the centre lie against the windows already there: above, below or beside one.
        constexpr int gap = 8;
        QList<QPoint> candidates{centred};
        for (const QRect &other : taken) {
            candidates << QPoint(centred.x(), other.bottom() + 1 + gap)
                       << QPoint(centred.x(), other.top() - gap - framed.height())
                       << QPoint(other.right() + 1 + gap, centred.y())
                       << QPoint(other.left() - gap - framed.width(), centred.y())
                       << QPoint(other.left(), other.bottom() + 1 + gap)
                       << QPoint(other.left(), other.top() - gap - framed.height());
        }
        auto isFree = [&](const QPoint &topLeft) {
            const QRect place(topLeft, framed);
            if (!available.isEmpty() && !available.contains(place))
                return false;
            const QRect spaced = place.adjusted(-gap / 2, -gap / 2, gap / 2, gap / 2);
            return std::none_of(taken.begin(), taken.end(),
                                [&](const QRect &other) { return other.intersects(spaced); });
        };
        std::optional<QPoint> best;
        for (const QPoint &candidate : candidates)
            if (isFree(candidate)
                && (!best || (candidate - centred).manhattanLength() < (*best - centred).manhattanLength()))
                best = candidate;
        if (best) {
            window->move(*best);
            return;
        }
    }

    auto crowded = [&](const QPoint &topLeft) {
        return std::any_of(taken.begin(), taken.end(), [&](const QRect &other) {
            const QPoint distance = other.topLeft() - topLeft;
            return qAbs(distance.x()) < CommandWindows::stackOffset && qAbs(distance.y()) < CommandWindows::stackOffset;
        });
    };
    int step = 0;
    while (step < 10 && crowded(keptOnScreen(centred + QPoint(1, 1) * (CommandWindows::stackOffset * step))))
        ++step;
    window->move(keptOnScreen(centred + QPoint(1, 1) * (CommandWindows::stackOffset * step)));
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

    // Outside text is shown as plain text only, selectable by mouse, with no caret.
    if (kind == Kind::output) {
        auto *shown = new ResultTextView(this);
        shown->setObjectName(QStringLiteral("messageText"));
        shown->setText(text);
        layout->addWidget(shown, 1);
    } else {
        auto *shown = new QPlainTextEdit(this);
        shown->setObjectName(QStringLiteral("messageText"));
        shown->setReadOnly(true);
        shown->setPlainText(text);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        shown->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        shown->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        layout->addWidget(shown, 1);
    }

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
    m_stop = buttons->addButton(QStringLiteral("停止"), QDialogButtonBox::DestructiveRole);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    m_stop->setAutoDefault(false);
    connect(m_stop, &QPushButton::clicked, this, &RunningCommandDialog::requestStop);
    layout->addWidget(buttons);
    // Once the user activates the window, the keys go to its button (Escape asks, as the close button does).
    m_stop->setFocus();
    setMinimumWidth(420);
}

void RunningCommandDialog::requestStop()
{
    if (!m_stop->isEnabled())
        return;
    m_stop->setEnabled(false);
    emit stopRequested();
}

void RunningCommandDialog::askToStop()
{
    // Once stopping, the window only waits for the run's end.
    if (!m_stop->isEnabled())
        return;
    if (m_question && m_question->isVisible()) {
        m_question->activateWindow();
        return;
    }
    m_question = new QMessageBox(QMessageBox::Question, windowTitle(), QStringLiteral("命令仍在运行。要停止它吗？"),
                                 QMessageBox::NoButton, this);
    m_question->setObjectName(QStringLiteral("stopQuestion"));
    m_question->setAttribute(Qt::WA_DeleteOnClose);
    m_question->setWindowModality(Qt::WindowModal);
    QPushButton *stop = m_question->addButton(QStringLiteral("停止"), QMessageBox::AcceptRole);
    QPushButton *keep = m_question->addButton(QStringLiteral("继续运行"), QMessageBox::RejectRole);
    m_question->setDefaultButton(stop);
    m_question->setEscapeButton(keep);
    connect(m_question, &QMessageBox::buttonClicked, this, [this, stop](QAbstractButton *button) {
        if (button == stop)
            requestStop();
    });
    m_question->open();
}

void RunningCommandDialog::reject()
{
    // Escape does not hide a run that goes on: it asks whether to stop it.
    askToStop();
}

void RunningCommandDialog::closeEvent(QCloseEvent *event)
{
    // Nor does the window's close button; the indicator goes when the run has ended.
    event->ignore();
    askToStop();
}

namespace {

CommandMessageDialog *openDialog(QWidget *context, const QString &title, const QString &text,
                                 CommandMessageDialog::Kind kind, const QString &command = QString())
{
    QWidget *owner = context ? context->window() : nullptr;
    auto *dialog = new CommandMessageDialog(title, text, kind, owner, command);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    placeStacked(dialog, owner, false);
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
    placeStacked(dialog, owner, true);
    dialog->show();
    return dialog;
}
