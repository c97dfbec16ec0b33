#include "engine/cursor_state_filter.h"

#include <QList>

#include <algorithm>

namespace {

constexpr char ESC = 0x1b;
// A control sequence longer than this is nobody's real request: it goes to the engine unread.
constexpr qsizetype longestHeldSequence = 256;

// The parameters of a control sequence (without its leader), missing ones as -1.
QList<int> parameters(const QByteArray &sequence)
{
    QList<int> out;
    int value = -1;
    for (char c : sequence) {
        if (c >= '0' && c <= '9') {
            value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 99999);
        } else if (c == ';') {
            out.push_back(value);
            value = -1;
        } else if (c == ':') {
            continue; // sub-parameters do not matter here
        }
    }
    out.push_back(value);
    return out;
}

} // namespace

void CursorStateFilter::setRows(int rows)
{
    m_rows = std::max(1, rows);
    if (m_top >= m_rows)
        m_top = 0;
}

void CursorStateFilter::reset()
{
    m_modes = CursorModes{};
    m_saved = CursorModes{};
    m_top = 0;
    m_x10Mouse = false;
    m_mouseEncoding = MouseEncoding::x10;
}

void CursorStateFilter::flushTo(qsizetype end, Sink &sink)
{
    if (end > m_flushed)
        sink.pass(m_buffer.constData() + m_flushed, end - m_flushed);
    m_flushed = std::max(m_flushed, end);
}

void CursorStateFilter::control(unsigned char c)
{
    if (c == 0x0e) // SO: G1 into GL
        m_modes.shiftedIn = 1;
    else if (c == 0x0f) // SI: G0 into GL
        m_modes.shiftedIn = 0;
}

void CursorStateFilter::controlInSequence(unsigned char c, qsizetype at)
{
    if (c == 0x18 || c == 0x1a) { // CAN, SUB: the sequence is dropped
        m_state = State::ground;
    } else if (c == ESC) { // a new sequence in place of this one
        m_sequenceStart = at;
        m_sequence.resize(0); // keeps its capacity
        m_state = State::escape;
    } else {
        control(c); // other controls act inside a sequence and leave it going
    }
}

void CursorStateFilter::restore(qsizetype sequenceStart, qsizetype end, Sink &sink)
{
    flushTo(sequenceStart, sink);
    restoreOriginMode(sink);
    flushTo(end, sink);
    restoreCharacterSets(sink);
}

void CursorStateFilter::restoreOriginMode(Sink &sink)
{
    // Origin mode first: switching it homes the cursor, which the restore then moves to its saved place.
    // Everything is stated again, whether or not it seems to differ, so that nothing depends on this
    // tracking and the engine agreeing on every reset.
    const char *mode = m_saved.originMode ? "\x1b[?6h" : "\x1b[?6l";
    sink.pass(mode, qsizetype(qstrlen(mode)));
}

void CursorStateFilter::restoreCharacterSets(Sink &sink)
{
    QByteArray sets;
    static const char designators[4] = {'(', ')', '*', '+'};
    for (int g = 0; g < 4; ++g)
        sets += QByteArray(1, ESC) + designators[g] + m_saved.charsets[size_t(g)];
    static const char *const shifts[4] = {"\x0f", "\x0e", "\x1bn", "\x1bo"};
    sets += shifts[m_saved.shiftedIn];
    sink.pass(sets.constData(), sets.size());
    m_modes = m_saved;
}

