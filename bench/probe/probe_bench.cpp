// Benchmark of the probe.
//  1. Reading package files (open, label, main activity, icon decode and PNG encode) with the probe's reader,
//     against `aapt dump badging` on the same files, in this run: once in-process, and once as one process
//     per file like aapt (this program started with --read FILE), so that both pay for a process start.
//  2. Peak memory of the static ARM program under qemu-arm for a run of 100 packages, and of an empty run
//     (what qemu itself takes) for comparison.
#include "apk.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace morvane;
using Clock = std::chrono::steady_clock;

extern char **environ;

namespace {

bool readOnce(const std::string &path)
{
    auto apk = ApkFile::open(path);
    if (!apk)
        return false;
    (void)(*apk)->label();
    (void)(*apk)->mainActivity();
    (void)(*apk)->iconPng();
    return true;
}

struct Spawned {
    int status = -1;
    long maxRssKb = 0;
};

Spawned spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env = {},
              const std::string &cwd = "")
{
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char *> envp;
    for (const auto &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        ::execve(args[0], args.data(), env.empty() ? environ : envp.data());
        ::_exit(127);
    }
    Spawned s;
    rusage ru{};
    ::wait4(pid, &s.status, 0, &ru);
    s.maxRssKb = ru.ru_maxrss;
    return s;
}

template <class F>
double msPerCall(int iterations, F &&f)
{
    const auto t0 = Clock::now();
    for (int i = 0; i < iterations; ++i)
        f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / iterations;
}

std::string selfPath()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

void writeFile(const std::string &path, const std::string &data)
{
    std::ofstream(path, std::ios::binary) << data;
}

std::string hexName(const std::string &s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s)
        out += std::string{digits[c >> 4], digits[c & 15]};
    return out;
}

// Runs the ARM program under qemu over `apks` listed as packages; returns the peak resident size in KiB.
long armPeak(const std::vector<std::string> &apks, const std::string &root)
{
    const std::string replay = root + "/replay", work = root + "/work";
    std::system(("rm -rf '" + root + "'").c_str());
    ::mkdir(root.c_str(), 0755);
    ::mkdir(replay.c_str(), 0755);
    ::mkdir((replay + "/path").c_str(), 0755);
    ::mkdir(work.c_str(), 0755);
    std::string list;
    for (std::size_t i = 0; i < apks.size(); ++i) {
        const std::string name = "bench.app" + std::to_string(i);
        list += "package:" + name + "\n";
        writeFile(replay + "/path/" + hexName(name), "package:" + apks[i] + "\n");
    }
    writeFile(replay + "/list", list);
    const Spawned s =
        spawn({PROBE_QEMU_ARM, PROBE_ARM_BINARY}, {"PATH=" PROBE_PM_STANDIN_DIR, "PM_REPLAY=" + replay}, work);
    if (!WIFEXITED(s.status) || WEXITSTATUS(s.status) != 0)
        std::printf("  (qemu run ended with status %d)\n", s.status);
    return s.maxRssKb;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string(argv[1]) == "--read")
        return readOnce(argv[2]) ? 0 : 1;

    const std::string fixtures = PROBE_FIXTURES;
    const std::string framework = "/usr/share/android-framework-res/framework-res.apk";
    std::vector<std::string> small;
    for (const char *n : {"locales", "utf16", "tomjerry", "filters", "alias", "xmlicon"})
        small.push_back(fixtures + "/" + n + ".apk");
    const std::string self = selfPath();

    // Memory first: a forked child's peak counts the parent's pages it copied before exec, so it is
    // measured while this process is still small.
    std::printf("Peak memory of the ARM program under qemu-arm (maximum resident set of the qemu process)\n");
    const std::string root = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/probe-bench-"
                             + std::to_string(::getpid());
    const long empty = armPeak({}, root);
    std::vector<std::string> hundredSmall, withFramework;
    for (int i = 0; i < 100; ++i)
        hundredSmall.push_back(small[i % small.size()]);
    withFramework = hundredSmall;
    withFramework.back() = framework;
    const long runSmall = armPeak(hundredSmall, root);
    const long runFramework = armPeak(withFramework, root);
    std::system(("rm -rf '" + root + "'").c_str());
    std::printf("%-46s %8ld KiB\n", "no packages (qemu and the program alone)", empty);
    std::printf("%-46s %8ld KiB  (+%ld KiB)\n", "100 packages (the fixtures)", runSmall, runSmall - empty);
    std::printf("%-46s %8ld KiB  (+%ld KiB)\n", "100 packages, one of them framework-res.apk", runFramework,
                runFramework - empty);
    std::printf("\nReading package files: probe reader vs aapt dump badging (ms per file; ratio = aapt / probe)\n");
    std::printf("%-22s %12s %12s %12s %10s %10s\n", "file", "in-process", "process", "aapt", "ratio", "ratio/proc");
    struct Set {
        std::string label;
        std::vector<std::string> files;
        int inProcess, processes;
    };
    const Set sets[] = {{"6 fixtures", small, 300, 10}, {"framework-res.apk", {framework}, 10, 5}};
    for (const Set &set : sets) {
        const double ours = msPerCall(set.inProcess,
                                      [&] {
                                          for (const auto &f : set.files)
                                              readOnce(f);
                                      })
                            / set.files.size();
        const double oursProc = msPerCall(set.processes,
                                          [&] {
                                              for (const auto &f : set.files)
                                                  spawn({self, "--read", f});
                                          })
                                / set.files.size();
        const double aapt = msPerCall(set.processes,
                                      [&] {
                                          for (const auto &f : set.files)
                                              spawn({"/usr/bin/aapt", "dump", "badging", f});
                                      })
                            / set.files.size();
        std::printf("%-22s %12.3f %12.3f %12.3f %9.1fx %9.1fx\n", set.label.c_str(), ours, oursProc, aapt, aapt / ours,
                    aapt / oursProc);
    }

    return 0;
}
