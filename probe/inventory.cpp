/*
 * Builds an inventory of installed apps and saves it as JSON. runProbe asks the package manager
 * for package names, resolves each one's APK path, and opens the APK for its label, main activity
 * and icon. It writes each icon as a PNG file, keeps its Base64 text and prints one line per
 * package. Finally it serialises every collected AppInfo and writes the result with replaceFile,
 * reporting failures as printed lines and returning 0 whenever it returns.
 */
#include "inventory.h"

#include "apk.h"
#include "base64.h"
#include "pmoutput.h"
#include "runner.h"
#include "text.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {

Result<std::vector<std::string>> getPackages()
{
    auto out = runCaptured({"pm", "list", "packages"});
    if (!out)
        return wrap("failed to execute 'pm list packages': ", out.error());
    return parsePackageList(*out);
}

Result<std::string> getApkPath(const std::string &packageName)
{
    auto out = runCaptured({"pm", "path", packageName});
    if (!out)
        return wrap("failed to execute 'pm path' for " + packageName + ": ", out.error());
    return parseApkPath(*out);
}

// Writes `data` to a temporary file beside `path` and renames it over `path`, so the target only
// ever receives complete contents; `sync` adds an fsync before the rename. Returns nothing on
// success, an error otherwise.
Status replaceFile(const std::string &path, std::span<const std::uint8_t> data, unsigned mode, bool sync)
{
    // The process ID and a per-call counter keep concurrent writers, in this process or another,
    // from choosing the same temporary name.
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // For "/d/x.json" in process 42 with counter 0 the temporary is "/d/.x.json.42.0.tmp"; keeping
    // it in the target's directory keeps the rename on one filesystem.
    const std::string temp =
        dir + "." + base + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
    // O_EXCL makes the open fail on an existing file of that name instead of writing into it.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0)
        return Error{"open " + path + ": " + std::strerror(errno)};
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero return is reported as EIO so the loop cannot spin; the temporary is removed so no
        // partial file remains.
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(temp.c_str());
            return Error{"write " + path + ": " + std::strerror(err)};
        }
        done += static_cast<std::size_t>(n);
    }
    // The descriptor is closed exactly once, whether the sync or the close fails.
    int err = sync && ::fsync(fd) != 0 ? errno : 0;
    // A close error is reported only when fsync did not already fail, so the first error's text is
    // kept.
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return Error{"write " + path + ": " + std::strerror(err)};
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        // errno is saved before unlink can change it.
        err = errno;
        ::unlink(temp.c_str());
        return Error{"rename " + path + ": " + std::strerror(err)};
    }
    return std::nullopt;
}

namespace {

// Writes the icon as PNG; returns the bytes written, or nothing on any failure.
std::optional<std::vector<std::uint8_t>> writeIcon(const ApkFile &apk, const std::string &packageName,
                                                   const std::string &iconPath)
{
    // The name comes from `pm` and becomes a file name: only a well-formed package name may.
    if (!isPackageName(packageName))
        return std::nullopt;
    auto png = apk.iconPng();
    if (!png)
        return std::nullopt;
    ::mkdir(kIconFolder, 0777);
    if (replaceFile(iconPath, *png, 0666, false))
        return std::nullopt;
    return std::move(*png);
}

} // namespace

Result<AppInfo> getAppInfo(const std::string &apkPath, const std::string &packageName)
{
    auto apk = ApkFile::open(apkPath);
    if (!apk)
        return wrap("failed to open APK file: ", apk.error());
    AppInfo info;
    info.PackageName = packageName;
    info.ApkPath = apkPath;
    auto label = (*apk)->label();
    // A missing label or main activity yields placeholder text instead of failing the package.
    info.AppName = label ? *label : "Unknown App";
    auto activity = (*apk)->mainActivity();
    info.MainActivity = activity ? *activity : "Unknown Activity";
    info.IconPath = std::string(kIconFolder) + "/" + packageName + ".png";
    if (auto png = writeIcon(**apk, packageName, info.IconPath))
        info.IconBase64 = base64Encode(*png);
    return info;
}

namespace {

void println(std::FILE *out, const std::string &line)
{
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
}

// A closed standard descriptor would be taken by the next file opened; keep all three open.
void keepStandardDescriptorsOpen()
{
    for (int fd = 0; fd <= 2; ++fd) {
        // F_GETFD fails with EBADF only for a descriptor that is not open.
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // open takes the lowest free descriptor, so when `fd` is the lowest closed one
            // /dev/null lands on it directly (n == fd) and no dup2 is needed.
            const int n = ::open("/dev/null", O_RDWR);
            if (n >= 0 && n != fd) {
                ::dup2(n, fd);
                ::close(n);
            }
        }
    }
}

} // namespace

int runProbe(std::FILE *out)
{
    try {
        keepStandardDescriptorsOpen();
        // With SIGPIPE ignored, writing to a closed output pipe fails with EPIPE instead of ending
        // the process.
        std::signal(SIGPIPE, SIG_IGN);
        auto packages = getPackages();
        if (!packages) {
            println(out, "Error getting packages: " + packages.error().text);
            std::fflush(out);
            return 0;
        }
        std::vector<AppInfo> apps;
        for (const std::string &name : *packages) {
            try {
                auto path = getApkPath(name);
                if (!path) {
                    println(out, path.error().text);
                    continue;
                }
                auto info = getAppInfo(*path, name);
                if (!info) {
                    println(out, info.error().text);
                    continue;
                }
                println(out, "Package: " + info->PackageName + ", APK Path: " + info->ApkPath
                                 + ", App Name: " + info->AppName + ", MainActivity: " + info->MainActivity
                                 + ", Icon Path: " + info->IconPath);
                apps.push_back(std::move(*info));
            } catch (const std::exception &e) {
                println(out, "failed to read package " + name + ": " + e.what());
            }
            // Flushing after each package makes its line visible before the next package is read.
            std::fflush(out);
        }
        std::string json;
        try {
            json = inventoryToJson(apps);
        } catch (const std::exception &e) {
            println(out, std::string("Error marshalling data to JSON: ") + e.what());
            std::fflush(out);
            return 0;
        }
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(json.data());
        if (auto err = replaceFile(kInventoryFile, {bytes, json.size()}, 0644, true))
            println(out, "Error writing JSON to file: " + err->text);
        else
            println(out, "Saved app information to app_info.json");
    } catch (const std::exception &e) {
        println(out, std::string("Error: ") + e.what());
    }
    std::fflush(out);
    return 0;
}

} // namespace morvane
