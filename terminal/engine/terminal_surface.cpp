#include "terminal_surface.h"

#include "terminal_palette.h"

#include <QPointer>

#include <algorithm>

namespace {

constexpr char32_t continuationMark = 0xFFFFFFFF;

// Colour encoding of the scrollback: 24 bits of value (RGB or palette index) and the colour's kind.
constexpr quint32 colorIndexed = 1u << 24;
constexpr quint32 colorDefaultFg = 1u << 25;
constexpr quint32 colorDefaultBg = 1u << 26;

quint32 packColor(const VTermColor &c)
{
    quint32 v = 0;
    if (VTERM_COLOR_IS_INDEXED(&c))
        v = colorIndexed | c.indexed.idx;
    else
        v = (quint32(c.rgb.red) << 16) | (quint32(c.rgb.green) << 8) | c.rgb.blue;
    if (VTERM_COLOR_IS_DEFAULT_FG(&c))
        v |= colorDefaultFg;
    if (VTERM_COLOR_IS_DEFAULT_BG(&c))
        v |= colorDefaultBg;
    return v;
}

VTermColor unpackColor(quint32 v)
{
    VTermColor c;
    if (v & colorIndexed)
        vterm_color_indexed(&c, uint8_t(v & 0xFF));
    else
        vterm_color_rgb(&c, uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
    if (v & colorDefaultFg)
        c.type |= VTERM_COLOR_DEFAULT_FG;
    if (v & colorDefaultBg)
        c.type |= VTERM_COLOR_DEFAULT_BG;
    return c;
}

quint16 packAttrs(const VTermScreenCellAttrs &a)
{
    return quint16(a.bold | (a.underline << 1) | (a.italic << 3) | (a.blink << 4) | (a.reverse << 5)
                   | (a.strike << 6));
}

void unpackAttrs(quint16 v, VTermScreenCellAttrs &a)
{
    a = {};
    a.bold = v & 1;
    a.underline = (v >> 1) & 3;
    a.italic = (v >> 3) & 1;
    a.blink = (v >> 4) & 1;
    a.reverse = (v >> 5) & 1;
    a.strike = (v >> 6) & 1;
}

VTermColor toVTerm(QRgb rgb)
{
    VTermColor c;
    vterm_color_rgb(&c, uint8_t(qRed(rgb)), uint8_t(qGreen(rgb)), uint8_t(qBlue(rgb)));
    return c;
}

} // namespace

TerminalSurface::TerminalSurface(int maxScrollback, QObject *parent)
    : QObject(parent), m_maxScrollback(std::max(0, maxScrollback))
{
    m_vt = vterm_new(m_rows, m_cols);
    vterm_set_utf8(m_vt, 1);
    vterm_output_set_callback(m_vt, &TerminalSurface::onOutput, this);
    m_state = vterm_obtain_state(m_vt);
    m_screen = vterm_obtain_screen(m_vt);

    static const VTermScreenCallbacks callbacks = {
        &TerminalSurface::onDamage,
        nullptr, // moverect: everything moved is repainted from the damage
        &TerminalSurface::onMoveCursor,
        &TerminalSurface::onSetTermProp,
        &TerminalSurface::onBell,
        nullptr,
        &TerminalSurface::onPushLine,
        &TerminalSurface::onPopLine,
    };
    vterm_screen_set_callbacks(m_screen, &callbacks, this);
    vterm_screen_enable_altscreen(m_screen, 1);
    vterm_screen_set_damage_merge(m_screen, VTERM_DAMAGE_SCREEN);

    const VTermColor fg = toVTerm(TerminalPalette::foreground.rgb());
    const VTermColor bg = toVTerm(TerminalPalette::background.rgb());
    vterm_state_set_default_colors(m_state, &fg, &bg);
    for (int i = 0; i < 16; ++i) {
        const VTermColor c = toVTerm(TerminalPalette::ansi[size_t(i)]);
        vterm_state_set_palette_color(m_state, i, &c);
    }
    vterm_screen_reset(m_screen, 1);
    for (int i = 0; i < 256; ++i) {
        VTermColor c;
        vterm_color_indexed(&c, uint8_t(i));
        vterm_screen_convert_color_to_rgb(m_screen, &c);
        m_palette[size_t(i)] = qRgb(c.rgb.red, c.rgb.green, c.rgb.blue);
    }
    for (int i = 0; i < 16; ++i)
        m_palette[size_t(i)] = TerminalPalette::ansi[size_t(i)];
}

TerminalSurface::~TerminalSurface()
{
    vterm_free(m_vt);
}

void TerminalSurface::resize(int columns, int rows)
{
    if (columns == m_reportedColumns && rows == m_reportedRows)
        return;
    m_reportedColumns = columns;
    m_reportedRows = rows;
    if (columns > 0 && rows > 0 && (columns != m_cols || rows != m_rows)) {
        ++m_updateDepth;
        m_rows = rows;
        m_cols = columns;
        vterm_set_size(m_vt, rows, columns);
        vterm_screen_flush_damage(m_screen);
        vterm_state_get_cursorpos(m_state, &m_cursor);
        --m_updateDepth;
        m_dirty = true;
    }
    QPointer<TerminalSurface> self(this);
    if (m_resizeHandler)
        m_resizeHandler(columns, rows);
    if (self)
        finishUpdate();
}

void TerminalSurface::write(const QString &text)
{
    writeUtf8(text.toUtf8());
}

void TerminalSurface::writeUtf8(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    ++m_updateDepth;
    vterm_input_write(m_vt, bytes.constData(), size_t(bytes.size()));
    vterm_screen_flush_damage(m_screen);
    --m_updateDepth;
    finishUpdate();
}

void TerminalSurface::finishUpdate()
{
    if (m_updateDepth > 0)
        return;
    QPointer<TerminalSurface> self(this);
    if (m_titlePending) {
        m_titlePending = false;
        emit titleChanged(m_title);
        if (!self)
            return;
    }
    if (m_bellPending) {
        m_bellPending = false;
        emit bell();
        if (!self)
            return;
    }
    if (m_dirty) {
        m_dirty = false;
        emit contentsChanged();
    }
}

void TerminalSurface::emitOutput(const QByteArray &utf8)
{
    const QString text = m_replyDecoder.decode(utf8);
    if (!text.isEmpty() && m_outputHandler)
        m_outputHandler(text);
}

void TerminalSurface::onOutput(const char *s, size_t len, void *user)
{
    static_cast<TerminalSurface *>(user)->emitOutput(QByteArray(s, qsizetype(len)));
}

void TerminalSurface::sendKey(VTermKey key, VTermModifier modifiers)
{
    vterm_keyboard_key(m_vt, key, modifiers);
}

void TerminalSurface::sendChar(char32_t ch, VTermModifier modifiers)
{
    vterm_keyboard_unichar(m_vt, uint32_t(ch), modifiers);
}

void TerminalSurface::sendText(const QString &text)
{
    if (!text.isEmpty() && m_outputHandler)
        m_outputHandler(text);
}

void TerminalSurface::paste(const QString &text)
{
    if (text.isEmpty())
        return;
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    t.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    // A pasted end marker would let the clipboard's remaining text run as typed commands.
    t.remove(QStringLiteral("\x1b[201~"));
    vterm_keyboard_start_paste(m_vt);
    sendText(t);
    vterm_keyboard_end_paste(m_vt);
}

void TerminalSurface::focusChanged(bool focused)
{
    if (focused)
        vterm_state_focus_in(m_state);
    else
        vterm_state_focus_out(m_state);
}

int TerminalSurface::onDamage(VTermRect, void *user)
{
    static_cast<TerminalSurface *>(user)->m_dirty = true;
    return 1;
}

int TerminalSurface::onMoveCursor(VTermPos pos, VTermPos, int visible, void *user)
{
    auto *self = static_cast<TerminalSurface *>(user);
    self->m_cursor = pos;
    self->m_cursorVisible = visible;
    self->m_dirty = true;
    return 1;
}

int TerminalSurface::onSetTermProp(VTermProp prop, VTermValue *val, void *user)
{
    auto *self = static_cast<TerminalSurface *>(user);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        self->m_cursorVisible = val->boolean;
        self->m_dirty = true;
        break;
    case VTERM_PROP_ALTSCREEN:
        self->m_altScreen = val->boolean;
        self->m_dirty = true;
        break;
    case VTERM_PROP_TITLE:
        self->m_title = QString::fromUtf8(val->string ? val->string : "");
        self->m_titlePending = true;
        break;
    default:
        break;
    }
    return 1;
}

