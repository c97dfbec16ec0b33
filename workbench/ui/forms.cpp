#include "ui/forms.h"

#include <QComboBox>
#include <QCompleter>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QWidget>

#include <cmath>

namespace {

// Design base: the average character of the font the layout was drawn with.
constexpr double kBaseCharWidth = 11.0;
constexpr double kBaseCharHeight = 24.0;

int Scaled(int value, double factor)
{
    return int(std::lround(value * factor));
}

void ScaleChildren(QWidget *parent, const QSizeF &f, const QPoint &origin)
{
    for (QObject *object : parent->children()) {
        auto *w = qobject_cast<QWidget *>(object);
        if (!w || w->isWindow())
            continue;
        const QRect r = w->geometry();
        w->setGeometry(Scaled(r.x() + origin.x(), f.width()) - Scaled(origin.x(), f.width()),
                       Scaled(r.y() + origin.y(), f.height()) - Scaled(origin.y(), f.height()),
                       Scaled(r.width(), f.width()), Scaled(r.height(), f.height()));
        // A group box's controls are drawn in its own coordinates; other widgets' children are their own parts.
        if (qobject_cast<QGroupBox *>(w))
            ScaleChildren(w, f, QPoint());
    }
}

} // namespace

QFont WorkbenchFont(double pointSize)
{
    QFont f;
    f.setFamilies({QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
                   QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                   QStringLiteral("sans-serif")});
    f.setPointSizeF(pointSize);
    return f;
}

void SetTextColour(QWidget *w, const QColor &colour, bool bold)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
    if (bold) {
        QFont f = w->font();
        f.setBold(true);
        w->setFont(f);
    }
}

void UseInlineCompletion(QComboBox *box)
{
    box->completer()->setCompletionMode(QCompleter::InlineCompletion);
    box->completer()->setCaseSensitivity(Qt::CaseInsensitive);
}

QSizeF DesignScale(const QFont &font)
{
    // Average character as the designer measures it: the width of the 52 Latin letters / 52, and the font height.
    const QFontMetricsF fm(font);
    const double w =
        fm.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")) / 52.0;
    return QSizeF(std::round(w) / kBaseCharWidth, std::ceil(fm.height()) / kBaseCharHeight);
}

QSize ScaledSize(const QSize &designSize, const QSizeF &factor)
{
    return QSize(Scaled(designSize.width(), factor.width()), Scaled(designSize.height(), factor.height()));
}

void ScaleForm(QWidget *form, const QSizeF &factor, const QPoint &origin)
{
    ScaleChildren(form, factor, origin);
}
