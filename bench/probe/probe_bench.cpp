// Benchmark of the probe.
//  1. Reading package files (open, label, main activity, icon decode and PNG encode) with the probe's reader,
//     against `aapt dump badging` on the same files, in this run: once in-process, and once as one process
//     per file like aapt (this program started with --read FILE), so that both pay for a process start.
//  2. Peak memory of the static ARM program under qemu-arm for a run of 100 packages, and of an empty run
//     (what qemu itself takes) for comparison.
// Besides the fixtures and Debian's framework-res.apk, it builds packages that stress one part each: a full
// central directory, a full-length archive comment, and large icons (PNG and JPEG).
#include "apk.h"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

using namespace morvane;
using Clock = std::chrono::steady_clock;

extern char **environ;

namespace {

// Opens the package and asks it for the label, the main activity and the PNG icon, throwing the
// results away. It returns false only when opening fails, so a package whose label or icon cannot
// be had still counts as read. Both the in-process timing and the `--read` child mode call it.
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

// Outcome of one child process: `status` as wait4 fills it (-1 until then) and `maxRssKb`, the
// child's peak resident set as rusage reports it.
struct Spawned {
    int status = -1;
    long maxRssKb = 0;
};

// Forks and runs argv with execve, which does not search PATH, so argv[0] must be a full path. An
// empty `env` means the child inherits this process's environment; a non-empty one replaces it
// entirely.
Spawned spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env = {},
              const std::string &cwd = "", const std::string &errPath = "")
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
        // All three standard streams go to /dev/null so that aapt's output never reaches the
        // terminal. When errPath is given, stderr is instead sent to that file, truncated, so
        // callgrind's summary can be read back.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (!errPath.empty()) {
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 2);
        }
        // A failed chdir ends the child with 126 and a failed execve with 127; callers see either
        // only as a non-zero status.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        ::execve(args[0], args.data(), env.empty() ? environ : envp.data());
        ::_exit(127);
    }
    Spawned s;
    // wait4 blocks until this one child ends and collects its rusage, whose ru_maxrss Linux gives
    // in kilobytes.
    rusage ru{};
    ::wait4(pid, &s.status, 0, &ru);
    s.maxRssKb = ru.ru_maxrss;
    return s;
}

double msOf(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Median wall time per file of one process per file, ours and aapt's started in turns so that both meet the
// same load.
std::pair<double, double> processMedians(const std::string &self, const std::vector<std::string> &files, int runs)
{
    // Each run times all files through this program, then all files through aapt, and records the
    // average per file for both. This expects at least one run and at least one file.
    std::vector<double> ours, theirs;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        for (const auto &f : files)
            spawn({self, "--read", f});
        auto t1 = Clock::now();
        for (const auto &f : files)
            spawn({"/usr/bin/aapt", "dump", "badging", f});
        auto t2 = Clock::now();
        // For example, 6 fixtures taking 30 ms in all give 5 ms per file.
        ours.push_back(msOf(t1 - t0) / files.size());
        theirs.push_back(msOf(t2 - t1) / files.size());
    }
    for (auto *v : {&ours, &theirs})
        std::sort(v->begin(), v->end());
    // The median is the middle element after sorting. With 15 runs that is index 7, the 8th
    // smallest; with an even count it is the upper of the two middle values.
    return {ours[ours.size() / 2], theirs[theirs.size() / 2]};
}

// Instructions of a process counted by callgrind (0 when valgrind is missing or fails).
double instructions(const std::vector<std::string> &argv, const std::string &log)
{
    // Callgrind's profile is discarded; only its summary on stderr matters, and spawn writes that
    // to `log`.
    std::vector<std::string> cmd = {PROBE_VALGRIND, "--tool=callgrind", "--callgrind-out-file=/dev/null"};
    cmd.insert(cmd.end(), argv.begin(), argv.end());
    // Returns 0 when valgrind is not configured or the profiled process fails, so the table then
    // shows 0 and a ratio of 0.
    if (std::string(PROBE_VALGRIND).empty() || spawn(cmd, {}, "", log).status != 0)
        return 0;
    std::ifstream in(log);
    std::string line;
    // The first line containing "refs:" is the summary. Only the digits after it are kept, so the
    // process-id prefix and thousands separators drop out: "==7== I   refs:   1,234,567" gives
    // 1234567.
    while (std::getline(in, line)) {
        const std::size_t at = line.find("refs:");
        if (at == std::string::npos)
            continue;
        std::string digits;
        for (char c : line.substr(at))
            if (c >= '0' && c <= '9')
                digits += c;
        return digits.empty() ? 0 : std::stod(digits);
    }
    return 0;
}

