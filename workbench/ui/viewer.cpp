#include "ui/viewer.h"

#include "ui/forms.h"

#include <QKeyEvent>

Viewer::Viewer(const QSizeF &scale, const QFont *font)
    : QWidget(nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (font)
        setFont(*font);
    setupUi(this);
    ScaleForm(this, scale);
    txt_output->installEventFilter(this);
    setTabOrder(button1, txt_output);
    client_ = ScaledSize(size(), scale);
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
