/*
 * Provides the small text helpers behind the JSON-like readers. SplitJsonProperties and
 * SplitJsonObjects scan character by character and skip separators inside double-quoted strings,
 * treating a backslash as escaping the next character. ReadProperty splits one property at its
 * first colon and cleans both sides with Clean. It does not undo escapes; the callers do that
 * where they need it. DecodeFileText turns file bytes into text for the readers.
 */
#include "handjson.h"

namespace handjson {

QString Trim(const QString &text)
{
    // QChar::isSpace covers the Unicode separators (Zs, Zl, Zp) and the control white space, like the readers need.
    return text.trimmed();
}

// Removes every quote at each end, not just one. Examples: `""a""` gives a, and `"` alone gives an
// empty text.
QString StripQuotes(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u'"')
        ++begin;
    while (end > begin && text.at(end - 1) == u'"')
        --end;
    return text.mid(begin, end - begin);
}

QString Clean(const QString &text)
{
    // Example: `  " a "  ` becomes a, because it is trimmed, stripped of quotes, then trimmed
    // again.
    return Trim(StripQuotes(Trim(text)));
}

// Braces and brackets are not tracked, so a nested object's commas also split. Empty pieces are
// dropped.
QStringList SplitJsonProperties(const QString &text)
{
    QStringList out;
    QString buffer;
    bool inString = false;
    bool escape = false;
    for (const QChar c : text) {
        if (escape) {
            buffer += c;
            escape = false;
        } else if (c == u'\\') {
            buffer += c;
            escape = true;
        } else if (c == u'"') {
            buffer += c;
            inString = !inString;
        } else if (inString || c != u',') {
            buffer += c;
        } else {
            const QString piece = Trim(buffer);
            if (!piece.isEmpty())
                out << piece;
            buffer.clear();
        }
    }
    const QString piece = Trim(buffer);
    if (!piece.isEmpty())
        out << piece;
    return out;
}

// Emits an object each time the brace depth returns to zero. Text after the last closing brace is
// never emitted.
QStringList SplitJsonObjects(const QString &text)
{
    QStringList out;
    QString buffer;
    int depth = 0;
    bool inString = false;
    bool escape = false;
    for (const QChar c : text) {
        if (escape) {
            buffer += c;
            escape = false;
        } else if (c == u'\\') {
            buffer += c;
            escape = true;
        } else if (c == u'"') {
            buffer += c;
            inString = !inString;
        } else if (inString) {
            buffer += c;
        } else if (c == u'{') {
            ++depth;
            buffer += c;
        } else if (c == u'}') {
            --depth;
            buffer += c;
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
    return out;
}

PropertyRead ReadProperty(const QString &property, QString *key, QString *value)
{
    const qsizetype colon = property.indexOf(u':');
    // A property with no colon, or one starting with a colon, is skipped. Splitting at the first
    // colon keeps later colons, such as those in a URL, in the value.
    if (colon <= 0)
        return PropertyRead::Skip;
    const QString k = Clean(property.left(colon));
    QString v = Clean(property.mid(colon + 1));
    if (v.startsWith(u'"') && v.endsWith(u'"')) {
        // This can only be a single quote left by Clean. Example: `" " "` strips to ` " ` and
        // trims to `"`, so the property fails.
        if (v.size() < 2)
            return PropertyRead::Failed;
        v = v.mid(1, v.size() - 2);
    }
    *key = k;
    *value = v;
    return PropertyRead::Ok;
}

QString DecodeFileText(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    // Removes a UTF-8 byte-order mark only when the text starts with one; the rest is decoded as
    // UTF-8.
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    return QString::fromUtf8(view);
}

} // namespace handjson
