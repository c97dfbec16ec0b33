// The terminal model of one tab: libvterm's screen and a bounded scrollback, with what the view reads (lines,
// cursor, modes) and what it forwards (size, keys, mouse, paste). No widget code and no session: output comes
// in through write, and what the terminal sends goes out through the output handler.
#pragma once

#include <QObject>
#include <QRgb>
#include <QString>
#include <QStringDecoder>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vterm.h>

#include "engine/cursor_state_filter.h"

// One cell as the view paints it: colours resolved, inverse applied.
struct TerminalCell {
    enum Flag : quint8 {
        Bold = 1 << 0,
        Underline = 1 << 1,
        Italic = 1 << 2,
        Strike = 1 << 3,
        DefaultBackground = 1 << 4, // the background is the terminal's own (drawn translucent)
        Wide = 1 << 5,              // this cell and the next one hold one character
        Continuation = 1 << 6,      // the right half of a wide character: nothing of its own
    };
    char32_t ch = 0; // 0: an empty cell
    quint8 flags = DefaultBackground;
    QRgb fg = 0;
    QRgb bg = 0;
};

struct TerminalLine {
    std::vector<TerminalCell> cells;
    // Combining marks that follow a cell's first code point, by column.
    std::vector<std::pair<int, std::u32string>> combining;
};

// The terminal model of one tab: libvterm's screen plus a bounded scrollback. It has no widget code: a view
// reports its size, reads lines and cursor, and forwards keys; the host side writes output text and receives
// what the terminal sends back.
//
// Lines are addressed two ways: an index 0 .. lineCount()-1 (the scrollback, oldest first, then the screen) and
// an absolute number (firstLineNumber() + index) that stays with its line while older lines are dropped.
class TerminalSurface : public QObject, private CursorStateFilter::Sink {
    Q_OBJECT

public:
    explicit TerminalSurface(int maxScrollback = 5000, QObject *parent = nullptr);
    ~TerminalSurface() override;

    // The size the view reported, in cells; 0 x 0 until it reports one.
    int columns() const { return m_reportedColumns; }
    int rows() const { return m_reportedRows; }
    // The size of the screen model itself (80 x 24 until a size is reported).
    int screenColumns() const { return m_cols; }
    int screenRows() const { return m_rows; }
    void resize(int columns, int rows);

    // Output of the program, interpreted by the engine.
    void write(const QString &text);
    void writeUtf8(const QByteArray &bytes);

    // Text the terminal sends towards the program: typed keys, pasted text, replies to queries.
    void setOutputHandler(std::function<void(const QString &text)> handler) { m_outputHandler = std::move(handler); }
    // Called with the new columns and rows whenever the view reports a new size.
    void setResizeHandler(std::function<void(int columns, int rows)> handler) { m_resizeHandler = std::move(handler); }

    // Input from the view.
    void sendKey(VTermKey key, VTermModifier modifiers);
    // The keypad's Enter: its application code in application keypad mode, otherwise what Enter sends.
    void sendKeypadEnter();
    void sendText(const QString &text); // as typed: no translation
    void paste(const QString &text);    // line ends become CR; bracketed when the program asked for it
    void focusChanged(bool focused);
    // Mouse reports, when the program asked for them (mouseMode() is not VTERM_PROP_MOUSE_NONE): the engine
    // encodes them as the program chose. Rows and columns of the screen, from 0; buttons 1-3, 4 and 5 the wheel.
    // In X10 mode (reported as VTERM_PROP_MOUSE_CLICK) only presses are reported, without modifiers.
    int mouseMode() const { return m_cursorFilter.x10Mouse() ? int(VTERM_PROP_MOUSE_CLICK) : m_mouseMode; }
    void sendMouseMove(int row, int column, VTermModifier modifiers);
    void sendMouseButton(int button, bool pressed, VTermModifier modifiers);

    // Reading.
    int scrollbackCount() const { return int(m_scrollback.size()); }
    int lineCount() const { return scrollbackCount() + m_rows; }
    qint64 firstLineNumber() const { return m_dropped; }
    void line(int index, TerminalLine &out) const;
    QString lineText(int index) const;
    // Whether the line's text goes on in the next line because it reached the last column (an automatic
    // wrap), not because of a line end the program wrote.
    bool lineWraps(int index) const;
    // Text from (startLine, startColumn) up to, not including, (endLine, endColumn), by absolute line numbers.
    // Trailing blanks of each line are dropped; lines are joined with "\n", except that a wrapped line and
    // the next one are joined as one.
    QString text(qint64 startLine, int startColumn, qint64 endLine, int endColumn) const;
    // A number that changes whenever the line's contents change (a line keeps its number when it scrolls).
    quint64 lineVersion(int index) const;
    // The newest of all line versions: a line whose version is above a value read earlier has changed since.
    quint64 contentsVersion() const { return m_version; }

