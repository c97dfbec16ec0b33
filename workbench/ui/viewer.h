// The text viewer: a top-level window showing one text, independent of the window that opened it.
#pragma once

#include "ui_viewer.h"

#include <QSizeF>
#include <QWidget>

class Viewer : public QWidget, public Ui::Viewer {
    Q_OBJECT
public:
    // scale: the factor applied to every design size (the main window's font ratio). The viewer has no owner
    // and deletes itself when closed.
    explicit Viewer(const QSizeF &scale = QSizeF(1, 1), const QFont *font = nullptr);

    // The smallest outer size that holds the controls; a smaller width or height is raised to it.
    QSize MinimumOuterSize() const;
    // Sets the outer width and height in pixels, never below what the controls need.
    void SetOuterSize(int width, int height);

    // Puts the text into txt_output. A long text goes in piece by piece from the event loop, so that the
    // window keeps answering while it fills; Filling() tells whether pieces are still to come, and filled() is
    // emitted after the last one (at once for a short text). The caret stays at the start.
    void SetText(const QString &text);
    bool Filling() const { return filledUpTo_ < pending_.size(); }
    // The characters put in at one time.
    static constexpr qsizetype kPieceChars = 256 * 1024;

    // button1 ("保存") has no action; txt_output holds the text.

signals:
    void filled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool CloseOnEscape(QKeyEvent *e);
    void FillPiece();
    QSize client_;
    QString pending_; // the text being filled in, up to filledUpTo_ so far
    qsizetype filledUpTo_ = 0;
};
