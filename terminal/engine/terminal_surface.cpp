/*
 * Runs a libvterm screen for one terminal and keeps what the engine does not: per-row wrap flags
 * and change versions, and a compact scrollback. Program output passes through the cursor state
 * filter, which hands bytes back through pass() and asks for cursor reports; the engine's
 * callbacks then update row states, cursor, title, bell and scrollback. writeUtf8() and resize()
 * raise m_updateDepth so callbacks only set pending flags, and finishUpdate() emits once the depth
 * is zero. Lines are indexed scrollback first, then screen rows; absolute numbers add m_dropped.
 */
#include "terminal_surface.h"

#include "terminal_palette.h"

#include <QPointer>

#include <algorithm>
#include <cstring>

namespace {

// Marks the cell that continues a wide character, as cells below are compared against it; narrow
// stored lines keep it as 0xFFFF.
constexpr char32_t continuationMark = 0xFFFFFFFF;

// Colour encoding of the scrollback: 24 bits of value (RGB or palette index) and the colour's kind.
constexpr quint32 colorIndexed = 1u << 24;
// The kind flags sit above the 24 value bits: RGB 0x123456 packs to itself, and palette index 3 as
// the default foreground packs to 0x03000003.
constexpr quint32 colorDefaultFg = 1u << 25;
constexpr quint32 colorDefaultBg = 1u << 26;

// Both default flags can be set on one colour; a style run later stores the packed value as two
// 16-bit halves, low half first.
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

// Bold in bit 0, underline in bits 1-2 (values up to 3), italic 3, blink 4, reverse 5, strike 6;
// other attributes are not kept. Bold with double underline packs to 1 | (2 << 1) = 5.
quint16 packAttrs(const VTermScreenCellAttrs &a)
{
    return quint16(a.bold | (a.underline << 1) | (a.italic << 3) | (a.blink << 4) | (a.reverse << 5) | (a.strike << 6));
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

// Registers the callbacks with this object as user data and sets the fixed default colours and
// 16-colour palette before a hard screen reset, so the first screen uses them; m_palette then
// holds all 256 indexed colours as RGB for resolveColor().
TerminalSurface::TerminalSurface(int maxScrollback, QObject *parent)
    : QObject(parent)
    , m_maxScrollback(std::max(0, maxScrollback))
{
    m_vt = vterm_new(m_rows, m_cols);
    vterm_set_utf8(m_vt, 1);
    vterm_output_set_callback(m_vt, &TerminalSurface::onOutput, this);
    m_state = vterm_obtain_state(m_vt);
    m_screen = vterm_obtain_screen(m_vt);

    // In libvterm's callback order: damage, moverect, movecursor, settermprop, bell, resize (null
    // here: sizes change only through resize()), then scrollback push and pop.
    static const VTermScreenCallbacks callbacks = {
        &TerminalSurface::onDamage,      &TerminalSurface::onMoveRect, &TerminalSurface::onMoveCursor,
        &TerminalSurface::onSetTermProp, &TerminalSurface::onBell,     nullptr,
        &TerminalSurface::onPushLine,    &TerminalSurface::onPopLine,
    };
    vterm_screen_set_callbacks(m_screen, &callbacks, this);
    vterm_screen_enable_altscreen(m_screen, 1);
    // Damage of every cell, in order with the cursor moves: that order shows the automatic wraps.
    vterm_screen_set_damage_merge(m_screen, VTERM_DAMAGE_CELL);
    resetRows();

    const VTermColor fg = toVTerm(TerminalPalette::foreground.rgb());
    const VTermColor bg = toVTerm(TerminalPalette::background.rgb());
    vterm_state_set_default_colors(m_state, &fg, &bg);
    for (int i = 0; i < 16; ++i) {
        const VTermColor c = toVTerm(TerminalPalette::ansi[size_t(i)]);
        vterm_state_set_palette_color(m_state, i, &c);
    }
    vterm_screen_reset(m_screen, 1);
    // Indices 16-255 take the engine's own RGB conversion; 0-15 are then set from TerminalPalette
    // directly.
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

// A repeated size does nothing at all; a zero or negative size is recorded and handed to the
// resize handler without resizing the engine.
void TerminalSurface::resize(int columns, int rows)
{
    if (columns == m_reportedColumns && rows == m_reportedRows)
        return;
    m_reportedColumns = columns;
    m_reportedRows = rows;
    if (columns > 0 && rows > 0 && (columns != m_cols || rows != m_rows)) {
        // While the engine resizes, onPushLine reads row states from m_pushIndex, counting from
        // the top row, and onPopLine collects the states of lines taken back into m_poppedRows;
        // the depth keeps signals pending meanwhile.
        ++m_updateDepth;
        // Rows pushed to the scrollback leave at the top; rows taken back from it come in at the top.
        const std::vector<RowState> old = m_rowStates;
        m_pushIndex = 0;
        m_poppedRows.clear();
        m_rows = rows;
        m_cols = columns;
        vterm_set_size(m_vt, rows, columns);
        m_cursorFilter.setRows(rows);
        vterm_screen_flush_damage(m_screen);
        // Lines come back nearest-first, so reversing puts the oldest at the top: pops of A, the
        // last scrollback line, then B give [B, A], followed by the old rows not pushed away (two
        // pushes skip old[0] and old[1]); the list is then padded or cut to the new height.
        std::vector<RowState> states(m_poppedRows.rbegin(), m_poppedRows.rend());
        for (size_t r = size_t(std::min<int>(m_pushIndex, int(old.size()))); r < old.size(); ++r)
            states.push_back(old[r]);
        states.resize(size_t(rows));
        m_rowStates = std::move(states);
        if (m_altScreen)
            m_savedPrimaryRows.resize(size_t(rows));
        m_pushIndex = 0;
        m_lastGlyph = VTermRect{-1, -1, -1, -1};
        touchRows(0, rows);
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

// The depth keeps callbacks during the feed from emitting; flushing the damage first lets any held
// damage reach onDamage, so finishUpdate() emits at most one title, bell and contents signal per
// chunk.
void TerminalSurface::writeUtf8(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    ++m_updateDepth;
    m_cursorFilter.feed(bytes, *this);
    vterm_screen_flush_damage(m_screen);
    --m_updateDepth;
    finishUpdate();
}

void TerminalSurface::pass(const char *bytes, qsizetype length)
{
    vterm_input_write(m_vt, bytes, size_t(length));
}

// Answers CSI 6 n for the filter, counting rows from topRow and never below 1: cursor on screen
// row 9 (0-based) with the top margin at row 4 in origin mode reports row 9 - 4 + 1 = 6.
void TerminalSurface::reportCursorPosition(int topRow)
{
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    emitOutput(QByteArrayLiteral("\x1b[") + QByteArray::number(std::max(1, pos.row - topRow + 1)) + ';'
               + QByteArray::number(pos.col + 1) + 'R');
}

// Title, then bell, then contents; a slot may delete this surface, so the QPointer is checked
// before members are touched again.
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
    auto *self = static_cast<TerminalSurface *>(user);
    if (self->m_captureOutput)
        self->m_captureOutput->append(s, qsizetype(len));
    else
        self->emitOutput(QByteArray(s, qsizetype(len)));
}

void TerminalSurface::sendKey(VTermKey key, VTermModifier modifiers)
{
    vterm_keyboard_key(m_vt, key, modifiers);
}

void TerminalSurface::sendKeypadEnter()
{
    // The engine sends LF for it outside application keypad mode, and has no query for the mode.
    QByteArray sent;
    // A lone LF captured means application keypad mode is off, so plain Enter is sent through the
    // engine instead; any other bytes are the application-mode sequence and go out as captured.
    m_captureOutput = &sent;
    vterm_keyboard_key(m_vt, VTERM_KEY_KP_ENTER, VTERM_MOD_NONE);
    m_captureOutput = nullptr;
    if (sent == "\n")
        vterm_keyboard_key(m_vt, VTERM_KEY_ENTER, VTERM_MOD_NONE);
    else
        emitOutput(sent);
}

void TerminalSurface::sendText(const QString &text)
{
    if (!text.isEmpty() && m_outputHandler)
        m_outputHandler(text);
}

// The engine writes the bracketed-paste markers through onOutput when the program enabled that
// mode, and sendText() puts the text between them in the same order.
void TerminalSurface::paste(const QString &text)
{
    if (text.isEmpty())
        return;
    QString t = text;
    // CRLF becomes CR before lone LFs do, so each line ending is one CR, as Enter sends: a CR LF b
    // LF c becomes a CR b CR c.
    t.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    t.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    // A pasted end marker would let the clipboard's remaining text run as typed commands.
    t.remove(QStringLiteral("\x1b[201~"));
    vterm_keyboard_start_paste(m_vt);
    sendText(t);
    vterm_keyboard_end_paste(m_vt);
}

// The position is kept even in X10 mode, where motion is not reported, because a press report
// carries it.
void TerminalSurface::sendMouseMove(int row, int column, VTermModifier modifiers)
{
    m_mouseRow = row;
    m_mouseColumn = column;
    if (!m_cursorFilter.x10Mouse())
        vterm_mouse_move(m_vt, row, column, modifiers);
}

void TerminalSurface::sendMouseButton(int button, bool pressed, VTermModifier modifiers)
{
    // The engine reports buttons whatever its mouse mode: in X10 mode it is left out.
    if (!m_cursorFilter.x10Mouse())
        vterm_mouse_button(m_vt, button, pressed, modifiers);
    else if (pressed)
        sendX10Press(button);
}

// Buttons 1-3 give codes 0-2, buttons 4 and 5 give 64 and 65; coordinates are 1-based. A left
// press at column 0, row 0 gives ESC [ < 0 ; 1 ; 1 M in SGR, ESC [ 32 ; 1 ; 1 M in urxvt, and ESC
// [ M with bytes 32, 33, 33 in X10.
void TerminalSurface::sendX10Press(int button)
{
    // Encoded as xterm does in X10 mode: the button alone (the wheel as 64 and 65), in the encoding the program
    // chose, with the coordinates limited to what the encoding can carry.
    const int code = button >= 4 ? 64 + button - 4 : button - 1;
    const int column = m_mouseColumn + 1;
    const int row = m_mouseRow + 1;
    QByteArray report("\x1b[");
    switch (m_cursorFilter.mouseEncoding()) {
    case CursorStateFilter::MouseEncoding::sgr:
        report +=
            '<' + QByteArray::number(code) + ';' + QByteArray::number(column) + ';' + QByteArray::number(row) + 'M';
        break;
    case CursorStateFilter::MouseEncoding::urxvt:
        report +=
            QByteArray::number(32 + code) + ';' + QByteArray::number(column) + ';' + QByteArray::number(row) + 'M';
        break;
    case CursorStateFilter::MouseEncoding::utf8:
        report += 'M';
        // Each value is offset by 32 and written as one UTF-8 character; the cap of 2015 keeps 32
        // + 2015 = 2047, the largest code point that fits two UTF-8 bytes.
        for (int v : {code, std::min(column, 2015), std::min(row, 2015)})
            report += QString(QChar(32 + v)).toUtf8();
        break;
    case CursorStateFilter::MouseEncoding::x10:
        report += 'M';
        // One byte per value after the offset of 32, so 223 is the cap: 32 + 223 = 255.
        for (int v : {code, std::min(column, 223), std::min(row, 223)})
            report += char(32 + v);
        break;
    }
    emitOutput(report);
}

void TerminalSurface::focusChanged(bool focused)
{
    if (focused)
        vterm_state_focus_in(m_state);
    else
        vterm_state_focus_out(m_state);
}

void TerminalSurface::resetRows()
{
    m_rowStates.assign(size_t(m_rows), RowState{});
    touchRows(0, m_rows);
    m_lastGlyph = VTermRect{-1, -1, -1, -1};
}

// Each row in range gets its own version from the ever-growing m_version, so a later change always
// reads higher; the range is clamped to the row states and its end is exclusive.
void TerminalSurface::touchRows(int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, int(m_rowStates.size()));
    for (int r = from; r < to; ++r)
        m_rowStates[size_t(r)].version = ++m_version;
    m_dirty = true;
}

// Tracks wraps from the order of per-cell damage: each character written shows as a one-row
// rectangle one or two columns wide. A glyph landing in column 0 right after the previous glyph
// reached the right edge marks the previous row as wrapping.
int TerminalSurface::onDamage(VTermRect rect, void *user)
{
    auto *self = static_cast<TerminalSurface *>(user);
    self->touchRows(rect.start_row, rect.end_row);
    // A row whose last column is rewritten or erased no longer wraps, unless a wrap follows again.
    if (rect.end_col >= self->m_cols) {
        // Damage reaching the last column clears those rows' wraps, including a character written
        // there; the next glyph in column 0 of the following row sets the wrap again.
        for (int r = std::max(rect.start_row, 0); r < std::min(rect.end_row, int(self->m_rowStates.size())); ++r)
            self->m_rowStates[size_t(r)].wraps = false;
    }
    const bool glyph = rect.end_row == rect.start_row + 1 && rect.end_col - rect.start_col <= 2;
    if (!glyph)
        return 1;
    // A wide character that does not fit in the last column wraps from the column before it.
    const VTermRect &last = self->m_lastGlyph;
    // With 80 columns, a narrow glyph at column 0 is a wrap only if the last one ended at 80, a
    // wide one also if it ended at 79, the last column left empty because it did not fit.
    const int wrapColumn = rect.end_col - rect.start_col == 2 ? self->m_cols - 1 : self->m_cols;
    if (rect.start_col == 0 && last.start_row >= 0 && last.start_row == rect.start_row - 1
        && last.end_col >= wrapColumn)
        self->m_rowStates[size_t(last.start_row)].wraps = true;
    self->m_lastGlyph = rect;
    return 1;
}

int TerminalSurface::onMoveRect(VTermRect dest, VTermRect src, void *user)
{
    auto *self = static_cast<TerminalSurface *>(user);
    self->m_pushIndex = 0;
    if (src.start_col != 0 || src.end_col < self->m_cols) {
        // Characters moved within rows (inserted or deleted): the rows changed, their wraps stay.
        self->touchRows(dest.start_row, dest.end_row);
        self->m_lastGlyph = VTermRect{-1, -1, -1, -1};
        return 0;
    }
    // Whole rows scrolled: their states go with them.
    std::vector<RowState> &rows = self->m_rowStates;
    // Copied out first because source and destination overlap: scrolling 24 rows up by one moves
    // rows 1-23 onto 0-22.
    const std::vector<RowState> moved(rows.begin() + src.start_row, rows.begin() + src.end_row);
    std::copy(moved.begin(), moved.end(), rows.begin() + dest.start_row);
    const int shift = dest.start_row - src.start_row;
    VTermRect &last = self->m_lastGlyph;
    // The last glyph follows its row when that row moved; if it sat in the span the move overwrote
    // or vacated, it is forgotten.
    if (last.start_row >= src.start_row && last.start_row < src.end_row) {
        last.start_row += shift;
        last.end_row += shift;
    } else if (last.start_row >= std::min(src.start_row, dest.start_row)
               && last.start_row < std::max(src.end_row, dest.end_row)) {
        last = VTermRect{-1, -1, -1, -1};
    }
    self->m_dirty = true;
    return 1; // the rows left empty are reported as damage
}

int TerminalSurface::onMoveCursor(VTermPos pos, VTermPos, int visible, void *user)
{
    auto *self = static_cast<TerminalSurface *>(user);
    // The cursor after the last character written: just after it, or, when that character is in the last
    // column, on it (waiting to wrap with the next one). Any other position means the next character that
    // lands in a first column is not a wrap.
    const VTermRect &last = self->m_lastGlyph;
    // With 80 columns, after a glyph in columns 10-11 the cursor is expected at 12; after one
    // ending at column 80, on its own start column, where the pending wrap leaves it.
    const bool afterLast =
        pos.row == last.start_row && pos.col == (last.end_col == self->m_cols ? last.start_col : last.end_col);
    if (!afterLast)
        self->m_lastGlyph = VTermRect{-1, -1, -1, -1};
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
        // Entering the alternate screen saves the primary rows' states and starts fresh ones;
        // leaving restores them, sized to the current rows since a resize may have come between,
        // with new versions for all.
        if (bool(val->boolean) != self->m_altScreen) {
            self->m_altScreen = val->boolean;
            if (self->m_altScreen) {
                self->m_savedPrimaryRows = self->m_rowStates;
                self->resetRows();
            } else {
                self->m_rowStates = self->m_savedPrimaryRows;
                self->m_rowStates.resize(size_t(self->m_rows));
                self->touchRows(0, self->m_rows);
                self->m_lastGlyph = VTermRect{-1, -1, -1, -1};
            }
        }
        self->m_dirty = true;
        break;
    case VTERM_PROP_MOUSE: self->m_mouseMode = val->number; break;
    case VTERM_PROP_TITLE:
        self->m_title = QString::fromUtf8(val->string ? val->string : "");
        self->m_titlePending = true;
        break;
    default: break;
    }
    return 1;
}

int TerminalSurface::onBell(void *user)
{
    static_cast<TerminalSurface *>(user)->m_bellPending = true;
    return 1;
}

// A stored line's data holds runCount style runs, then the characters: one unit per column with
// 0xFFFF for a continuation, or, with wide set, two units per column, low half first. Columns
// outside the length read as 0.
char32_t TerminalSurface::StoredLine::charAt(int column) const
{
    if (column < 0 || column >= length)
        return 0;
    const quint16 *chars = data.get() + runUnits * runCount;
    if (!wide) {
        const quint16 v = chars[column];
        return v == 0xFFFF ? continuationMark : char32_t(v);
    }
    return char32_t(chars[2 * column]) | (char32_t(chars[2 * column + 1]) << 16);
}

// Trailing cells that are empty, on the default background and not reversed are dropped, and at
// most 0xFFFF columns are kept so length fits 16 bits; storedCell() gives dropped cells default
// colours.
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
    // Pushes since the last move leave from the top row downward, so the nth push takes row n's
    // state; past the rows it keeps defaults.
    if (self->m_pushIndex < int(self->m_rowStates.size())) {
        const RowState &state = self->m_rowStates[size_t(self->m_pushIndex)];
        line.wraps = state.wraps;
        line.version = state.version;
    }
    ++self->m_pushIndex;
    // One pass over the cells gathers the style runs and the characters; they are then laid out in the line's
    // one allocation.
    std::vector<quint16> &runs = self->m_pushRuns;
    std::vector<char32_t> &chars = self->m_pushChars;
    runs.clear();
    chars.resize(size_t(used));
    quint32 lastFgRaw = 0, lastBgRaw = 0;
    VTermScreenCellAttrs lastAttrs{};
    for (int col = 0; col < used; ++col) {
        const VTermScreenCell &c = cells[col];
        const uint32_t ch = c.chars[0];
        chars[size_t(col)] = char32_t(ch);
        // Two units per column are needed when a character exceeds 16 bits or is U+FFFF itself,
        // which a narrow line would read as a continuation; one such character widens the whole
        // line.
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
        // A new run where the style differs from the cell before (compared as stored, before packing).
        quint32 fgRaw, bgRaw;
        static_assert(sizeof(VTermColor) == sizeof(quint32));
        std::memcpy(&fgRaw, &c.fg, sizeof fgRaw);
        std::memcpy(&bgRaw, &c.bg, sizeof bgRaw);
        if (col == 0 || fgRaw != lastFgRaw || bgRaw != lastBgRaw
            || std::memcmp(&c.attrs, &lastAttrs, sizeof lastAttrs) != 0) {
            const quint16 attrs = packAttrs(c.attrs);
            const quint32 fg = packColor(c.fg), bg = packColor(c.bg);
            // Cells that differ only in what is not stored keep the run they are in.
            const size_t n = runs.size();
            // A run is six units: start column, attrs, fg low, fg high, bg low, bg high, so runs[n
            // - 5] to runs[n - 1] are the last run's style; a new run starts only where the packed
            // style differs.
            if (n == 0 || runs[n - 5] != attrs || runs[n - 4] != quint16(fg) || runs[n - 3] != quint16(fg >> 16)
                || runs[n - 2] != quint16(bg) || runs[n - 1] != quint16(bg >> 16))
                runs.insert(runs.end(),
                            {quint16(col), attrs, quint16(fg), quint16(fg >> 16), quint16(bg), quint16(bg >> 16)});
            lastFgRaw = fgRaw;
            lastBgRaw = bgRaw;
            lastAttrs = c.attrs;
        }
    }
    line.runCount = quint16(runs.size() / StoredLine::runUnits);
    const size_t charUnits = size_t(used) * (line.wide ? 2 : 1);
    line.data = std::make_unique_for_overwrite<quint16[]>(runs.size() + charUnits);
    std::copy(runs.begin(), runs.end(), line.data.get());
    quint16 *out = line.data.get() + runs.size();
    if (!line.wide) {
        for (int col = 0; col < used; ++col) {
            const char32_t ch = chars[size_t(col)];
            out[col] = ch == continuationMark ? quint16(0xFFFF) : quint16(ch);
        }
    } else {
        for (int col = 0; col < used; ++col) {
            const char32_t ch = chars[size_t(col)];
            out[2 * col] = quint16(ch & 0xFFFF);
            out[2 * col + 1] = quint16(ch >> 16);
        }
    }
    self->m_scrollback.push_back(std::move(line));
    // Past the limit the oldest line goes, and m_dropped counts it so absolute line numbers stay
    // the same for the lines that remain.
    if (int(self->m_scrollback.size()) > self->m_maxScrollback) {
        self->m_scrollback.pop_front();
        ++self->m_dropped;
    }
    self->m_dirty = true;
    return 1;
}

// Columns past the stored length are the trimmed blanks: empty, width 1, in the default colours. A
// character followed by a continuation is width 2. The style is the last run starting at or before
// col, found by a forward scan; the first run starts at column 0.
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
    const quint16 *run = line.data.get();
    for (int r = 1; r < line.runCount; ++r) {
        const quint16 *next = line.data.get() + r * StoredLine::runUnits;
        if (next[0] > col)
            break;
        run = next;
    }
    unpackAttrs(run[1], out.attrs);
    out.fg = unpackColor(quint32(run[2]) | (quint32(run[3]) << 16));
    out.bg = unpackColor(quint32(run[4]) | (quint32(run[5]) << 16));
}

