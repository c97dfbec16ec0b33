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

    // button1 ("保存") has no action; txt_output holds the text.

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool CloseOnEscape(QKeyEvent *e);
    QSize client_;
};