int TerminalSurface::onBell(void *user)
{
    static_cast<TerminalSurface *>(user)->m_bellPending = true;
    return 1;
}

char32_t TerminalSurface::StoredLine::charAt(int column) const
{
    if (column < 0 || column >= length)
        return 0;
    const quint16 *chars = data.get() + 2 * runCount;
    if (!wide) {
        const quint16 v = chars[column];
        return v == 0xFFFF ? continuationMark : char32_t(v);
    }
    return char32_t(chars[2 * column]) | (char32_t(chars[2 * column + 1]) << 16);
}

quint16 TerminalSurface::internStyle(quint16 attrs, quint32 fg, quint32 bg)
{
    const quint64 key = (quint64(attrs) << 54) | (quint64(fg & 0x7FFFFFF) << 27) | quint64(bg & 0x7FFFFFF);
    if (auto it = m_styleIndex.find(key); it != m_styleIndex.end())
        return it->second;
    if (m_styles.size() >= 0xFFFF) {
        // Only output with 65535 different colour and attribute combinations gets here; the
        // further combinations are kept with the first style (their text is kept whole).
        return 0;
    }
    m_styles.push_back(StoredStyle{attrs, fg, bg});
    const quint16 index = quint16(m_styles.size() - 1);
    m_styleIndex.emplace(key, index);
    return index;
}

