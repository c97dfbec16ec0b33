// Every kind of quoting the workbench does, in one place: Windows command-line arguments (the adb command texts
// are built in that form and split back into argv here) and words of a POSIX shell line.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Splits a command-line text into argv the way Windows programs read their command line: blanks and tabs
// separate arguments outside quotes, a double quote starts or ends a quoted part (an unterminated one runs to
// the end), 2n backslashes before a quote give n backslashes, 2n+1 give n and a literal quote, and backslashes
// anywhere else are plain characters. "" outside quotes is an empty argument.
QStringList SplitWindowsCommandLine(const QString &text);

enum class WindowsQuoting {
    WhenNeeded, // only an empty argument or one holding white space or a double quote is put in quotes
    Always,     // always in double quotes
};
// Quotes one argument so that SplitWindowsCommandLine gives it back unchanged as one element, whatever it
// holds: inside the quotes, backslashes before a quote and at the end are doubled and inner quotes escaped.
QString QuoteWindowsArgument(const QString &argument, WindowsQuoting mode = WindowsQuoting::WhenNeeded);

// The text as one word of a POSIX shell line: in single quotes, an inner ' written as '\''. Nothing inside it
// (blanks, ";", "$( )", backquotes, quotes, line breaks) is interpreted by the shell.
QString ShellQuote(const QString &text);

} // namespace platform
