/*
 * Checks a UTF-8 byte stream chunk by chunk. decode() prepends any held-back bytes, then scans for
 * the first byte that is malformed or cut short, and returns the input unchanged when there is
 * none. Only then does it build a copy in which each malformed byte becomes U+FFFD, and a trailing
 * incomplete sequence is kept in m_carry for the next call. flush() turns a leftover carry into a
 * single replacement.
 */
#include "utf8_stream.h"

#include <cstring>

namespace {

const char replacement[] = "\xEF\xBF\xBD";

// Length of the well-formed sequence that starts at p (1..4), 0 when malformed, -1 when cut short by the end.
int sequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char b = p[0];
    int len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        len = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0)
            lo = 0xA0; // no overlong forms
        else if (b == 0xED)
            hi = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else
        return 0;
    for (int i = 1; i < len; ++i) {
        if (p + i >= end)
            return -1;
        const unsigned char c = p[i];
        // Only the second byte has a narrowed range. For example, E0 80 80 fails because 0x80 is
        // below 0xA0.
        if (c < (i == 1 ? lo : 0x80) || c > (i == 1 ? hi : 0xBF))
            return 0;
    }
    return len;
}

} // namespace

QByteArray Utf8Stream::decode(const QByteArray &chunk)
{
    QByteArray input;
    const QByteArray *in = &chunk;
    if (!m_carry.isEmpty()) {
        input = m_carry + chunk;
        m_carry.clear();
        in = &input;
    }
    const auto *begin = reinterpret_cast<const unsigned char *>(in->constData());
    const auto *end = begin + in->size();
    const auto *p = begin;
    // Fast path: everything well-formed is passed on without a copy. ASCII is skipped eight bytes at a time.
    while (p < end) {
        if (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, sizeof word);
            // Any byte with its top bit set makes the masked word non-zero, and the scan then
            // falls back to checking byte by byte.
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int len = sequenceLength(p, end);
        if (len <= 0)
            break;
        p += len;
    }
    if (p == end)
        return *in;

    QByteArray out;
    out.reserve(in->size() + 16);
    out.append(reinterpret_cast<const char *>(begin), p - begin);
    while (p < end) {
        const int len = sequenceLength(p, end);
        if (len > 0) {
            out.append(reinterpret_cast<const char *>(p), len);
            p += len;
        } else if (len < 0) {
            m_carry = QByteArray(reinterpret_cast<const char *>(p), end - p);
            break;
        } else {
            out.append(replacement, 3);
            // Only one byte is replaced and skipped, so the bytes after a bad lead are checked
            // again. For example, C0 41 gives U+FFFD followed by "A".
            ++p;
        }
    }
    return out;
}

QByteArray Utf8Stream::flush()
{
    QByteArray out;
    if (!m_carry.isEmpty())
        out.append(replacement, 3);
    m_carry.clear();
    return out;
}
