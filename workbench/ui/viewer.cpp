/*
 * Shows one text in a self-deleting window built from its form and scaled by the given factor.
 * SetText resets the fill state and either sets a short text at once or hands a long one to
 * FillPiece. FillPiece reschedules itself with a zero timer until pending_ is used up, then
 * restores undo and emits filled().
 */
#include "ui/viewer.h"

#include "ui/forms.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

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
    // The frame's extra over the client area is clamped at zero, so before the window is framed
    // the minimum is just client_; with a 16x39 frame, 1263x785 gives 1279x824.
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
    // With that frame a requested width of 1000 is raised to 1279, and the window is resized to
    // 1263 client pixels.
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

void Viewer::SetText(const QString &text)
{
    pending_.clear();
    filledUpTo_ = 0;
    if (text.size() <= kPieceChars) {
        txt_output->setPlainText(text);
        emit filled();
        return;
    }
    // The editor's undo history would keep a record of every piece: it starts after the fill.
    txt_output->clear();
    txt_output->document()->setUndoRedoEnabled(false);
    pending_ = text;
    FillPiece();
}

void Viewer::FillPiece()
{
    if (!Filling())
        return; // a later SetText took over
    // A 600,000-character text goes in as pieces of 262,144, 262,144 and 75,712 characters.
    qsizetype n = std::min(kPieceChars, pending_.size() - filledUpTo_);
    // A piece never ends between the two halves of a surrogate pair.
    if (filledUpTo_ + n < pending_.size() && pending_.at(filledUpTo_ + n - 1).isHighSurrogate())
        --n;
    QTextCursor end(txt_output->document());
    end.movePosition(QTextCursor::End);
    end.insertText(pending_.mid(filledUpTo_, n));
    filledUpTo_ += n;
    if (Filling()) {
        QTimer::singleShot(0, this, &Viewer::FillPiece);
        return;
    }
    // Releasing the copy and zeroing the position leaves Filling() false for any FillPiece still
    // queued.
    pending_ = QString();
    filledUpTo_ = 0;
    txt_output->document()->setUndoRedoEnabled(true);
    txt_output->moveCursor(QTextCursor::Start);
    emit filled();
}
