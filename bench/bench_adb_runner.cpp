// Overhead of one captured adb run through the workbench's runner, against `adb version` started directly
// (posix_spawn, stdout read to its end, waitpid) in the same run. `adb version` talks to no server.
#include "platform/process.h"
#include "shell/systemstandardio.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Times two ways of running `adb version` and prints their medians and ratio. `direct` spawns adb
// itself, while `runner` goes through SystemStandardIO::AdbCMDBackground. Each returns the elapsed
// nanoseconds, or -1 when the output lacks the version banner, and main stops with status 1 on the
// first -1. One untimed call of each comes before the timed rounds.
extern char **environ;

static qint64 direct(const QByteArray &adb)
{
    QElapsedTimer t;
    t.start();
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    char *argv[] = {const_cast<char *>(adb.constData()), const_cast<char *>("version"), nullptr};
    pid_t pid;
    posix_spawn(&pid, adb.constData(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent drops its copy of the write end so that read returns 0 once adb exits; while it
    // is open the loop would block forever.
    close(fds[1]);
    char buf[4096];
    QByteArray out;
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, n);
    close(fds[0]);
    int status;
    waitpid(pid, &status, 0);
    return out.contains("Android Debug Bridge") ? t.nsecsElapsed() : -1;
}

static qint64 runner()
{
    QElapsedTimer t;
    t.start();
    const QString out = SystemStandardIO::AdbCMDBackground(QString(), QStringLiteral("version"), QString());
    return out.contains(QLatin1String("Android Debug Bridge")) ? t.nsecsElapsed() : -1;
}

static double median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    // Takes the upper middle for even counts: sorted {1,2,3,4} gives index 2, so 3. An empty
    // vector gives 0.
    return v.empty() ? 0 : double(v[v.size() / 2]);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A non-numeric argument makes atoi return 0, which is raised to 1; with no argument there are
    // 200 rounds.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const QString adb = platform::FindAdb();
    if (adb.isEmpty()) {
        std::fprintf(stderr, "adb not found\n");
        return 1;
    }
    const QByteArray adbPath = adb.toLocal8Bit();
    std::vector<qint64> a, b;
    // The results are discarded.
    direct(adbPath); // warm the page cache
    runner();
    for (int i = 0; i < rounds; ++i) {
        // alternate the order so that neither side always runs second
        if (i % 2) {
            a.push_back(direct(adbPath));
            b.push_back(runner());
        } else {
            b.push_back(runner());
            a.push_back(direct(adbPath));
        }
        if (a.back() < 0 || b.back() < 0) {
            std::fprintf(stderr, "a run did not print the adb version\n");
            return 1;
        }
    }
    // Medians in nanoseconds, divided by 1e6 to give milliseconds.
    const double d = median(a) / 1e6, r = median(b) / 1e6;
    std::printf("adb: %s, %d rounds\n", adbPath.constData(), rounds);
    std::printf("direct `adb version`   median %.3f ms\n", d);
    std::printf("AdbCMDBackground       median %.3f ms\n", r);
    std::printf("runner / direct ratio  %.3f  (aim: at most 1.1)\n", r / d);
    return 0;
}
