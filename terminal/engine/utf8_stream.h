// The session output's UTF-8 check: keeps characters split between chunks whole and replaces malformed bytes.
// Bytes in, bytes out; the engine does the decoding itself.
#pragma once

#include <QByteArray>

// Streaming UTF-8 check of a byte stream: well-formed text passes as it is, each malformed sequence becomes
// U+FFFD, and a sequence cut at the end of a chunk is held back until the next chunk completes it. The result
// is exactly the UTF-8 encoding of what a streaming decoder would produce, without the round trip through
// UTF-16.
class Utf8Stream {
public:
    QByteArray decode(const QByteArray &chunk);
    // Whatever is still held back, as replacement characters (at the end of the stream).
    QByteArray flush();

private:
    QByteArray m_carry;
};