    int cursorRow() const { return m_cursor.row; }
    int cursorColumn() const { return m_cursor.col; }
    bool cursorVisible() const { return m_cursorVisible; }
    bool altScreenActive() const { return m_altScreen; }

    // Compact storage size of the scrollback, in bytes.
    size_t scrollbackBytes() const;

signals:
    // The screen, the cursor or the scrollback changed; emitted once per write or key.
    void contentsChanged();
    void titleChanged(const QString &title);
    void bell();

private:
    // One scrollback line in one allocation: `runCount` runs of cells of one style, each its first column,
    // attributes and two colours (runUnits units of 16 bits), followed by the characters, 16 bits each (0xFFFF
    // marks the right half of a wide character), or 32 bits each when the line has characters outside the
    // Basic Multilingual Plane. Trailing empty cells are not stored. Every line holds its own styles, so any
    // number of different colours survives in the history.
    struct StoredLine {
        static constexpr int runUnits = 6;
        std::unique_ptr<quint16[]> data;
        quint16 length = 0;
        quint16 runCount = 0;
        bool wide = false;
        bool wraps = false;
        quint64 version = 0;
        std::unique_ptr<std::vector<std::pair<int, std::u32string>>> combining;
        char32_t charAt(int column) const;
    };

    static int onDamage(VTermRect rect, void *user);
    static int onMoveRect(VTermRect dest, VTermRect src, void *user);
    static int onMoveCursor(VTermPos pos, VTermPos oldpos, int visible, void *user);
    static int onSetTermProp(VTermProp prop, VTermValue *val, void *user);
    static int onBell(void *user);
    static int onPushLine(int cols, const VTermScreenCell *cells, void *user);
    static int onPopLine(int cols, VTermScreenCell *cells, void *user);
    static void onOutput(const char *s, size_t len, void *user);

    void pass(const char *bytes, qsizetype length) override;
    void reportCursorPosition(int topRow) override;
    void finishUpdate();
    void emitOutput(const QByteArray &utf8);
    TerminalCell resolve(const VTermScreenCell &cell) const;
    QRgb resolveColor(const VTermColor &color, bool foreground) const;
    void storedCell(const StoredLine &line, int col, VTermScreenCell &out) const;
    void sendX10Press(int button);

    CursorStateFilter m_cursorFilter;
    VTerm *m_vt = nullptr;
    VTermScreen *m_screen = nullptr;
    VTermState *m_state = nullptr;
    int m_rows = 24;
    int m_cols = 80;
    int m_reportedRows = 0;
    int m_reportedColumns = 0;
    int m_maxScrollback;
    std::deque<StoredLine> m_scrollback;
    qint64 m_dropped = 0;
    VTermPos m_cursor{0, 0};
    bool m_cursorVisible = true;
    bool m_altScreen = false;
    int m_mouseMode = VTERM_PROP_MOUSE_NONE;
    int m_mouseRow = 0; // where the mouse was last reported to be
    int m_mouseColumn = 0;
    bool m_dirty = false;
    int m_updateDepth = 0;
    QString m_title;
    bool m_titlePending = false;
    bool m_bellPending = false;
    std::array<QRgb, 256> m_palette{};
    // Per screen row: whether it wraps into the next row, and its version (see lineVersion). Automatic wraps
    // are seen from the order of the engine's reports: a character in the last column, then one in the first
    // column of the next row with no cursor movement reported between.
    struct RowState {
        bool wraps = false;
        quint64 version = 0;
    };
    RowState lineState(int index) const;
    void resetRows();
    void touchRows(int from, int to);
    std::vector<RowState> m_rowStates;
    std::vector<RowState> m_savedPrimaryRows; // the normal screen's while the alternate one is shown
    quint64 m_version = 0;
    VTermRect m_lastGlyph{-1, -1, -1, -1}; // the last single character written, while no cursor move came after
    int m_pushIndex = 0;                   // rows pushed to the scrollback by the current scroll
    std::vector<RowState> m_poppedRows;    // rows taken back from the scrollback by a resize
    std::vector<quint16> m_pushRuns;       // scratch of the line being pushed to the scrollback
    std::vector<char32_t> m_pushChars;
    QStringDecoder m_replyDecoder{QStringDecoder::Utf8};
    std::function<void(const QString &)> m_outputHandler;
    QByteArray *m_captureOutput = nullptr; // while set, what the engine sends is collected here instead
    std::function<void(int, int)> m_resizeHandler;
};