void CursorStateFilter::privateModes(bool set, const QList<int> &modes, qsizetype end, Sink &sink)
{
    // The engine reads only one mode of a sequence, and none of X10's: each mode goes to it in a sequence of
    // its own, in order, in place of the original.
    const bool rewrite = modes.size() > 1 || modes.contains(9);
    if (rewrite) {
        flushTo(m_sequenceStart, sink);
        m_flushed = end;
        // Controls inside the sequence act as they would have there.
        for (qsizetype k = m_sequenceStart; k < end; ++k) {
            const char c = m_buffer.at(k);
            if (static_cast<unsigned char>(c) < 0x20 && c != ESC)
                sink.pass(&c, 1);
        }
    }
    const char final = set ? 'h' : 'l';
    auto pass = [&sink](int mode, char f) {
        const QByteArray one = QByteArrayLiteral("\x1b[?") + QByteArray::number(mode) + f;
        sink.pass(one.constData(), one.size());
    };
    for (int mode : modes) {
        if (mode < 0)
            continue;
        const bool restores = !set && (mode == 1048 || mode == 1049);
        if (mode == 6) {
            m_modes.originMode = set;
        } else if ((mode == 1048 || mode == 1049) && set) {
            save();
        } else if (mode == 9 || mode == 1000 || mode == 1002 || mode == 1003) {
            m_x10Mouse = set && mode == 9;
        } else if (mode == 1005 || mode == 1006 || mode == 1015) {
            const MouseEncoding encoding = mode == 1005   ? MouseEncoding::utf8
                                           : mode == 1006 ? MouseEncoding::sgr
                                                          : MouseEncoding::urxvt;
            if (set)
                m_mouseEncoding = encoding;
            else if (m_mouseEncoding == encoding)
                m_mouseEncoding = MouseEncoding::x10;
        }
        if (!rewrite) {
            if (restores)
                restore(m_sequenceStart, end, sink);
            continue;
        }
        if (restores)
            restoreOriginMode(sink);
        // X10 mode replaces the engine's mouse modes, and its reset ends any of them, as in xterm.
        pass(mode == 9 ? 1000 : mode, mode == 9 ? 'l' : final);
        if (restores)
            restoreCharacterSets(sink);
    }
}

void CursorStateFilter::escapeDone(char final, qsizetype end, Sink &sink)
{
    if (m_sequence.isEmpty()) {
        switch (final) {
        case '7': save(); break;
        case '8': restore(m_sequenceStart, end, sink); break;
        case 'c': reset(); break;
        case 'n': m_modes.shiftedIn = 2; break;
        case 'o': m_modes.shiftedIn = 3; break;
        default: break;
        }
        return;
    }
    if (m_sequence.size() == 1) {
        const int g = m_sequence[0] == '('   ? 0
                      : m_sequence[0] == ')' ? 1
                      : m_sequence[0] == '*' ? 2
                      : m_sequence[0] == '+' ? 3
                                             : -1;
        if (g >= 0)
            m_modes.charsets[size_t(g)] = final;
    }
}

void CursorStateFilter::csiDone(char final, qsizetype end, Sink &sink)
{
    if (final != 'n' && final != 'r' && final != 'h' && final != 'l')
        return; // most sequences (colours, moves, erases) are the engine's alone
    const char leader = m_sequence.isEmpty() ? 0 : m_sequence[0];
    const bool isPrivate = leader == '?';
    const bool hasLeader = leader == '?' || leader == '<' || leader == '=' || leader == '>';
    const QByteArray body = hasLeader ? m_sequence.mid(1) : m_sequence;
    if (std::any_of(body.begin(), body.end(), [](char c) { return c >= 0x20 && c <= 0x2f; }))
        return; // with intermediates: nothing tracked here (libvterm's soft reset keeps these modes too)
    const QList<int> args = parameters(body);
    if (!hasLeader && final == 'n' && args.size() == 1 && args[0] == 6) {
        // Answered here instead of by the engine.
        flushTo(m_sequenceStart, sink);
        m_flushed = end;
        sink.reportCursorPosition(m_modes.originMode ? m_top : 0);
        return;
    }
    if (!hasLeader && final == 'r') { // DECSTBM, limited the way the engine limits it
        const int top = std::clamp(args.value(0, -1) < 1 ? 0 : args[0] - 1, 0, m_rows);
        const int bottom = args.size() < 2 || args[1] < 0 ? m_rows : std::min(args[1], m_rows);
        m_top = bottom <= top ? 0 : top;
        return;
    }
    if (isPrivate && (final == 'h' || final == 'l'))
        privateModes(final == 'h', args, end, sink);
}