int TerminalSurface::onPushLine(int cols, const VTermScreenCell *cells, void *user)
{
    auto *self = static_cast<TerminalSurface *>(user);
    if (self->m_maxScrollback == 0)
        return 1;
    int used = std::min(cols, 0xFFFF);
    while (used > 0) {
        const VTermScreenCell &c = cells[used - 1];
        if (c.chars[0] != 0 || !VTERM_COLOR_IS_DEFAULT_BG(&c.bg) || c.attrs.reverse)
            break;
        --used;
    }
    StoredLine line;
    line.length = quint16(used);
    std::vector<quint16> runs;
    runs.reserve(32);
    int lastStyle = -1;
    for (int col = 0; col < used; ++col) {
        const VTermScreenCell &c = cells[col];
        const uint32_t ch = c.chars[0];
        if (ch != continuationMark && (ch > 0xFFFF || ch == 0xFFFF))
            line.wide = true;
        if (ch != 0 && ch != continuationMark && c.chars[1] != 0) {
            std::u32string extra;
            for (int i = 1; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i)
                extra.push_back(char32_t(c.chars[i]));
            if (!line.combining)
                line.combining = std::make_unique<std::vector<std::pair<int, std::u32string>>>();
            line.combining->emplace_back(col, std::move(extra));
        }
        const int style = self->internStyle(packAttrs(c.attrs), packColor(c.fg), packColor(c.bg));
        if (style != lastStyle) {
            runs.push_back(quint16(col));
            runs.push_back(quint16(style));
            lastStyle = style;
        }
    }
    line.runCount = quint16(runs.size() / 2);
    const size_t charUnits = size_t(used) * (line.wide ? 2 : 1);
    line.data = std::make_unique<quint16[]>(runs.size() + charUnits);
    std::copy(runs.begin(), runs.end(), line.data.get());
    quint16 *chars = line.data.get() + runs.size();
    for (int col = 0; col < used; ++col) {
        const uint32_t ch = cells[col].chars[0];
        if (!line.wide) {
            chars[col] = ch == continuationMark ? quint16(0xFFFF) : quint16(ch);
        } else {
            chars[2 * col] = quint16(ch & 0xFFFF);
            chars[2 * col + 1] = quint16(ch >> 16);
        }
    }
    self->m_scrollback.push_back(std::move(line));
    if (int(self->m_scrollback.size()) > self->m_maxScrollback) {
        self->m_scrollback.pop_front();
        ++self->m_dropped;
    }
    self->m_dirty = true;
    return 1;
}

void TerminalSurface::storedCell(const StoredLine &line, int col, VTermScreenCell &out) const
{
    out = {};
    out.width = 1;
    if (col >= line.length) {
        vterm_state_get_default_colors(m_state, &out.fg, &out.bg);
        return;
    }
    out.chars[0] = uint32_t(line.charAt(col));
    if (line.charAt(col + 1) == continuationMark && out.chars[0] != continuationMark)
        out.width = 2;
    if (line.combining) {
        for (const auto &[c, extra] : *line.combining) {
            if (c == col) {
                for (size_t i = 0; i < extra.size() && i + 1 < VTERM_MAX_CHARS_PER_CELL; ++i)
                    out.chars[i + 1] = uint32_t(extra[i]);
            }
        }
    }
    const quint16 *runs = line.data.get();
    int style = 0;
    for (int r = 0; r < line.runCount; ++r) {
        if (runs[2 * r] > col)
            break;
        style = runs[2 * r + 1];
    }
    const StoredStyle &st = m_styles[size_t(style)];
    unpackAttrs(st.attrs, out.attrs);
    out.fg = unpackColor(st.fg);
    out.bg = unpackColor(st.bg);
}

int TerminalSurface::onPopLine(int cols, VTermScreenCell *cells, void *user)
{
    auto *self = static_cast<TerminalSurface *>(user);
    if (self->m_scrollback.empty())
        return 0;
    const StoredLine &line = self->m_scrollback.back();
    for (int col = 0; col < cols; ++col)
        self->storedCell(line, col, cells[col]);
    self->m_scrollback.pop_back();
    self->m_dirty = true;
    return 1;
}