// Mean wall time per call, read from one clock sample before the loop and one after it.
template <class F>
double msPerCall(int iterations, F &&f)
{
    const auto t0 = Clock::now();
    for (int i = 0; i < iterations; ++i)
        f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / iterations;
}

// Path of the running executable, used to start this program again in `--read` mode; empty when
// readlink fails. readlink does not add a terminator, so the length n bounds the string.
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

// Two lowercase hex digits per byte, for example "ab" becomes "6162". This gives each package name
// a file name in the replay folder.
std::string hexName(const std::string &s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s)
        out += std::string{digits[c >> 4], digits[c & 15]};
    return out;
}

// Reads one archive entry of at most 64 MiB (64 << 20). An unopenable archive or a failed read
// yields an empty string, which cannot be told apart from an empty entry.
std::string entryOf(const std::string &apk, const std::string &name)
{
    auto archive = Archive::openFile(apk);
    if (!archive)
        return {};
    auto bytes = (*archive)->read(name, 64 << 20);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// `stored` selects method 0, no compression; otherwise the entry is deflated at the default level.
struct ZipEntry {
    std::string name, data;
    bool stored;
};

// Once any step fails, `ok` stays false and short-circuiting skips the remaining entries, but the
// archive is still closed. The comment goes into the end record only when it is non-empty. The
// result is true only if every step and the close succeeded.
bool writeZip(const std::string &path, const std::vector<ZipEntry> &entries, const std::string &comment = {})
{
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zf)
        return false;
    bool ok = true;
    for (const ZipEntry &e : entries) {
        zip_fileinfo info{};
        ok = ok
             && zipOpenNewFileInZip64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                      e.stored ? 0 : Z_DEFLATED, e.stored ? 0 : Z_DEFAULT_COMPRESSION, 0)
                    == ZIP_OK
             && zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size())) == ZIP_OK
             && zipCloseFileInZip(zf) == ZIP_OK;
    }
    return zipClose(zf, comment.empty() ? nullptr : comment.c_str()) == ZIP_OK && ok;
}

// An icon-like picture: smooth colour ramps inside a round shape, transparent around; `noisy` adds a little
// per-pixel noise, as a photograph has.
std::vector<std::uint8_t> iconPixels(int side, int channels, bool noisy)
{
    std::vector<std::uint8_t> px(std::size_t(side) * side * channels);
    // A fixed seed makes every run draw the same picture. The generator advances once per pixel
    // even when `noisy` is false.
    std::uint32_t seed = 12345;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            seed = seed * 1103515245u + 12345u;
            // The noise ranges from -8 to 7.
            const int noise = noisy ? int((seed >> 16) & 15) - 8 : 0;
            // Doubled, centred coordinates test whether a pixel lies inside a circle of diameter
            // `side`. For side 4 at pixel (0,0), dx = dy = -4 and 32 < 16 is false, so the corner
            // is transparent.
            const int dx = 2 * x - side, dy = 2 * y - side;
            const bool inside = std::int64_t(dx) * dx + std::int64_t(dy) * dy < std::int64_t(side) * side;
            std::uint8_t *p = &px[(std::size_t(y) * side + x) * channels];
            // Red ramps along x, green along y, and blue along the diagonal XOR 0x40; alpha is 255
            // inside the circle and 0 outside. With 3 channels alpha is dropped. The clamp keeps
            // noisy values within 0..255.
            const int v[4] = {x * 255 / side + noise, y * 255 / side + noise, ((x + y) * 255 / (2 * side)) ^ 0x40,
                              inside ? 255 : 0};
            for (int c = 0; c < channels; ++c)
                p[c] = static_cast<std::uint8_t>(std::clamp(v[c], 0, 255));
        }
    }
    return px;
}

// stb's write callback, appending each chunk to the std::string passed as context.
void appendTo(void *context, void *data, int size)
{
    static_cast<std::string *>(context)->append(static_cast<const char *>(data), static_cast<std::size_t>(size));
}

struct Generated {
    std::string manyEntries, longComment, png1024, jpeg1024, png2048;
};

