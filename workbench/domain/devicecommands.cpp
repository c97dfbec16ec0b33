/*
 * Turns the path confirmed in the send dialog into the source to push, mapping a trailing
 * single-blank name back to its folder.
 */
#include "domain/devicecommands.h"

namespace devicecommands {

QString SendSourceFromDialog(const QString &chosenPath)
{
    const qsizetype slash = chosenPath.lastIndexOf(u'/');
    if (slash >= 0 && chosenPath.mid(slash + 1) == QLatin1String(" "))
        return slash == 0 ? QStringLiteral("/") : chosenPath.left(slash); // the root keeps its "/"
    return chosenPath;
}

} // namespace devicecommands
