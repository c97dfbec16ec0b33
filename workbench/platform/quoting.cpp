#include "quoting.h"

#include <algorithm>

namespace platform {

QString QuoteWindowsArgument(const QString &argument, WindowsQuoting mode)
{
    // ASCII white space (what the splitter or a console would take apart) and the quote itself.
    static const QString special = QStringLiteral(" \t\n\v\f\r\"");
    const auto needsQuotes = [](QChar c) { return special.contains(c); };
    if (mode == WindowsQuoting::WhenNeeded && !argument.isEmpty()
        && std::none_of(argument.begin(), argument.end(), needsQuotes))
        return argument;

    // Backslashes are literal except in a run that ends at a quote: such a run is doubled, and the quote
    // itself is escaped; a run at the very end is doubled because the closing quote follows it.
    QString quoted = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        quoted += QString(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        quoted += c;
        backslashes = 0;
    }
    quoted += QString(backslashes * 2, u'\\');
    quoted += u'"';
    return quoted;
}

QStringList SplitWindowsCommandLine(const QString &text)
{
    QStringList args;
    QString current;
    bool inToken = false;
    bool inQuotes = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text.at(i);
        if (c == u'\\') {
            qsizetype count = 0;
            while (i < n && text.at(i) == u'\\') {
                ++count;
                ++i;
            }
            inToken = true;
            if (i < n && text.at(i) == u'"') {
                current.append(QString(count / 2, u'\\'));
                if (count % 2 == 1) {
                    current.append(u'"');
                    ++i;
                }
                // an even count leaves the quote to the next round, where it toggles
            } else {
                current.append(QString(count, u'\\'));
            }
            continue;
        }
        if (c == u'"') {
            inQuotes = !inQuotes;
            inToken = true;
            ++i;
            continue;
        }
        if ((c == u' ' || c == u'\t') && !inQuotes) {
            if (inToken) {
                args.append(current);
                current.clear();
                inToken = false;
            }
            ++i;
            continue;
        }
        current.append(c);
        inToken = true;
        ++i;
    }
    if (inToken)
        args.append(current);
    return args;
}

QString ShellQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace platform