void CursorStateFilter::feed(const QByteArray &bytes, Sink &sink)
{
    if (m_held.isEmpty()) {
        m_buffer = bytes;
    } else {
        m_buffer = m_held + bytes;
        m_held.clear();
    }
    m_flushed = 0;
    // A sequence held from the last chunk starts at 0; one that began in a chunk already passed on, before it.
    if (m_state != State::ground)
        m_sequenceStart = m_buffer.size() > bytes.size() ? 0 : -1;
    const char *data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        switch (m_state) {
        case State::ground: {
            // The common case: plain text up to the next escape or shift.
            if (c != ESC && c != 0x0e && c != 0x0f) {
                const qsizetype next =
                    std::find_if(data + i, data + size, [](char b) { return b == ESC || b == 0x0e || b == 0x0f; })
                    - data;
                i = next - 1;
                continue;
            }
            if (c == ESC) {
                m_state = State::escape;
                m_sequenceStart = i;
                m_sequence.resize(0); // keeps its capacity
            } else {
                control(c);
            }
            continue;
        }
        case State::stringEscape:
            if (c == '\\') {
                m_state = State::ground;
                continue;
            }
            m_state = State::escape; // ESC of the terminator starts a new sequence
            m_sequenceStart = i - 1;
            m_sequence.resize(0); // keeps its capacity
            [[fallthrough]];
        case State::escape:
        case State::escapeIntermediate:
            if (c < 0x20) {
                controlInSequence(c, i);
            } else if (c <= 0x2f) {
                m_sequence += char(c);
                m_state = State::escapeIntermediate;
            } else if (m_state == State::escape && c == '[') {
                m_state = State::csi;
            } else if (m_state == State::escape && (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_')) {
                m_state = State::string;
            } else if (c <= 0x7e) {
                m_state = State::ground;
                escapeDone(char(c), i + 1, sink);
            } else {
                m_state = State::ground;
            }
            continue;
        case State::csi:
        case State::csiIgnore:
            if (c < 0x20) {
                controlInSequence(c, i);
            } else if (c >= 0x40 && c <= 0x7e) {
                const bool read = m_state == State::csi;
                m_state = State::ground;
                // Only a few kinds of sequence are read here: the others (colours above all) are not copied.
                if (read && (c == 'n' || c == 'r' || c == 'h' || c == 'l')) {
                    // The parameters follow the '[' (only controls can stand between it and the ESC).
                    qsizetype k = m_sequenceStart + 1;
                    while (data[k] != '[')
                        ++k;
                    m_sequence.resize(0);
                    for (++k; k < i; ++k) {
                        if (static_cast<unsigned char>(data[k]) >= 0x20)
                            m_sequence += data[k];
                    }
                    csiDone(char(c), i + 1, sink);
                }
            } else if (m_state == State::csi && i - m_sequenceStart > longestHeldSequence) {
                m_state = State::csiIgnore;
            }
            continue;
        case State::string:
            if (c == 0x07 || c == 0x18 || c == 0x1a)
                m_state = State::ground;
            else if (c == ESC)
                m_state = State::stringEscape;
            continue;
        }
    }
    // An unfinished escape or control sequence waits for the rest; strings and text go on at once.
    const bool holding = m_state == State::escape || m_state == State::escapeIntermediate || m_state == State::csi;
    if (holding && m_sequenceStart >= m_flushed) {
        flushTo(m_sequenceStart, sink);
        m_held = m_buffer.mid(m_sequenceStart);
    } else {
        flushTo(size, sink);
        if (holding) // part of it went out already (a restore or report inside this chunk came first)
            m_state = m_state == State::csi ? State::csiIgnore : State::ground;
    }
    m_buffer.clear();
}