QRgb TerminalSurface::resolveColor(const VTermColor &color, bool foreground) const
{
    if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&color))
        return TerminalPalette::foreground.rgb();
    if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&color))
        return TerminalPalette::background.rgb();
    if (VTERM_COLOR_IS_INDEXED(&color))
        return m_palette[color.indexed.idx];
    return qRgb(color.rgb.red, color.rgb.green, color.rgb.blue);
}

TerminalCell TerminalSurface::resolve(const VTermScreenCell &cell) const
{
    TerminalCell out;
    out.flags = 0;
    if (cell.chars[0] == continuationMark)
        out.flags |= TerminalCell::Continuation;
    else
        out.ch = char32_t(cell.chars[0]);
    out.fg = resolveColor(cell.fg, true);
    out.bg = resolveColor(cell.bg, false);
    bool defaultBg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
    if (cell.attrs.reverse) {
        std::swap(out.fg, out.bg);
        defaultBg = false;
    }
    if (defaultBg)
        out.flags |= TerminalCell::DefaultBackground;
    if (cell.attrs.bold)
        out.flags |= TerminalCell::Bold;
    if (cell.attrs.underline)
        out.flags |= TerminalCell::Underline;
    if (cell.attrs.italic)
        out.flags |= TerminalCell::Italic;
    if (cell.attrs.strike)
        out.flags |= TerminalCell::Strike;
    if (cell.width == 2 && !(out.flags & TerminalCell::Continuation))
        out.flags |= TerminalCell::Wide;
    return out;
}

void TerminalSurface::line(int index, TerminalLine &out) const
{
    out.cells.clear();
    out.combining.clear();
    if (index < 0 || index >= lineCount())
        return;
    out.cells.reserve(size_t(m_cols));
    VTermScreenCell cell;
    const int sb = scrollbackCount();
    if (index < sb) {
        const StoredLine &stored = m_scrollback[size_t(index)];
        for (int col = 0; col < m_cols; ++col) {
            storedCell(stored, col, cell);
            out.cells.push_back(resolve(cell));
        }
        if (stored.combining) {
            for (const auto &entry : *stored.combining) {
                if (entry.first < m_cols)
                    out.combining.push_back(entry);
            }
        }
        return;
    }
    const int row = index - sb;
    for (int col = 0; col < m_cols; ++col) {
        vterm_screen_get_cell(m_screen, VTermPos{row, col}, &cell);
        out.cells.push_back(resolve(cell));
        if (cell.chars[0] != 0 && cell.chars[0] != continuationMark && cell.chars[1] != 0) {
            std::u32string extra;
            for (int i = 1; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
                extra.push_back(char32_t(cell.chars[i]));
            out.combining.emplace_back(col, std::move(extra));
        }
    }
}

QString TerminalSurface::lineText(int index) const
{
    return text(m_dropped + index, 0, m_dropped + index, m_cols);
}

QString TerminalSurface::text(qint64 startLine, int startColumn, qint64 endLine, int endColumn) const
{
    QString result;
    if (endLine < startLine || (endLine == startLine && endColumn <= startColumn))
        return result;
    TerminalLine buffer;
    for (qint64 abs = startLine; abs <= endLine; ++abs) {
        const qint64 index = abs - m_dropped;
        if (abs != startLine)
            result += QLatin1Char('\n');
        if (index < 0 || index >= lineCount())
            continue;
        line(int(index), buffer);
        const int from = abs == startLine ? std::max(0, startColumn) : 0;
        const int to = abs == endLine ? std::min(endColumn, int(buffer.cells.size())) : int(buffer.cells.size());
        QString piece;
        for (int col = from; col < to; ++col) {
            const TerminalCell &c = buffer.cells[size_t(col)];
            if (c.flags & TerminalCell::Continuation)
                continue;
            const char32_t ch = c.ch ? c.ch : U' ';
            piece += QString::fromUcs4(&ch, 1);
            for (const auto &[ccol, extra] : buffer.combining) {
                if (ccol == col)
                    piece += QString::fromStdU32String(extra);
            }
        }
        // Trailing blanks are padding, not text.
        qsizetype end = piece.size();
        while (end > 0 && piece.at(end - 1) == QLatin1Char(' '))
            --end;
        piece.truncate(end);
        result += piece;
    }
    return result;
}

size_t TerminalSurface::scrollbackBytes() const
{
    size_t total = sizeof(m_scrollback) + m_styles.capacity() * sizeof(StoredStyle)
                   + m_styleIndex.size() * (sizeof(quint64) + sizeof(quint16) + 2 * sizeof(void *));
    for (const StoredLine &l : m_scrollback) {
        total += sizeof(StoredLine) + (2 * size_t(l.runCount) + size_t(l.length) * (l.wide ? 2 : 1)) * sizeof(quint16);
        if (l.combining) {
            for (const auto &entry : *l.combining)
                total += sizeof(entry) + entry.second.capacity() * sizeof(char32_t);
        }
    }
    return total;
}
