#include "services/command_dialogs.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CommandMessageDialog::CommandMessageDialog(const QString &title, const QString &text, Kind kind, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);

    auto *heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(20);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    layout->addWidget(heading);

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

namespace {

CommandMessageDialog *openDialog(QWidget *context, const QString &title, const QString &text,
                                 CommandMessageDialog::Kind kind)
{
    QWidget *owner = context ? context->window() : nullptr;
    auto *dialog = new CommandMessageDialog(title, text, kind, owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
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

CommandMessageDialog *showCommandExecutionResultDialog(QWidget *context, const QString &output, const QString &title)
{
    return openDialog(context, title, output, CommandMessageDialog::Kind::output);
}