// Gives the newest scrollback line back to the screen, filling all cols cells, blank past its
// length, and records its wrap and version for resize() to place; returns 0 when there is none.
int TerminalSurface::onPopLine(int cols, VTermScreenCell *cells, void *user)
{
    auto *self = static_cast<TerminalSurface *>(user);
    if (self->m_scrollback.empty())
        return 0;
    const StoredLine &line = self->m_scrollback.back();
    for (int col = 0; col < cols; ++col)
        self->storedCell(line, col, cells[col]);
    self->m_poppedRows.push_back(RowState{line.wraps, line.version});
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

// Reverse video swaps the resolved colours and clears DefaultBackground, since the background is
// then the cell's foreground colour; only the first half of a wide character is flagged Wide.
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

// Every line comes out at the current column count: stored lines wider than the screen are cut,
// with their combining characters past the edge dropped, and shorter ones are padded with default
// blanks.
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

TerminalSurface::RowState TerminalSurface::lineState(int index) const
{
    const int sb = scrollbackCount();
    if (index < 0 || index >= lineCount())
        return {};
    if (index < sb)
        return RowState{m_scrollback[size_t(index)].wraps, m_scrollback[size_t(index)].version};
    return m_rowStates[size_t(index - sb)];
}

bool TerminalSurface::lineWraps(int index) const
{
    return lineState(index).wraps;
}

quint64 TerminalSurface::lineVersion(int index) const
{
    return lineState(index).version;
}

// Lines are absolute numbers and the range ends before endColumn. A newline separates lines unless
// the one before wrapped, so abc wrapping into def reads abcdef; lines not kept add only their
// separator, and empty cells read as spaces.
QString TerminalSurface::text(qint64 startLine, int startColumn, qint64 endLine, int endColumn) const
{
    QString result;
    if (endLine < startLine || (endLine == startLine && endColumn <= startColumn))
        return result;
    TerminalLine buffer;
    bool joined = false; // the previous line wrapped into this one
    for (qint64 abs = startLine; abs <= endLine; ++abs) {
        const qint64 index = abs - m_dropped;
        if (abs != startLine && !joined)
            result += QLatin1Char('\n');
        joined = false;
        if (index < 0 || index >= lineCount())
            continue;
        const bool wraps = lineWraps(int(index)) && abs != endLine;
        line(int(index), buffer);
        const int from = abs == startLine ? std::max(0, startColumn) : 0;
        const int to = abs == endLine ? std::min(endColumn, int(buffer.cells.size())) : int(buffer.cells.size());
        // A line whose text goes on in the next one: blanks the program wrote at its end are text; cells it left
        // empty (before a wide character that did not fit) are not.
        int textEnd = to;
        // Empty cells not part of a wide character are dropped from a wrapped line's end, so only
        // blanks the program wrote stay.
        while (wraps && textEnd > from && buffer.cells[size_t(textEnd - 1)].ch == 0
               && !(buffer.cells[size_t(textEnd - 1)].flags & TerminalCell::Continuation))
            --textEnd;
        QString piece;
        for (int col = from; col < textEnd; ++col) {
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
        if (wraps) {
            result += piece;
            joined = true;
            continue;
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

// An estimate: the container, each line's record with its run and character units, and each
// combining entry with its string's capacity.
size_t TerminalSurface::scrollbackBytes() const
{
    size_t total = sizeof(m_scrollback);
    for (const StoredLine &l : m_scrollback) {
        total += sizeof(StoredLine)
                 + (StoredLine::runUnits * size_t(l.runCount) + size_t(l.length) * (l.wide ? 2 : 1)) * sizeof(quint16);
        if (l.combining) {
            for (const auto &entry : *l.combining)
                total += sizeof(entry) + entry.second.capacity() * sizeof(char32_t);
        }
    }
    return total;
}