// Builds the stress packages from the `filters` fixture's manifest and table (whose icon is
// res/drawable/icon.png), in a child process so that this one stays small for the memory runs.
Generated generate(const std::string &fixtures, const std::string &dir)
{
    // The paths are fixed before forking, so the parent returns them even when the child failed to
    // build some of the files.
    Generated g{dir + "/many-entries.apk", dir + "/long-comment.apk", dir + "/icon-png-1024.apk",
                dir + "/icon-jpeg-1024.apk", dir + "/icon-png-2048.apk"};
    const pid_t pid = ::fork();
    // The parent only reports a failure and carries on, so later measurements may meet missing
    // packages.
    if (pid != 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::printf("  (building the stress packages failed)\n");
        return g;
    }
    const std::string base = fixtures + "/filters.apk";
    const std::string manifest = entryOf(base, "AndroidManifest.xml"), table = entryOf(base, "resources.arsc");
    const std::string smallIcon = entryOf(base, "res/drawable/icon.png");
    // In every package the manifest is deflated while the table and icon are stored.
    auto apk = [&](const std::string &icon) {
        return std::vector<ZipEntry>{{"AndroidManifest.xml", manifest, false},
                                     {"resources.arsc", table, true},
                                     {"res/drawable/icon.png", icon, true}};
    };
    // The most entries a directory lists without ZIP64: the three that count come last.
    std::vector<ZipEntry> many;
    // 65531 empty stored assets plus the three real entries make 65534 entries.
    for (int i = 0; i < 65534 - 3; ++i)
        many.push_back({"assets/f" + std::to_string(i), "", true});
    for (ZipEntry &e : apk(smallIcon))
        many.push_back(e);
    // The row stride is side * 4 bytes. The stb-allocated buffer is copied into a string and then
    // freed with STBIW_FREE.
    auto png = [](int side) {
        const auto px = iconPixels(side, 4, false);
        int len = 0;
        unsigned char *mem = stbi_write_png_to_mem(px.data(), side * 4, side, side, 4, &len);
        std::string s(reinterpret_cast<const char *>(mem), static_cast<std::size_t>(len));
        STBIW_FREE(mem);
        return s;
    };
    std::string jpeg;
    const auto rgb = iconPixels(1024, 3, true);
    stbi_write_jpg_to_func(appendTo, &jpeg, 1024, 1024, 3, rgb.data(), 90);
    // 65535 bytes is the longest comment the end record's 16-bit length allows. The first failed
    // package stops the rest, and the child leaves through _exit with the status its parent
    // checks.
    const bool ok = writeZip(g.manyEntries, many) && writeZip(g.longComment, apk(smallIcon), std::string(65535, 'c'))
                    && writeZip(g.png1024, apk(png(1024))) && writeZip(g.jpeg1024, apk(jpeg))
                    && writeZip(g.png2048, apk(png(2048)));
    ::_exit(ok ? 0 : 1);
}

// Runs the ARM program under qemu over `apks` listed as packages; returns the peak resident size in KiB.
long armPeak(const std::vector<std::string> &apks, const std::string &root, double *seconds = nullptr)
{
    // Each call wipes `root` and rebuilds it: replay/list names the packages, and replay/path/<hex
    // name> holds each package's path line.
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
    const auto start = Clock::now();
    const Spawned s =
        spawn({PROBE_QEMU_ARM, PROBE_ARM_BINARY}, {"PATH=" PROBE_PM_STANDIN_DIR, "PM_REPLAY=" + replay}, work);
    if (seconds)
        *seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(s.status) || WEXITSTATUS(s.status) != 0)
        std::printf("  (qemu run ended with status %d)\n", s.status);
    // The peak is the qemu process's own maximum resident set, taken from wait4.
    return s.maxRssKb;
}

} // namespace

