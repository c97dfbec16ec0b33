#include "terminal_view.h"

#include "engine/terminal_palette.h"

#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>
#include <cstring>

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
    case Qt::Key_At:
    case Qt::Key_Space:
    case Qt::Key_2: return 0x00;
    case Qt::Key_BracketLeft:
    case Qt::Key_3: return 0x1B;
    case Qt::Key_Backslash:
    case Qt::Key_4: return 0x1C;
    case Qt::Key_BracketRight:
    case Qt::Key_5: return 0x1D;
    case Qt::Key_AsciiCircum:
    case Qt::Key_6: return 0x1E;
    case Qt::Key_Underscore:
    case Qt::Key_Minus:
    case Qt::Key_Slash:
    case Qt::Key_7: return 0x1F;
    case Qt::Key_Question:
    case Qt::Key_8: return 0x7F;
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
    : QAbstractScrollArea(parent)
    , m_surface(surface)
    , m_controller(controller)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setMouseTracking(true); // for programs that ask for every mouse move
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

    m_frameTimer = new QTimer(this);
    m_frameTimer->setSingleShot(true);
    m_frameTimer->setTimerType(Qt::PreciseTimer);
    connect(m_frameTimer, &QTimer::timeout, this, [this] { updateChangedRows(false); });

    m_autoScroll = new QTimer(this);
    m_autoScroll->setInterval(50);
    connect(m_autoScroll, &QTimer::timeout, this, &TerminalView::autoScrollSelection);

    if (focusHandle)
        focusHandle->attach(this);
    if (m_surface)
        connect(m_surface, &TerminalSurface::contentsChanged, this, &TerminalView::contentsChanged);
    if (m_controller) {
        m_controller->follow(m_surface);
        connect(m_controller, &TerminalController::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    }
    updateScrollBar();
}

int TerminalView::topLine() const
{
    // The alternate screen shows the program's screen only: the history is not in view.
    if (m_surface && m_surface->altScreenActive())
        return m_surface->scrollbackCount();
    return verticalScrollBar()->value();
}

void TerminalView::scrollToBottom()
{
    m_followBottom = true;
    updateScrollBar();
    viewport()->update();
}

void TerminalView::contentsChanged()
{
    // Output is flooding while each change comes less than a frame after the one before.
    m_flooding = m_sinceChange.isValid() && m_sinceChange.elapsed() < frameMs;
    m_sinceChange.start();
    updateScrollBar();
    requestFrame();
}

void TerminalView::requestFrame()
{
    // Output repaints at most once a frame. A change after a quiet spell (an echoed key) is drawn at once;
    // a flood is drawn as it stands once per flood frame, however long each turn of reading takes, so that
    // reading it gets the time.
    if (m_frameTimer->isActive())
        return;
    const qint64 frame = m_flooding ? floodFrameMs : frameMs;
    const qint64 since = m_sinceFrame.isValid() ? m_sinceFrame.elapsed() : frame;
    if (since < frame) {
        m_frameTimer->start(int(frame - since));
        return;
    }
    updateChangedRows(!m_flooding);
}

void TerminalView::updateChangedRows(bool now)
{
    // Only the rows that show something new are painted and sent to the screen, unless the text scrolled.
    if (!m_surface || m_rowKeys.size() != size_t(std::ceil(viewport()->height() / m_cellHeight))
        || m_surface->firstLineNumber() + topLine() != m_paintedTop) {
        viewport()->update();
        return;
    }
    int from = -1, to = -1;
    for (int r = 0; r < int(m_rowKeys.size()); ++r) {
        const int index = topLine() + r;
        const RowKey key = index < m_surface->lineCount() ? rowKey(index) : RowKey{-2};
        if (key != m_rowKeys[size_t(r)]) {
            if (from < 0)
                from = r;
            to = r;
        }
    }
    if (from < 0)
        return;
    const QRect rect =
        QRectF(0, from * m_cellHeight, viewport()->width(), (to - from + 1) * m_cellHeight).toAlignedRect();
    // After a quiet spell the change (typically an echoed key) goes to the screen without waiting for the
    // event loop's next turn.
    if (now && isVisible()) {
        viewport()->repaint(rect);
        settleSentRows(rect);
    } else {
        viewport()->update(rect);
    }
}

