// The workbench's font, the settings its Designer forms cannot hold, and the font-ratio scaling of the forms. The forms
// are drawn in design units for an average character of 11 x 24 pixels; at run time every place and size is multiplied
// by the ratio of the current font's average character to that base.
#pragma once

#include <QFont>
#include <QPoint>
#include <QSize>
#include <QSizeF>

class QColor;
class QComboBox;
class QWidget;

QFont WorkbenchFont(double pointSize);

// Sets a label's text colour (and bold face).
void SetTextColour(QWidget *w, const QColor &colour, bool bold = false);

// An editable box completes typed text inline with the rest of a matching entry of its list, any case.
void UseInlineCompletion(QComboBox *box);

// The factor for a font: its average character against the design base.
QSizeF DesignScale(const QFont &font);

QSize ScaledSize(const QSize &designSize, const QSizeF &factor);

// Scales the design geometry of the form's controls (the widgets inside its group boxes included), once, after
// setupUi. origin: the form's own design place in the window when its controls were drawn in the window's
// coordinates, so that each control lands on the pixel it would have there.
void ScaleForm(QWidget *form, const QSizeF &factor, const QPoint &origin = QPoint());
