// Test helper: starts one captured run of its arguments (joined by single spaces), prints the run's
// process id and waits. The test kills this helper to see what becomes of the run.
#include "services/captured_run.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CapturedRun run(app.arguments().mid(1).join(QLatin1Char(' ')));
    run.start();
    std::printf("%lld\n", static_cast<long long>(run.processId()));
    std::fflush(stdout);
    return app.exec();
}
