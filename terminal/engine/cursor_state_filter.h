// The byte filter in front of the terminal engine: it mends the engine's mode handling, cursor save and cursor
// report the way xterm does them. It sees only the program's output bytes; the screen, drawing and input are
// the surface's and the view's.
#pragma once

#include <QByteArray>
#include <QList>

#include <array>

// Sits in front of libvterm and mends what its mode handling, cursor save and report leave out, the way xterm
// does them. It only rewrites the bytes the engine reads; it draws nothing and sends nothing to the program.
// - A private mode set or reset with several modes (CSI ? 1006 ; 1000 h) acts on every one of them, as if each
//   had been sent alone: the engine takes only the first.
// - X10 mouse mode (CSI ? 9 h: presses only, without modifiers) is tracked here, since the engine does not know
//   it; like xterm it replaces the other mouse modes, and any reset of a mouse mode ends it.
// - DECSC (ESC 7, and the saves of modes 1048 and 1049) keeps the character sets G0-G3, the one shifted into
//   GL and origin mode with the cursor; DECRC (ESC 8, the restores of 1048 and 1049) puts them back. libvterm
//   keeps only the position and the pen.
// - The cursor position report (CSI 6 n) counts from the top margin in origin mode; libvterm always counts
//   from the top of the screen.
// To do so it follows the bytes as a VT parser does (escape, control and string sequences) and tracks what
// it needs. An escape or control sequence cut at the end of a chunk is held back until it is complete, so
// the engine never sees half of a sequence that has to be replaced.
class CursorStateFilter {
public:
    class Sink {
    public:
        virtual ~Sink() = default;
        // Bytes for the engine, in order.
        virtual void pass(const char *bytes, qsizetype length) = 0;
        // A cursor position report is asked for: `topRow` is the screen row that counts as the first one.
        virtual void reportCursorPosition(int topRow) = 0;
    };

    // How mouse reports are encoded, as the program last chose (modes 1005, 1006, 1015; none of them: X10 bytes).
    enum class MouseEncoding { x10, utf8, sgr, urxvt };

    void feed(const QByteArray &bytes, Sink &sink);
    // The screen's new size (the scroll region is clamped to it as the engine does).
    void setRows(int rows);
    // Whether X10 mouse mode is on (the engine's own mouse modes are then off).
    bool x10Mouse() const { return m_x10Mouse; }
    MouseEncoding mouseEncoding() const { return m_mouseEncoding; }

private:
    struct CursorModes {
        std::array<char, 4> charsets{'B', 'B', 'B', 'B'}; // the final byte of each designation (B: ASCII)
        int shiftedIn = 0;                                // which of G0-G3 is in GL
        bool originMode = false;
        bool operator==(const CursorModes &) const = default;
    };
    enum class State { ground, escape, escapeIntermediate, csi, csiIgnore, string, stringEscape };

    void escapeDone(char final, qsizetype end, Sink &sink);
    void csiDone(char final, qsizetype end, Sink &sink);
    void control(unsigned char c);
    void controlInSequence(unsigned char c, qsizetype at);
    void save() { m_saved = m_modes; }
    void restore(qsizetype sequenceStart, qsizetype end, Sink &sink);
    // The two halves of a restore, around the engine's own restore.
    void restoreOriginMode(Sink &sink);
    void restoreCharacterSets(Sink &sink);
    void privateModes(bool set, const QList<int> &modes, qsizetype end, Sink &sink);
    void reset();
    void flushTo(qsizetype end, Sink &sink);

    CursorModes m_modes;
    CursorModes m_saved;
    int m_rows = 24;
    int m_top = 0;
    bool m_x10Mouse = false;
    MouseEncoding m_mouseEncoding = MouseEncoding::x10;
    State m_state = State::ground;
    QByteArray m_held;       // an unfinished escape or control sequence from the previous chunk
    QByteArray m_buffer;     // the chunk being read (with what was held before it)
    qsizetype m_flushed = 0; // how much of m_buffer went to the engine
    qsizetype m_sequenceStart = 0;
    // The intermediates of an escape sequence as it is read; the parameters of a control sequence, once complete.
    QByteArray m_sequence;
};
