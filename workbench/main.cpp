#include "mainwin.h"
#include "update_defaults.h"

#include <QApplication>

#include <csignal>

int main(int argc, char **argv)
{
    // Writing to a shell that has ended must report an error, not end the workbench.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    InstallUpdateDefaults(); // the maker's update addresses, before the window loads its settings
    MainWin window;
    window.show();
    return app.exec(); // not reached normally: closing the window ends the process
}
