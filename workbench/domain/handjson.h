// The workbench's own small JSON text readers: no general parser, only the text operations and the two splitters
// below. They define exactly which file contents the mirroring files and the update settings accept. Only
// DecodeEscapes decodes escape sequences; everything else leaves a backslash and the character after it as written.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace handjson {

// Removes every Unicode white-space character at both ends.
QString Trim(const QString &text);
// Removes every double quote at both ends (a whole run of them, not only one).
QString StripQuotes(const QString &text);
// Trim, strip quotes, trim again.
QString Clean(const QString &text);
// The text between the enclosing open and close characters, trimmed; none when the trimmed text is not enclosed.
std::optional<QString> Inside(const QString &text, QChar open, QChar close);

// Splits the inside of one object (without its outer braces) into its property texts ("key": value) at every
// comma outside a string. Braces and brackets are not tracked. A backslash escapes the next character, also
// outside strings. Pieces are trimmed; empty pieces are dropped.
QStringList SplitJsonProperties(const QString &text);

// Splits the inside of an array into the texts of its objects: a piece ends at the "}" that brings the brace
// depth back to 0. Commas at depth 0 are dropped; any other text between objects starts the next object's text;
// an unterminated rest is dropped.
QStringList SplitJsonObjects(const QString &text);

enum class PropertyRead {
    Ok,     // key and value were set
    Skip,   // no colon, or the colon is the first character: the property is ignored
    Failed, // the value is a lone double quote after cleaning: the reading of this property fails
};

// Reads one property text: the key is the cleaned text before the first colon, the value the cleaned text after it,
// with one more pair of enclosing double quotes removed when it begins and ends with one.
PropertyRead ReadProperty(const QString &property, QString *key, QString *value);

// Reads the properties of one object's inside (SplitJsonProperties, then ReadProperty) in order and hands each key
// and value to take; skipped properties are passed over. Stops at the first property that fails and returns false;
// true when none failed.
bool ReadProperties(const QString &inside, const std::function<void(const QString &key, const QString &value)> &take);

// Decodes the standard JSON escapes of a string value: \" \\ \/ \b \f \n \r \t and \uXXXX (a surrogate pair
// of two \u escapes gives one character; a lone surrogate gives U+FFFD). A backslash before anything else, or a
// \u without four hexadecimal digits, stays as written.
QString DecodeEscapes(const QString &text);

// Decodes a whole file's bytes as UTF-8, skipping one leading byte-order mark.
QString DecodeFileText(const QByteArray &bytes);

} // namespace handjson
