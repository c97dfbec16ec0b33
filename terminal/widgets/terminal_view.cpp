#include "terminal_view.h"

#include "engine/terminal_palette.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace {

VTermModifier modifiersOf(Qt::KeyboardModifiers m)
{
    int mod = VTERM_MOD_NONE;
    if (m & Qt::ShiftModifier)
        mod |= VTERM_MOD_SHIFT;
    if (m & Qt::AltModifier)
        mod |= VTERM_MOD_ALT;
    if (m & Qt::ControlModifier)
        mod |= VTERM_MOD_CTRL;
    return VTermModifier(mod);
}

VTermKey vtermKeyOf(int key)
{
    switch (key) {
    case Qt::Key_Return: case Qt::Key_Enter: return VTERM_KEY_ENTER;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VTERM_KEY_TAB;
    case Qt::Key_Backspace: return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape: return VTERM_KEY_ESCAPE;
    case Qt::Key_Up: return VTERM_KEY_UP;
    case Qt::Key_Down: return VTERM_KEY_DOWN;
    case Qt::Key_Left: return VTERM_KEY_LEFT;
    case Qt::Key_Right: return VTERM_KEY_RIGHT;
    case Qt::Key_Insert: return VTERM_KEY_INS;
    case Qt::Key_Delete: return VTERM_KEY_DEL;
    case Qt::Key_Home: return VTERM_KEY_HOME;
    case Qt::Key_End: return VTERM_KEY_END;
    case Qt::Key_PageUp: return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown: return VTERM_KEY_PAGEDOWN;
    default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return VTermKey(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
    return VTERM_KEY_NONE;
}

// The classic control byte for Ctrl with a key, or -1.
int controlByteOf(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key - Qt::Key_A + 1;
    switch (key) {
    case Qt::Key_At: case Qt::Key_Space: case Qt::Key_2: return 0x00;
    case Qt::Key_BracketLeft: case Qt::Key_3: return 0x1B;
    case Qt::Key_Backslash: case Qt::Key_4: return 0x1C;
    case Qt::Key_BracketRight: case Qt::Key_5: return 0x1D;
    case Qt::Key_AsciiCircum: case Qt::Key_6: return 0x1E;
    case Qt::Key_Underscore: case Qt::Key_Minus: case Qt::Key_Slash: case Qt::Key_7: return 0x1F;
    case Qt::Key_Question: case Qt::Key_8: return 0x7F;
    default: return -1;
    }
}

QColor withOpacity(QRgb rgb, double opacity)
{
    QColor c = QColor::fromRgb(rgb);
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace

TerminalView::TerminalView(TerminalSurface *surface, TerminalController *controller, FocusHandle *focusHandle,
                           QWidget *parent)
    : QAbstractScrollArea(parent), m_surface(surface), m_controller(controller)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A scrollbar of the terminal's own colours, whatever the application style.
    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: #1E1E1E; width: 10px; margin: 0; border: none; }"
        "QScrollBar::handle:vertical { background: #5A5A5A; min-height: 24px; border-radius: 4px; margin: 1px; }"
        "QScrollBar::handle:vertical:hover { background: #7A7A7A; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; background: none; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));

    m_fonts[0] = TerminalPalette::font();
    m_fonts[1] = m_fonts[0];
    m_fonts[1].setBold(true);
    m_fonts[2] = m_fonts[0];
    m_fonts[2].setItalic(true);
    m_fonts[3] = m_fonts[1];
    m_fonts[3].setItalic(true);
    for (int i = 0; i < 4; ++i)
        m_rawFonts[i] = QRawFont::fromFont(m_fonts[i]);
    const QFontMetricsF fm(m_fonts[0]);
    m_cellWidth = fm.horizontalAdvance(QLatin1Char('M'));
    m_cellHeight = std::round(TerminalPalette::fontPixelSize * TerminalPalette::lineHeight);
    m_ascent = fm.ascent() + (m_cellHeight - fm.height()) / 2;

    m_autoScroll = new QTimer(this);
    m_autoScroll->setInterval(50);
    connect(m_autoScroll, &QTimer::timeout, this, &TerminalView::autoScrollSelection);

    if (focusHandle)
        focusHandle->attach(this);
    if (m_surface)
        connect(m_surface, &TerminalSurface::contentsChanged, this, &TerminalView::contentsChanged);
    if (m_controller)
        connect(m_controller, &TerminalController::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    updateScrollBar();
}

int TerminalView::topLine() const
{
    return verticalScrollBar()->value();
}

bool TerminalView::isAtBottom() const
{
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void TerminalView::scrollToBottom()
{
    m_followBottom = true;
    updateScrollBar();
    viewport()->update();
}

void TerminalView::contentsChanged()
{
    updateScrollBar();
    viewport()->update();
}

void TerminalView::updateScrollBar()
{
    if (!m_surface)
        return;
    const int sb = m_surface->scrollbackCount();
    QScrollBar *bar = verticalScrollBar();
    m_adjustingScroll = true;
    bar->setRange(0, sb);
    bar->setPageStep(std::max(1, m_surface->screenRows()));
    bar->setSingleStep(1);
    if (m_followBottom) {
        bar->setValue(sb);
    } else {
        // Keep the same text at the top while new lines arrive and old ones are dropped.
        bar->setValue(int(std::clamp<qint64>(m_topAbsolute - m_surface->firstLineNumber(), 0, sb)));
    }
    m_adjustingScroll = false;
    if (!m_followBottom)
        m_topAbsolute = m_surface->firstLineNumber() + bar->value();
}

void TerminalView::scrollContentsBy(int, int)
{
    if (!m_adjustingScroll && m_surface) {
        QScrollBar *bar = verticalScrollBar();
        m_followBottom = bar->value() >= bar->maximum();
        m_topAbsolute = m_surface->firstLineNumber() + bar->value();
    }
    viewport()->update();
}

void TerminalView::reportSize()
{
    if (!m_surface)
        return;
    const QSize size = viewport()->size();
    const int columns = std::max(0, int(size.width() / m_cellWidth));
    const int rows = std::max(0, int(size.height() / m_cellHeight));
    m_surface->resize(columns, rows);
}

void TerminalView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    reportSize();
    updateScrollBar();
}

void TerminalView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const QRect area = viewport()->rect();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(area, withOpacity(TerminalPalette::background.rgb(), TerminalPalette::backgroundOpacity));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!m_surface)
        return;

    const int top = topLine();
    const int visibleRows = int(std::ceil(area.height() / m_cellHeight));
    const int sb = m_surface->scrollbackCount();
    const qint64 first = m_surface->firstLineNumber();
    TerminalLine line;
    for (int r = 0; r < visibleRows; ++r) {
        const int index = top + r;
        if (index >= m_surface->lineCount())
            break;
        m_surface->line(index, line);
        const qreal y = r * m_cellHeight;
        const int cols = int(line.cells.size());

        // Backgrounds, then selection, then text.
        for (int c = 0; c < cols;) {
            const TerminalCell &cell = line.cells[size_t(c)];
            int end = c + 1;
            while (end < cols && line.cells[size_t(end)].bg == cell.bg
                   && (line.cells[size_t(end)].flags & TerminalCell::DefaultBackground)
                          == (cell.flags & TerminalCell::DefaultBackground))
                ++end;
            if (!(cell.flags & TerminalCell::DefaultBackground))
                p.fillRect(QRectF(c * m_cellWidth, y, (end - c) * m_cellWidth, m_cellHeight), QColor::fromRgb(cell.bg));
            c = end;
        }
        if (m_controller && m_controller->hasSelection()) {
            const TerminalPoint s = m_controller->selectionStart();
            const TerminalPoint e = m_controller->selectionEnd();
            const qint64 abs = first + index;
            if (abs >= s.line && abs <= e.line) {
                const int from = abs == s.line ? s.column : 0;
                const int to = abs == e.line ? e.column : cols;
                if (to > from)
                    p.fillRect(QRectF(from * m_cellWidth, y, (to - from) * m_cellWidth, m_cellHeight),
                               TerminalPalette::selection);
            }
        }

        const qreal baseline = y + m_ascent;
        const quint8 styleMask = TerminalCell::Bold | TerminalCell::Italic | TerminalCell::Underline | TerminalCell::Strike;
        for (int c = 0; c < cols;) {
            const TerminalCell &cell = line.cells[size_t(c)];
            if (cell.ch == 0 || cell.ch == U' ' || (cell.flags & TerminalCell::Continuation)) {
                ++c;
                continue;
            }
            const int style = ((cell.flags & TerminalCell::Bold) ? 1 : 0) + ((cell.flags & TerminalCell::Italic) ? 2 : 0);
            auto combiningAt = [&line](int col) {
                for (const auto &entry : line.combining)
                    if (entry.first == col)
                        return &entry.second;
                return static_cast<const std::u32string *>(nullptr);
            };
            const std::u32string *marks = combiningAt(c);
            const quint32 glyph = (cell.flags & TerminalCell::Wide) || marks ? 0 : glyphFor(style, cell.ch);
            int end = c + 1;
            const qreal x = c * m_cellWidth;
            if (glyph) {
                // A run of narrow characters of one style, placed on the grid glyph by glyph without shaping.
                m_runGlyphs.clear();
                m_runPositions.clear();
                m_runGlyphs.push_back(glyph);
                m_runPositions.push_back(QPointF(x, 0));
                while (end < cols) {
                    const TerminalCell &n = line.cells[size_t(end)];
                    if (n.ch == U' ' || n.ch == 0) {
                        if ((n.flags & (TerminalCell::Underline | TerminalCell::Strike))
                            && (n.flags & styleMask) == (cell.flags & styleMask) && n.fg == cell.fg) {
                            ++end; // a decorated blank continues the run's line
                            continue;
                        }
                        break;
                    }
                    if (n.fg != cell.fg || (n.flags & styleMask) != (cell.flags & styleMask)
                        || (n.flags & (TerminalCell::Wide | TerminalCell::Continuation)) || combiningAt(end))
                        break;
                    const quint32 g = glyphFor(style, n.ch);
                    if (!g)
                        break;
                    m_runGlyphs.push_back(g);
                    m_runPositions.push_back(QPointF(end * m_cellWidth, 0));
                    ++end;
                }
                QGlyphRun run;
                run.setRawFont(m_rawFonts[style]);
                run.setGlyphIndexes(m_runGlyphs);
                run.setPositions(m_runPositions);
                p.setPen(QColor::fromRgb(cell.fg));
                p.drawGlyphRun(QPointF(0, baseline), run);
            } else {
                // Wide characters, combining marks and what the main font lacks go through font fallback,
                // centred in their cells so they never push the grid.
                QString text = QString::fromUcs4(&cell.ch, 1);
                if (marks)
                    text += QString::fromStdU32String(*marks);
                if (cell.flags & TerminalCell::Wide)
                    end = c + 2;
                p.setFont(m_fonts[style]);
                p.setPen(QColor::fromRgb(cell.fg));
                p.drawText(QRectF(x, y, (end - c) * m_cellWidth, m_cellHeight), Qt::AlignCenter | Qt::TextDontClip, text);
            }
            if (cell.flags & TerminalCell::Underline)
                p.fillRect(QRectF(x, baseline + 1, (end - c) * m_cellWidth, 1), QColor::fromRgb(cell.fg));
            if (cell.flags & TerminalCell::Strike)
                p.fillRect(QRectF(x, y + m_cellHeight / 2, (end - c) * m_cellWidth, 1), QColor::fromRgb(cell.fg));
            c = end;
        }

        // The block cursor, over the text so the character stays readable through it.
        if (index - sb == m_surface->cursorRow() && m_surface->cursorVisible()) {
            const int cc = m_surface->cursorColumn();
            const bool wide = cc < cols && (line.cells[size_t(cc)].flags & TerminalCell::Wide);
            const QRectF box(cc * m_cellWidth, y, (wide ? 2 : 1) * m_cellWidth, m_cellHeight);
            if (hasFocus()) {
                p.fillRect(box, TerminalPalette::cursor);
            } else {
                p.setPen(TerminalPalette::cursor);
                p.setBrush(Qt::NoBrush);
                p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
            }
            if (!m_preedit.isEmpty()) {
                p.setFont(m_fonts[0]);
                const QRectF pre(box.left(), y, QFontMetricsF(m_fonts[0]).horizontalAdvance(m_preedit), m_cellHeight);
                p.fillRect(pre, TerminalPalette::background);
                p.setPen(TerminalPalette::foreground);
                p.drawText(QPointF(pre.left(), baseline), m_preedit);
                p.fillRect(QRectF(pre.left(), baseline + 1, pre.width(), 1), TerminalPalette::foreground);
            }
        }
    }
}

quint32 TerminalView::glyphFor(int style, char32_t ch)
{
    auto it = m_glyphs[style].constFind(ch);
    if (it != m_glyphs[style].constEnd())
        return *it;
    quint32 glyph = 0;
    if (ch >= 0x20 && m_rawFonts[style].isValid()) {
        const QList<quint32> indexes = m_rawFonts[style].glyphIndexesForString(QString::fromUcs4(&ch, 1));
        if (indexes.size() == 1)
            glyph = indexes.first();
    }
    m_glyphs[style].insert(ch, glyph);
    return glyph;
}

bool TerminalView::event(QEvent *event)
{
    // Tab and Backtab belong to the terminal, not to the focus chain.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys with Ctrl or Alt go to the program even when the window has a shortcut for them.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool TerminalView::focusNextPrevChild(bool)
{
    return false;
}

bool TerminalView::sendKeyEvent(const QKeyEvent *event)
{
    if (!m_surface)
        return false;
    const int key = event->key();
    const Qt::KeyboardModifiers qtMods = event->modifiers() & ~Qt::KeypadModifier;
    VTermModifier mod = modifiersOf(qtMods);

    if (key == Qt::Key_Backtab)
        mod = VTermModifier(mod | VTERM_MOD_SHIFT);
    if (const VTermKey vk = vtermKeyOf(key); vk != VTERM_KEY_NONE) {
        m_surface->sendKey(vk, mod);
        return true;
    }

    if (qtMods & Qt::ControlModifier) {
        const int byte = controlByteOf(key);
        if (byte >= 0) {
            QString bytes;
            if (qtMods & Qt::AltModifier)
                bytes += QLatin1Char('\x1b');
            bytes += QChar(byte);
            m_surface->sendText(bytes);
            return true;
        }
    }

    const QString text = event->text();
    if (text.isEmpty())
        return false;
    // Alt prefixes the character with ESC; Shift is already in the text; other control texts pass as they are.
    const VTermModifier charMod = VTermModifier(mod & VTERM_MOD_ALT);
    for (char32_t ch : text.toUcs4()) {
        if (ch < 0x20 || ch == 0x7F) {
            QString raw;
            if (charMod)
                raw += QLatin1Char('\x1b');
            raw += QChar(ch);
            m_surface->sendText(raw);
        } else {
            m_surface->sendChar(ch, charMod);
        }
    }
    return true;
}

void TerminalView::keyPressEvent(QKeyEvent *event)
{
    if (sendKeyEvent(event)) {
        event->accept();
        if (!m_followBottom)
            scrollToBottom();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TerminalView::inputMethodEvent(QInputMethodEvent *event)
{
    if (m_surface && !event->commitString().isEmpty())
        m_surface->sendText(event->commitString());
    m_preedit = event->preeditString();
    viewport()->update();
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (!m_surface)
        return QAbstractScrollArea::inputMethodQuery(query);
    const int row = m_surface->scrollbackCount() + m_surface->cursorRow() - topLine();
    const QRectF cursor(m_surface->cursorColumn() * m_cellWidth, row * m_cellHeight, m_cellWidth, m_cellHeight);
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return cursor.toRect();
    case Qt::ImFont: return m_fonts[0];
    case Qt::ImCursorPosition: return 0;
    case Qt::ImSurroundingText: return QString();
    case Qt::ImHints: return int(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

TerminalPoint TerminalView::pointAt(const QPointF &pos) const
{
    const int rowCount = m_surface ? m_surface->lineCount() : 0;
    int index = topLine() + int(std::floor(pos.y() / m_cellHeight));
    index = std::clamp(index, 0, std::max(0, rowCount - 1));
    const int cols = m_surface ? m_surface->screenColumns() : 0;
    // Columns snap to the nearest cell boundary, so a drag over half a cell selects it.
    const int column = std::clamp(int(std::lround(pos.x() / m_cellWidth)), 0, cols);
    return TerminalPoint{(m_surface ? m_surface->firstLineNumber() : 0) + index, column};
}

void TerminalView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::RightButton) {
        emit secondaryTapped();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && m_controller) {
        const TerminalPoint p = pointAt(event->position());
        m_controller->clearSelection();
        m_controller->setSelection(p, p);
        m_selecting = true;
        m_lastDragPos = event->position();
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TerminalView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_selecting && m_controller && (event->buttons() & Qt::LeftButton)) {
        m_lastDragPos = event->position();
        m_controller->setExtent(pointAt(event->position()));
        const qreal y = event->position().y();
        if (y < 0 || y > viewport()->height())
            m_autoScroll->start();
        else
            m_autoScroll->stop();
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TerminalView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_selecting = false;
        m_autoScroll->stop();
        if (m_controller && !m_controller->hasSelection())
            m_controller->clearSelection();
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_controller || !m_surface) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // A double click selects the word under the pointer.
    const TerminalPoint p = pointAt(QPointF(std::floor(event->position().x() / m_cellWidth) * m_cellWidth,
                                            event->position().y()));
    const int index = int(p.line - m_surface->firstLineNumber());
    TerminalLine line;
    m_surface->line(index, line);
    auto isWord = [&](int c) {
        if (c < 0 || c >= int(line.cells.size()))
            return false;
        const char32_t ch = line.cells[size_t(c)].ch;
        return ch > U' ' && !QStringLiteral("\"'`()[]{}<>|;,").contains(QChar(ch < 0x10000 ? ch : 0));
    };
    int from = p.column, to = p.column;
    if (!isWord(from))
        return;
    while (isWord(from - 1))
        --from;
    while (isWord(to))
        ++to;
    m_controller->setSelection(TerminalPoint{p.line, from}, TerminalPoint{p.line, to});
    m_selecting = false;
    event->accept();
}

void TerminalView::autoScrollSelection()
{
    if (!m_selecting || !m_controller) {
        m_autoScroll->stop();
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    if (m_lastDragPos.y() < 0)
        bar->setValue(bar->value() - 1);
    else if (m_lastDragPos.y() > viewport()->height())
        bar->setValue(bar->value() + 1);
    m_controller->setExtent(pointAt(m_lastDragPos));
}

void TerminalView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (m_surface)
        m_surface->focusChanged(true);
    viewport()->update();
}

void TerminalView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (m_surface)
        m_surface->focusChanged(false);
    viewport()->update();
}