void TerminalView::settleSentRows(const QRect &rect)
{
    // Under X the window's picture goes to the server through shared memory, and before painting over a part
    // sent since its last such wait, Qt waits for the server to have read it: a round trip. The next echo repaints
    // the same row, so that wait would fall between the echo's arrival and its paint; it is taken here instead,
    // once the loop is idle, by opening and closing a paint of the sent rows (nothing is drawn or sent). Not in
    // a window with an alpha channel: there opening a paint clears the area to transparent.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const QRect sent(viewport()->mapTo(window(), rect.topLeft()), rect.size());
    QTimer::singleShot(0, this, [this, sent] {
        QBackingStore *store = backingStore();
        const QWindow *handle = window()->windowHandle();
        if (!store || !handle || handle->format().hasAlpha() || window()->testAttribute(Qt::WA_TranslucentBackground))
            return;
        store->beginPaint(sent);
        store->endPaint();
    });
}

void TerminalView::updateScrollBar()
{
    if (!m_surface)
        return;
    const int sb = m_surface->scrollbackCount();
    QScrollBar *bar = verticalScrollBar();
    m_adjustingScroll = true;
    if (m_surface->altScreenActive()) {
        bar->setRange(0, 0);
        m_adjustingScroll = false;
        return;
    }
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
    if (m_adjustingScroll) {
        requestFrame(); // following the output
        return;
    }
    if (m_surface) {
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

TerminalView::RowKey TerminalView::rowKey(int index) const
{
    RowKey key;
    key.line = m_surface->firstLineNumber() + index;
    key.version = m_surface->lineVersion(index);
    key.columns = m_surface->screenColumns();
    const int screenRow = index - m_surface->scrollbackCount();
    if (screenRow == m_surface->cursorRow() && m_surface->cursorVisible())
        key.cursor = m_surface->cursorColumn() * 2 + (hasFocus() ? 1 : 0);
    if (m_controller && m_controller->hasSelection()) {
        const TerminalPoint s = m_controller->selectionStart();
        const TerminalPoint e = m_controller->selectionEnd();
        if (key.line >= s.line && key.line <= e.line) {
            key.selectionFrom = key.line == s.line ? s.column : 0;
            key.selectionTo = key.line == e.line ? e.column : key.columns;
        }
    }
    return key;
}

void TerminalView::paintEvent(QPaintEvent *event)
{
    m_sinceFrame.start();
    QPainter p(viewport());
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (!m_surface) {
        p.fillRect(viewport()->rect(),
                   withOpacity(TerminalPalette::background.rgb(), TerminalPalette::backgroundOpacity));
        return;
    }

    // The rows are drawn straight into the window's own picture, which keeps them between paints: only rows
    // whose line, contents, cursor or selection changed are asked for again (updateChangedRows), and when the
    // text scrolls, all of them.
    const int rows = int(std::ceil(viewport()->height() / m_cellHeight));
    m_rowKeys.resize(size_t(rows));
    const int top = topLine();
    const qint64 topAbsolute = m_surface->firstLineNumber() + top;
    const QRect area = event->rect();
    if (topAbsolute != m_paintedTop) {
        // Rows outside this paint show the text as it stood before: they are asked for again.
        std::fill(m_rowKeys.begin(), m_rowKeys.end(), RowKey{});
        m_paintedTop = topAbsolute;
        if (!area.contains(viewport()->rect()))
            viewport()->update();
    }
    for (int r = 0; r < rows; ++r) {
        const QRect rowRect = QRectF(0, r * m_cellHeight, viewport()->width(), m_cellHeight).toAlignedRect();
        if (!rowRect.intersects(area))
            continue;
        const int index = top + r;
        // Below the last line: background only.
        m_rowKeys[size_t(r)] = index < m_surface->lineCount() ? rowKey(index) : RowKey{-2};
        paintRow(p, r, index);
    }
    p.setClipping(false);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // The input method's text being composed, over the cursor.
    const int cursorRowInView = m_surface->scrollbackCount() + m_surface->cursorRow() - top;
    if (!m_preedit.isEmpty() && cursorRowInView >= 0 && cursorRowInView < rows) {
        const qreal y = cursorRowInView * m_cellHeight;
        p.setFont(m_fonts[0]);
        const QRectF pre(m_surface->cursorColumn() * m_cellWidth, y,
                         QFontMetricsF(m_fonts[0]).horizontalAdvance(m_preedit), m_cellHeight);
        p.fillRect(pre, TerminalPalette::background);
        p.setPen(TerminalPalette::foreground);
        p.drawText(QPointF(pre.left(), y + m_ascent), m_preedit);
        p.fillRect(QRectF(pre.left(), y + m_ascent + 1, pre.width(), 1), TerminalPalette::foreground);
    }
}

void TerminalView::paintRow(QPainter &p, int r, int index)
{
    const qreal y = r * m_cellHeight;
    const QRectF rowRect(0, y, viewport()->width(), m_cellHeight);
    p.setClipRect(rowRect);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rowRect, withOpacity(TerminalPalette::background.rgb(), TerminalPalette::backgroundOpacity));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (index >= m_surface->lineCount())
        return;
    const int sb = m_surface->scrollbackCount();
    const qint64 first = m_surface->firstLineNumber();
    TerminalLine &line = m_line;
    m_surface->line(index, line);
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
    auto combiningAt = [&line](int col) {
        for (const auto &entry : line.combining)
            if (entry.first == col)
                return &entry.second;
        return static_cast<const std::u32string *>(nullptr);
    };
    auto drawRun = [&](const QRawFont &font, QRgb colour) {
        QGlyphRun run;
        run.setRawFont(font);
        run.setGlyphIndexes(m_runGlyphs);
        run.setPositions(m_runPositions);
        p.setPen(QColor::fromRgb(colour));
        p.drawGlyphRun(QPointF(0, baseline), run);
    };
    for (int c = 0; c < cols;) {
        const TerminalCell &cell = line.cells[size_t(c)];
        if (cell.ch == 0 || cell.ch == U' ' || (cell.flags & TerminalCell::Continuation)) {
            ++c;
            continue;
        }
        const int style = ((cell.flags & TerminalCell::Bold) ? 1 : 0) + ((cell.flags & TerminalCell::Italic) ? 2 : 0);
        const std::u32string *marks = combiningAt(c);
        const quint32 glyph = (cell.flags & TerminalCell::Wide) || marks ? 0 : glyphFor(style, cell.ch);
        const FallbackGlyph *fallback = glyph || marks ? nullptr : fallbackFor(style, cell.ch);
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
            drawRun(m_rawFonts[style], cell.fg);
        } else if (fallback) {
            // Wide characters and what the main font lacks, from the font that has them, centred in their
            // cells so they never push the grid; a run of them in one font and colour is drawn at once.
            m_runGlyphs.clear();
            m_runPositions.clear();
            const FallbackGlyph *f = fallback;
            while (true) {
                const int width = (line.cells[size_t(end - 1)].flags & TerminalCell::Wide) ? 2 : 1;
                const int start = end - 1;
                end = start + width;
                m_runGlyphs.push_back(f->glyph);
                m_runPositions.push_back(QPointF(start * m_cellWidth + (width * m_cellWidth - f->advance) / 2, 0));
                if (end >= cols)
                    break;
                const TerminalCell &n = line.cells[size_t(end)];
                if (n.ch == 0 || n.ch == U' ' || (n.flags & TerminalCell::Continuation) || n.fg != cell.fg
                    || (n.flags & styleMask) != (cell.flags & styleMask) || combiningAt(end))
                    break;
                const FallbackGlyph *nf =
                    (n.flags & TerminalCell::Wide) || !glyphFor(style, n.ch) ? fallbackFor(style, n.ch) : nullptr;
                if (!nf || nf->font != fallback->font)
                    break;
                f = nf;
                ++end;
            }
            drawRun(s_fallbackFonts[size_t(fallback->font)], cell.fg);
        } else {
            // Combining marks, and characters no font has a single glyph for, are shaped as text.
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
        const TerminalCell *under = cc < cols ? &line.cells[size_t(cc)] : nullptr;
        const QRgb underBg = under ? under->bg : TerminalPalette::background.rgb();
        const TerminalPalette::CursorLook look =
            TerminalPalette::cursorLook(under ? under->fg : TerminalPalette::foreground.rgb(), underBg);
        if (hasFocus()) {
            p.fillRect(box, look.box);
            if (look.reversed && under && under->ch > U' ')
                drawCursorCharacter(p, *under, line, cc, box, baseline, QColor::fromRgb(underBg));
        } else {
            p.setPen(look.box);
            p.setBrush(Qt::NoBrush);
            p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
    p.setClipping(false);
}

void TerminalView::drawCursorCharacter(QPainter &p, const TerminalCell &cell, const TerminalLine &line, int column,
                                       const QRectF &box, qreal baseline, const QColor &color)
{
    QString text = QString::fromUcs4(&cell.ch, 1);
    for (const auto &entry : line.combining)
        if (entry.first == column)
            text += QString::fromStdU32String(entry.second);
    const int style = ((cell.flags & TerminalCell::Bold) ? 1 : 0) + ((cell.flags & TerminalCell::Italic) ? 2 : 0);
    p.setFont(m_fonts[style]);
    p.setPen(color);
    if (cell.flags & TerminalCell::Wide)
        p.drawText(box, Qt::AlignCenter | Qt::TextDontClip, text);
    else
        p.drawText(QPointF(box.left(), baseline), text);
}

const TerminalView::FallbackGlyph *TerminalView::fallbackFor(int style, char32_t ch)
{
    const quint64 key = (quint64(style) << 32) | ch;
    auto it = s_fallbackGlyphs.constFind(key);
    if (it == s_fallbackGlyphs.constEnd()) {
        // The font that text layout picks for the character; kept when it gives the character one glyph.
        std::optional<FallbackGlyph> found;
        QTextLayout layout(QString::fromUcs4(&ch, 1), m_fonts[style]);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.size() == 1 && runs.first().glyphIndexes().size() == 1) {
            const QRawFont raw = runs.first().rawFont();
            const quint32 glyph = runs.first().glyphIndexes().first();
            int font = -1;
            for (size_t i = 0; i < s_fallbackFonts.size(); ++i) {
                if (s_fallbackFonts[i] == raw)
                    font = int(i);
            }
            if (font < 0) {
                s_fallbackFonts.push_back(raw);
                font = int(s_fallbackFonts.size() - 1);
            }
            const QList<QPointF> advances = raw.advancesForGlyphIndexes(QList<quint32>{glyph});
            if (glyph != 0)
                found = FallbackGlyph{font, glyph, advances.isEmpty() ? m_cellWidth : advances.first().x()};
        }
        it = s_fallbackGlyphs.insert(key, found);
    }
    return it->has_value() ? &**it : nullptr;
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
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    const Qt::KeyboardModifiers qtMods = event->modifiers() & ~Qt::KeypadModifier;
    const bool shift = qtMods & Qt::ShiftModifier;
    const bool ctrl = qtMods & Qt::ControlModifier;
    const bool alt = qtMods & Qt::AltModifier;
    VTermModifier mod = modifiersOf(qtMods);
    // Alt sends ESC before what the key sends without it.
    const QString meta = alt ? QStringLiteral("\x1b") : QString();

    // Keys whose modified forms are the plain bytes, as xterm sends them by default (the engine would send
    // CSI ... u forms that shells take as text).
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_surface->sendText(meta);
        if (keypad && key == Qt::Key_Enter)
            m_surface->sendKeypadEnter();
        else
            m_surface->sendKey(VTERM_KEY_ENTER, VTERM_MOD_NONE);
        return true;
    case Qt::Key_Backspace:
        m_surface->sendText(meta + (ctrl ? QStringLiteral("\b") : QStringLiteral("\x7f")));
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        m_surface->sendText(meta + (shift || key == Qt::Key_Backtab ? QStringLiteral("\x1b[Z") : QStringLiteral("\t")));
        return true;
    case Qt::Key_Escape: m_surface->sendText(meta + QStringLiteral("\x1b")); return true;
    default: break;
    }
    if (keypad) {
        // The keypad's operators follow the application keypad mode; its digits and point are the characters
        // while Num Lock is on, and its other keys are the cursor keys.
        VTermKey kp = VTERM_KEY_NONE;
        switch (key) {
        case Qt::Key_Plus: kp = VTERM_KEY_KP_PLUS; break;
        case Qt::Key_Minus: kp = VTERM_KEY_KP_MINUS; break;
        case Qt::Key_Asterisk: kp = VTERM_KEY_KP_MULT; break;
        case Qt::Key_Slash: kp = VTERM_KEY_KP_DIVIDE; break;
        default: break;
        }
        if (kp != VTERM_KEY_NONE) {
            m_surface->sendText(meta);
            m_surface->sendKey(kp, VTERM_MOD_NONE);
            return true;
        }
    }
    if (const VTermKey vk = vtermKeyOf(key); vk != VTERM_KEY_NONE) {
        m_surface->sendKey(vk, mod);
        return true;
    }

    if (ctrl) {
        const int byte = controlByteOf(key);
        if (byte >= 0) {
            m_surface->sendText(meta + QChar(byte));
            return true;
        }
    }

    const QString text = event->text();
    if (text.isEmpty())
        return false;
    // The text as the keyboard layout gave it (Shift is already in it), after ESC for Alt.
    m_surface->sendText(meta + text);
    return true;
}

void TerminalView::keyPressEvent(QKeyEvent *event)
{
    // Shift+PageUp / Shift+PageDown page through the history of the normal screen; the alternate screen has
    // none, so there the program gets them.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (m_surface && !m_surface->altScreenActive() && mods == Qt::ShiftModifier
        && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(bar->value() + (event->key() == Qt::Key_PageUp ? -1 : 1) * std::max(1, bar->pageStep() - 1));
        event->accept();
        return;
    }
    // Shift+Insert pastes the clipboard, as in xterm (and as the right click does without a selection).
    if (m_surface && mods == Qt::ShiftModifier && event->key() == Qt::Key_Insert) {
        m_surface->paste(QApplication::clipboard()->text());
        event->accept();
        if (!m_followBottom)
            scrollToBottom();
        return;
    }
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

bool TerminalView::reportsMouse(const QMouseEvent *event) const
{
    // Shift keeps the mouse for selecting text while the program reads it, as in xterm.
    return m_surface && m_surface->mouseMode() != VTERM_PROP_MOUSE_NONE && !(event->modifiers() & Qt::ShiftModifier);
}

bool TerminalView::mouseCellAt(const QPointF &pos, int &row, int &column) const
{
    const int screenTop = m_surface->scrollbackCount() - topLine();
    row = int(std::floor(pos.y() / m_cellHeight)) - screenTop;
    column = int(std::floor(pos.x() / m_cellWidth));
    row = std::clamp(row, 0, m_surface->screenRows() - 1);
    column = std::clamp(column, 0, m_surface->screenColumns() - 1);
    return int(std::floor(pos.y() / m_cellHeight)) >= screenTop;
}

bool TerminalView::reportMouseButton(const QMouseEvent *event, bool pressed)
{
    if (!reportsMouse(event))
        return false;
    int button = 0;
    switch (event->button()) {
    case Qt::LeftButton: button = 1; break;
    case Qt::MiddleButton: button = 2; break;
    case Qt::RightButton: button = 3; break;
    default: return false;
    }
    int row = 0, column = 0;
    if (!mouseCellAt(event->position(), row, column) && pressed)
        return false; // a press on the history above the screen selects, as without reports
    const VTermModifier mod = modifiersOf(event->modifiers());
    m_surface->sendMouseMove(row, column, mod);
    m_surface->sendMouseButton(button, pressed, mod);
    m_mouseCell = QPoint(column, row);
    return true;
}

void TerminalView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (reportMouseButton(event, true)) {
        m_reportingPress = true;
        event->accept();
        return;
    }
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
    if (!m_selecting && m_surface && m_surface->mouseMode() != VTERM_PROP_MOUSE_NONE
        && (m_reportingPress || reportsMouse(event))) {
        // The engine reports the motion only in the modes that ask for it (drags, or every move).
        int row = 0, column = 0;
        mouseCellAt(event->position(), row, column);
        if (QPoint(column, row) != m_mouseCell) {
            m_mouseCell = QPoint(column, row);
            m_surface->sendMouseMove(row, column, modifiersOf(event->modifiers()));
        }
        event->accept();
        return;
    }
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
    if (m_reportingPress && !m_selecting) {
        if (event->buttons() == Qt::NoButton)
            m_reportingPress = false;
        if (m_surface && m_surface->mouseMode() != VTERM_PROP_MOUSE_NONE) {
            int button = event->button() == Qt::LeftButton     ? 1
                         : event->button() == Qt::MiddleButton ? 2
                         : event->button() == Qt::RightButton  ? 3
                                                               : 0;
            if (button) {
                int row = 0, column = 0;
                mouseCellAt(event->position(), row, column);
                const VTermModifier mod = modifiersOf(event->modifiers());
                m_surface->sendMouseMove(row, column, mod);
                m_surface->sendMouseButton(button, false, mod);
            }
        }
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_selecting = false;
        m_autoScroll->stop();
        if (m_controller && !m_controller->hasSelection())
            m_controller->clearSelection();
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TerminalView::wheelEvent(QWheelEvent *event)
{
    if (!m_surface) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    const bool report = m_surface->mouseMode() != VTERM_PROP_MOUSE_NONE && !(event->modifiers() & Qt::ShiftModifier);
    if (!report && !m_surface->altScreenActive()) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Whole notches of 120; the rest of a fine-grained wheel waits for the next event.
    m_wheelRest += event->angleDelta().y();
    const int notches = m_wheelRest / 120;
    m_wheelRest -= notches * 120;
    int row = 0, column = 0;
    mouseCellAt(event->position(), row, column);
    const VTermModifier mod = modifiersOf(event->modifiers());
    for (int i = 0; i < std::abs(notches); ++i) {
        if (report) {
            // Buttons 4 and 5 are the wheel: a press and no release.
            m_surface->sendMouseMove(row, column, mod);
            m_surface->sendMouseButton(notches > 0 ? 4 : 5, true, mod);
        } else {
            // The alternate screen has no history: the wheel moves the program's cursor, three lines a notch.
            for (int k = 0; k < 3; ++k)
                m_surface->sendKey(notches > 0 ? VTERM_KEY_UP : VTERM_KEY_DOWN, VTERM_MOD_NONE);
        }
    }
    event->accept();
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (reportMouseButton(event, true)) {
        m_reportingPress = true;
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || !m_controller || !m_surface) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // A double click selects the word under the pointer.
    const TerminalPoint p =
        pointAt(QPointF(std::floor(event->position().x() / m_cellWidth) * m_cellWidth, event->position().y()));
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
