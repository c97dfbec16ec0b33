// A long build.prop, the text that fills the viewer in its test and in its benchmark alike.
#pragma once

#include <QString>

// A build.prop of about `bytes` bytes (ASCII: as many characters).
inline QString BuildProp(qsizetype bytes)
{
    QString text;
    text.reserve(bytes + 128);
    for (int i = 0; text.size() < bytes; ++i)
        text += QStringLiteral("ro.vendor.build.fingerprint.%1=Amlogic/p212/p212:9/PPR1.180610.011/%2:user\n")
                    .arg(i)
                    .arg(i * 7);
    return text;
}
