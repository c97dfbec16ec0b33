/*
 * Builds the viewer's button and plain-text box by hand, at design positions multiplied by the
 * scale. A bare Esc in the window or in the text box closes it, and the window deletes itself on
 * close.
 */
#include "viewer.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTextEdit>

#include <cmath>

namespace {

// Each of x, y, w and h is rounded on its own; at scale 1.25 the button's 12, 739, 1239, 34 become
// 15, 924, 1549, 43.
QRect Scaled(const QSizeF &scale, int x, int y, int w, int h)
{
    return QRect(qRound(x * scale.width()), qRound(y * scale.height()), qRound(w * scale.width()),
                 qRound(h * scale.height()));
}

} // namespace

Viewer::Viewer(const QSizeF &scale, const QFont *font) : QWidget(nullptr)
{
    setObjectName(QStringLiteral("Viewer"));
    setWindowTitle(QStringLiteral("Viewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    if (font)
        setFont(*font);

    button1 = new QPushButton(QStringLiteral("保存"), this);
    button1->setObjectName(QStringLiteral("button1"));
    button1->setGeometry(Scaled(scale, 12, 739, 1239, 34));

    txt_output = new QTextEdit(this);
    txt_output->setObjectName(QStringLiteral("txt_output"));
    txt_output->setAcceptRichText(false); // outside text is shown as plain text, never as markup
    txt_output->setLineWrapMode(QTextEdit::WidgetWidth);
    txt_output->setGeometry(Scaled(scale, 12, 7, 1239, 726));
    // The filter lets eventFilter see the box's key presses before the box keeps Esc for itself.
    txt_output->installEventFilter(this);

    setTabOrder(button1, txt_output);
    // At 1.25 this is 1579x981, which still holds the button's lower edge at 924 + 43 = 967.
    client_ = QSize(qRound(1263 * scale.width()), qRound(785 * scale.height()));
    resize(client_);
}

QSize Viewer::MinimumOuterSize() const
{
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    const int extraW = frame.width() - inner.width();
    const int extraH = frame.height() - inner.height();
    return client_ + QSize(std::max(0, extraW), std::max(0, extraH));
}

void Viewer::SetOuterSize(int width, int height)
{
    const QSize extra = MinimumOuterSize() - client_;
    const QSize min = MinimumOuterSize();
    resize(std::max(width, min.width()) - extra.width(), std::max(height, min.height()) - extra.height());
}

bool Viewer::CloseOnEscape(QKeyEvent *e)
{
    // Only a bare Esc closes the window; the keypad flag is ignored, while Shift or Ctrl with Esc
    // goes on to the widget.
    if (e->key() != Qt::Key_Escape || (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    close();
    return true;
}

bool Viewer::eventFilter(QObject *watched, QEvent *event)
{
    // The text box would keep Esc for itself; the window closes on it instead.
    if (watched == txt_output && event->type() == QEvent::KeyPress && CloseOnEscape(static_cast<QKeyEvent *>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void Viewer::keyPressEvent(QKeyEvent *e)
{
    if (!CloseOnEscape(e))
        QWidget::keyPressEvent(e);
}
