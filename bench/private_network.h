// For the benchmarks that run the real adb: make sure the program runs inside a private network namespace
// (loopback only), by running itself again through tests/support/netns-run when it does not.
#pragma once

#include "simbox_support.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <unistd.h>
#include <vector>

// True inside the namespace. Otherwise it runs the program again through netnsRun and returns only when that
// failed (false, said on stderr). marker is an environment variable that tells the second run it is the second.
inline bool RunInPrivateNetwork(int argc, char **argv, const char *name, const char *marker, const char *netnsRun)
{
    QString why;
    if (simbox::insidePrivateNetwork(&why))
        return true;
    if (qEnvironmentVariableIsSet(marker)) {
        std::fprintf(stderr, "%s: no private network namespace: %s\n", name, qPrintable(why));
        return false;
    }
    qputenv(marker, "1");
    std::vector<char *> args{const_cast<char *>(netnsRun)};
    const QByteArray self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toLocal8Bit();
    args.push_back(const_cast<char *>(self.constData()));
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(netnsRun, args.data());
    std::fprintf(stderr, "%s: netns-run: ", name);
    std::perror(netnsRun);
    return false;
}
