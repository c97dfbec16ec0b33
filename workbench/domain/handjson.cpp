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
    while (begin < end && text.at(begin) == u'"')
        ++begin;
    while (end > begin && text.at(end - 1) == u'"')
        --end;
    return text.mid(begin, end - begin);
}

QString Clean(const QString &text)
{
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
        if (escape_) {
            escape_ = false;
            return true;
        }
        if (c == u'\\') {
            escape_ = true;
            return true;
        }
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
    if (!t.startsWith(open) || !t.endsWith(close) || t.size() < 2)
        return std::nullopt;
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
        if (strings.Quoted(c) || c != u',')
            buffer += c;
        else
            flush();
    }
    flush();
    return out;
}

QStringList SplitJsonObjects(const QString &text)
{
    QStringList out;
    QString buffer;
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
    if (colon <= 0)
        return PropertyRead::Skip;
    const QString k = Clean(property.left(colon));
    QString v = Clean(property.mid(colon + 1));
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

QString DecodeFileText(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    return QString::fromUtf8(view);
}

} // namespace handjson