int main(int argc, char **argv)
{
    // Child mode used by processMedians and instructions: one read, exit status 0 or 1.
    if (argc == 3 && std::string(argv[1]) == "--read")
        return readOnce(argv[2]) ? 0 : 1;
    if (argc == 3 && std::string(argv[1]) == "--make") {
        // Only builds the stress packages into the folder, for measuring one of them by hand.
        generate(PROBE_FIXTURES, argv[2]);
        return 0;
    }

    const std::string fixtures = PROBE_FIXTURES;
    const std::string framework = "/usr/share/android-framework-res/framework-res.apk";
    std::vector<std::string> small;
    for (const char *n : {"locales", "utf16", "tomjerry", "filters", "alias", "xmlicon"})
        small.push_back(fixtures + "/" + n + ".apk");
    const std::string self = selfPath();

    // The process id keeps concurrent runs apart. The `-apks` folder sits beside `root` and lives
    // until the end, while `root` itself is removed after the memory runs.
    const std::string root = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/probe-bench-"
                             + std::to_string(::getpid());
    const std::string apks = root + "-apks";
    ::mkdir(apks.c_str(), 0755);
    const Generated gen = generate(fixtures, apks);

    // Memory first: a forked child's peak counts the parent's pages it copied before exec, so it is
    // measured while this process is still small.
    std::printf("Peak memory of the ARM program under qemu-arm (maximum resident set of the qemu process; wall\n"
                "time of the whole run, the pm stand-in's 101 runs included)\n");
    // The empty run is the baseline each later row subtracts from.
    const long empty = armPeak({}, root);
    std::printf("%-46s %8ld KiB\n", "no packages (qemu and the program alone)", empty);
    std::vector<std::string> hundredSmall;
    // Cycles through the six fixtures, i % 6, to make exactly 100 entries.
    for (int i = 0; i < 100; ++i)
        hundredSmall.push_back(small[i % small.size()]);
    const struct {
        const char *label;
        std::string extra;
    } memoryRows[] = {{"100 packages (the fixtures)", ""},
                      {"100 packages, one of them framework-res.apk", framework},
                      {"100 packages, one with 65534 entries", gen.manyEntries},
                      {"100 packages, one with a 2048x2048 PNG icon", gen.png2048}};
    for (const auto &row : memoryRows) {
        std::vector<std::string> list = hundredSmall;
        // The extra package replaces the last fixture, so each row still lists 100 packages.
        if (!row.extra.empty())
            list.back() = row.extra;
        double seconds = 0;
        const long peak = armPeak(list, root, &seconds);
        std::printf("%-46s %8ld KiB  (+%ld KiB)  %.2f s\n", row.label, peak, peak - empty, seconds);
    }
    std::system(("rm -rf '" + root + "'").c_str());
    std::printf("\nReading package files: probe reader vs aapt dump badging (ms per file; ratio = aapt / probe;\n"
                "process times are medians; instructions as callgrind counts them, whole processes)\n");
    std::printf("%-20s %10s %9s %9s %7s %7s %9s %9s %7s\n", "file", "in-process", "process", "aapt", "ratio", "r/proc",
                "Minstr", "aapt", "ratio");
    struct Set {
        std::string label;
        std::vector<std::string> files;
        int inProcess, processes;
    };
    // Each set gives its in-process iterations and its number of process runs; the heavier
    // packages get fewer of each.
    const Set sets[] = {{"6 fixtures", small, 300, 15},
                        {"framework-res.apk", {framework}, 10, 9},
                        {"65534 entries", {gen.manyEntries}, 10, 9},
                        {"65535-byte comment", {gen.longComment}, 300, 15},
                        {"1024x1024 PNG icon", {gen.png1024}, 20, 15},
                        {"1024x1024 JPEG icon", {gen.jpeg1024}, 20, 9},
                        {"2048x2048 PNG icon", {gen.png2048}, 5, 9}};
    const std::string log = apks + "/callgrind.log";
    for (const Set &set : sets) {
        // Mean time per pass divided by the number of files gives milliseconds per file.
        const double ours = msPerCall(set.inProcess,
                                      [&] {
                                          for (const auto &f : set.files)
                                              readOnce(f);
                                      })
                            / set.files.size();
        const auto [oursProc, aapt] = processMedians(self, set.files, set.processes);
        double ourInstr = 0, aaptInstr = 0;
        // Instruction counts are summed over the set's files, in millions. Every call overwrites
        // the same log file.
        for (const auto &f : set.files) {
            ourInstr += instructions({self, "--read", f}, log) / 1e6;
            aaptInstr += instructions({"/usr/bin/aapt", "dump", "badging", f}, log) / 1e6;
        }
        // Each ratio is aapt divided by ours; the instruction ratio shows 0 when our count is 0.
        std::printf("%-20s %10.3f %9.3f %9.3f %6.1fx %6.1fx %9.1f %9.1f %6.1fx\n", set.label.c_str(), ours, oursProc,
                    aapt, aapt / ours, aapt / oursProc, ourInstr, aaptInstr, ourInstr > 0 ? aaptInstr / ourInstr : 0.0);
    }
    // Removes the generated packages together with the callgrind log.
    std::system(("rm -rf '" + apks + "'").c_str());
    return 0;
}
