/*
 * Hand-written text operations for the small JSON files: trimming and quote stripping, an
 * enclosure check, two splitters and escape decoding. Both splitters feed each character to a
 * StringState, which follows quotes and backslashes so separators inside strings are kept.
 * SplitJsonProperties cuts at commas outside strings and ignores nesting; SplitJsonObjects tracks
 * brace depth. ReadProperties chains the property splitter with ReadProperty and a callback.
 * Escapes stay as written through every step until DecodeEscapes is applied to a value.
 */
#include "domain/handjson.h"

namespace handjson {

QString Trim(const QString &text)
{
    // QChar::isSpace covers the Unicode separators (Zs, Zl, Zp) and the control white space, like the readers need.
    return text.trimmed();
}

QString StripQuotes(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // A whole run of quotes goes, so "\"\"a\"" gives "a"; text made only of quotes gives an empty
    // string.
    while (begin < end && text.at(begin) == u'"')
        ++begin;
    // The end > begin bound keeps the two loops from crossing on text made only of quotes.
    while (end > begin && text.at(end - 1) == u'"')
        --end;
    return text.mid(begin, end - begin);
}

QString Clean(const QString &text)
{
    // The second trim removes blanks that were inside the quotes, so " \" a \" " gives "a".
    return Trim(StripQuotes(Trim(text)));
}

namespace {

// Follows the strings of a JSON text one character at a time. A backslash escapes the next character, also outside
// strings.
class StringState {
public:
    // Takes the next character: true when it belongs to a string, a quote or an escape, so it never separates.
    bool Quoted(QChar c)
    {
        // The character after a backslash is taken whatever it is, so \" never toggles the string
        // state.
        if (escape_) {
            escape_ = false;
            return true;
        }
        if (c == u'\\') {
            escape_ = true;
            return true;
        }
        // A quote toggles the state and counts as quoted itself, so it always stays in the buffer.
        if (c == u'"') {
            inString_ = !inString_;
            return true;
        }
        return inString_;
    }

private:
    bool inString_ = false;
    bool escape_ = false;
};

} // namespace

std::optional<QString> Inside(const QString &text, QChar open, QChar close)
{
    const QString t = Trim(text);
    // The size check matters when open and close are the same character: a single quote both
    // starts and ends with itself but encloses nothing.
    if (!t.startsWith(open) || !t.endsWith(close) || t.size() < 2)
        return std::nullopt;
    // "{ a }" gives "a".
    return Trim(t.mid(1, t.size() - 2));
}

QStringList SplitJsonProperties(const QString &text)
{
    QStringList out;
    QString buffer;
    StringState strings;
    auto flush = [&] {
        const QString piece = Trim(buffer);
        if (!piece.isEmpty())
            out << piece;
        buffer.clear();
    };
    for (const QChar c : text) {
        // "\"k\": \"a,b\", \"n\": 1" splits into two pieces, because the first comma is inside a
        // string.
        if (strings.Quoted(c) || c != u',')
            buffer += c;
        else
            flush();
    }
    // The last piece has no comma after it, so it is flushed here; "a,,b" gives "a" and "b", since
    // empty pieces are dropped.
    flush();
    return out;
}

QStringList SplitJsonObjects(const QString &text)
{
    QStringList out;
    QString buffer;
    // Counts only braces outside strings; brackets do not change the depth.
    int depth = 0;
    StringState strings;
    for (const QChar c : text) {
        if (strings.Quoted(c)) {
            buffer += c;
        } else if (c == u'{') {
            ++depth;
            buffer += c;
        } else if (c == u'}') {
            --depth;
            buffer += c;
            // A piece ends only when the depth returns to 0, so nested objects stay inside their
            // parent's text.
            if (depth == 0) {
                out << Trim(buffer);
                buffer.clear();
            }
        } else if (c == u',' && depth == 0) {
            // separator between objects
        } else {
            buffer += c;
        }
    }
    // Text after the last closing brace never reaches the list.
    return out;
}

PropertyRead ReadProperty(const QString &property, QString *key, QString *value)
{
    const qsizetype colon = property.indexOf(u':');
    // colon <= 0 covers both no colon (-1) and a colon in first position.
    if (colon <= 0)
        return PropertyRead::Skip;
    // Only the first colon splits, so a value such as "12:30" keeps its colon.
    const QString k = Clean(property.left(colon));
    QString v = Clean(property.mid(colon + 1));
    // Clean has already removed quote runs, so a quote survives only behind a blank: `" "x" "`
    // cleans to `"x"` and gives x, while `" " "` cleans to a lone quote and fails below.
    if (v.startsWith(u'"') && v.endsWith(u'"')) {
        if (v.size() < 2)
            return PropertyRead::Failed;
        v = v.mid(1, v.size() - 2);
    }
    *key = k;
    *value = v;
    return PropertyRead::Ok;
}

bool ReadProperties(const QString &inside, const std::function<void(const QString &key, const QString &value)> &take)
{
    // Properties are handed over in text order, so when a later one fails, take has already
    // received the earlier ones.
    for (const QString &property : SplitJsonProperties(inside)) {
        QString key, value;
        switch (ReadProperty(property, &key, &value)) {
        case PropertyRead::Skip: continue;
        case PropertyRead::Failed: return false;
        case PropertyRead::Ok: take(key, value); break;
        }
    }
    return true;
}

namespace {

// The value of four hexadecimal digits at text[at], or -1.
int HexUnit(const QString &text, qsizetype at)
{
    if (at + 4 > text.size())
        return -1;
    int unit = 0;
    for (qsizetype i = at; i < at + 4; ++i) {
        const char16_t c = text.at(i).unicode();
        const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                          : c >= u'a' && c <= u'f' ? c - u'a' + 10
                          : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                   : -1;
        if (digit < 0)
            return -1;
        // "004A" builds up to 74.
        unit = unit * 16 + digit;
    }
    return unit;
}

} // namespace

QString DecodeEscapes(const QString &text)
{
    // Without a backslash the text is returned as it is.
    if (!text.contains(u'\\'))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash as the last character is copied, since nothing follows it.
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar e = text.at(i + 1);
        QChar plain;
        switch (e.unicode()) {
        case '"': plain = u'"'; break;
        case '\\': plain = u'\\'; break;
        case '/': plain = u'/'; break;
        case 'b': plain = u'\b'; break;
        case 'f': plain = u'\f'; break;
        case 'n': plain = u'\n'; break;
        case 'r': plain = u'\r'; break;
        case 't': plain = u'\t'; break;
        case 'u': {
            const int unit = HexUnit(text, i + 2);
            if (unit < 0)
                break;
            i += 5;
            if (QChar::isHighSurrogate(char16_t(unit)) && i + 2 < text.size() && text.at(i + 1) == u'\\'
                && text.at(i + 2) == u'u') {
                const int low = HexUnit(text, i + 3);
                if (low >= 0 && QChar::isLowSurrogate(char16_t(low))) {
                    out += QChar(char16_t(unit));
                    out += QChar(char16_t(low));
                    i += 6;
                    continue;
                }
            }
            // A surrogate without its partner becomes U+FFFD; any other unit is stored unchanged.
            out += QChar::isSurrogate(char16_t(unit)) ? QChar(QChar::ReplacementCharacter) : QChar(char16_t(unit));
            continue;
        }
        default: break;
        }
        // Unknown escapes such as \x leave plain null. The backslash is copied here and the next
        // character is handled in the next pass.
        if (plain.isNull()) {
            out += c; // not an escape: the backslash stays
            continue;
        }
        out += plain;
        // Skips the escape letter that was just consumed.
        ++i;
    }
    return out;
}

QString DecodeFileText(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    // Only one leading byte-order mark is removed; a second one stays in the text.
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    return QString::fromUtf8(view);
}

} // namespace handjson
