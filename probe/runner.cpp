/*
 * Finds a program along a colon-separated search path and runs it with fork and execve, returning
 * what it wrote to standard output. runCaptured resolves argv[0] through findProgram and prepares
 * every argument, descriptor and pipe before forking; the child only redirects descriptors and
 * execs. A second close-on-exec pipe carries the child's errno back: a successful exec closes it,
 * so the parent reads end-of-file. The parent reads that pipe first, then standard output to its
 * end, then reaps the child and turns its status into the result.
 */
#include "runner.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace morvane {

namespace {

// stat follows symbolic links, so a link to an executable regular file counts; directories and
// files this process may not execute are refused.
bool isExecutableFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string errnoText(int err)
{
    return std::strerror(err);
}

// Owns one descriptor and closes it when destroyed, so each early return in runCaptured releases
// whatever was opened so far; reset marks it -1 so the destructor never closes twice.
class Fd {
public:
    explicit Fd(int fd = -1)
        : fd_(fd)
    {
    }
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

} // namespace

std::optional<std::string> findProgram(const std::string &name, const std::optional<std::string> &searchPath)
{
    if (name.empty())
        return std::nullopt;
    if (name.find('/') != std::string::npos)
        return isExecutableFile(name) ? std::optional<std::string>(name) : std::nullopt;
    const std::string dirs = searchPath ? *searchPath : kDefaultSearchPath;
    std::size_t start = 0;
    // The loop runs while start <= size, so a trailing colon yields one last empty entry: "/a::b:"
    // gives "/a", "", "b" and "", and only "/a" is searched.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') {
            // A slash is added only when the entry lacks one: "/bin/" and "/bin" both give
            // "/bin/pm" for pm.
            const std::string candidate = dir + (dir.back() == '/' ? "" : "/") + name;
            if (isExecutableFile(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

Result<std::string> runCaptured(const std::vector<std::string> &argv)
{
    if (argv.empty())
        return Error{"exec: no program"};
    const char *pathEnv = std::getenv("PATH");
    // An unset PATH passes nullopt so the default path applies; a PATH that is set but empty finds
    // nothing.
    const auto program = findProgram(argv[0], pathEnv ? std::optional<std::string>(pathEnv) : std::nullopt);
    if (!program)
        return Error{"exec: " + std::string("\"") + argv[0] + "\": executable file not found in PATH"};

    // Everything the child needs is prepared before fork: after it only async-signal-safe calls run.
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    Fd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (devNull.get() < 0)
        return Error{"open /dev/null: " + errnoText(errno)};
    int outPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return Error{"pipe: " + errnoText(errno)};
    Fd outRead(outPipe[0]), outWrite(outPipe[1]);
    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
        return Error{"pipe: " + errnoText(errno)};
    Fd errRead(errPipe[0]), errWrite(errPipe[1]);

    const pid_t pid = ::fork();
    if (pid < 0)
        return Error{"fork/exec " + *program + ": " + errnoText(errno)};
    if (pid == 0) {
        // Reset because an ignored SIGPIPE would survive exec into the program, while a handled
        // one reverts on exec anyway.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &dfl, nullptr);
        // On failure the errno goes back through errPipe and _exit skips atexit handlers in the
        // forked copy.
        if (::dup2(devNull.get(), 0) < 0 || ::dup2(outWrite.get(), 1) < 0 || ::dup2(devNull.get(), 2) < 0) {
            const int err = errno;
            (void)!::write(errWrite.get(), &err, sizeof err);
            ::_exit(127);
        }
        // dup2 onto the same number keeps close-on-exec: clear it for the three standard descriptors.
        for (int fd = 0; fd <= 2; ++fd)
            ::fcntl(fd, F_SETFD, 0);
        ::execve(program->c_str(), args.data(), environ);
        const int err = errno;
        (void)!::write(errWrite.get(), &err, sizeof err);
        ::_exit(127);
    }
    // The parent must drop its copies of both write ends, or neither read below would see
    // end-of-file while the parent itself still holds a writer.
    outWrite.reset();
    errWrite.reset();

    int childErr = 0;
    ssize_t got;
    do {
        got = ::read(errRead.get(), &childErr, sizeof childErr);
    } while (got < 0 && errno == EINTR);
    // Zero bytes means exec succeeded and close-on-exec shut the pipe; a full int means the child
    // sent its errno. A short read counts as success.
    const bool execFailed = got == static_cast<ssize_t>(sizeof childErr);

    std::string output;
    if (!execFailed) {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(outRead.get(), buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            output.append(buf, static_cast<std::size_t>(n));
        }
    }
    // Closing before waiting means a child still writing after a read error gets SIGPIPE, left at
    // its default, instead of blocking, so waitpid can return.
    outRead.reset();

    int status = 0;
    // The child is reaped even when exec failed, before that error is returned.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return Error{"wait: " + errnoText(errno)};
    }
    if (execFailed)
        return Error{"fork/exec " + *program + ": " + errnoText(childErr)};
    // Output is returned only for exit status 0; exit 1, for example, gives "exit status 1" and
    // the output is dropped.
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) != 0)
            return Error{"exit status " + std::to_string(WEXITSTATUS(status))};
        return output;
    }
    if (WIFSIGNALED(status))
        return Error{"signal: " + std::string(::strsignal(WTERMSIG(status)))};
    return Error{"unexpected wait status " + std::to_string(status)};
}

} // namespace morvane
