/*
 * Gives the probe's tests their file-system and archive helpers: fixture paths, whole-file reads
 * and writes, existence and permission checks, reading and building ZIP archives through minizip's
 * unzip and zip interfaces, capturing a shell command's output, and a scoped temporary working
 * directory. Every helper reports failure by throwing std::runtime_error naming the path or entry,
 * so a test stops instead of going on with empty data. TempDir changes the process's working
 * directory, so relative paths a test writes land inside the temporary folder until the object is
 * destroyed.
 */
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>

namespace probetest {

std::string fixture(const std::string &name)
{
    // Joins the directory from the MORVANE_FIXTURES build definition with the name plus ".apk";
    // nothing checks that the file is there.
    return std::string(MORVANE_FIXTURES) + "/" + name + ".apk";
}

std::string frameworkRes()
{
    return "/usr/share/android-framework-res/framework-res.apk";
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string &path, const std::string &data)
{
    // The stream state is checked after writing, so both a failed open and a failed write throw;
    // trunc drops any earlier content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool exists(const std::string &path)
{
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

unsigned modeOf(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + path);
    // Masks off the file-type bits, leaving permissions plus set-ID and sticky bits: a plain 0644
    // file gives 0644.
    return st.st_mode & 07777;
}

std::string entryOf(const std::string &apk, const std::string &entry)
{
    unzFile zf = unzOpen64(apk.c_str());
    if (!zf)
        throw std::runtime_error("cannot open " + apk);
    std::string out;
    // The third argument 1 makes the name lookup case-sensitive; a missing or unopenable entry
    // throws after closing the archive, so a returned empty string means an empty entry.
    if (unzLocateFile(zf, entry.c_str(), 1) == UNZ_OK && unzOpenCurrentFile(zf) == UNZ_OK) {
        char buf[8192];
        int n;
        // Reads in 8 KiB chunks until unzReadCurrentFile returns 0 at the end of the entry or a
        // negative code.
        while ((n = unzReadCurrentFile(zf, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<std::size_t>(n));
        unzCloseCurrentFile(zf);
    } else {
        unzClose(zf);
        throw std::runtime_error("no " + entry + " in " + apk);
    }
    unzClose(zf);
    return out;
}

void makeZip(const std::string &path, const std::vector<std::pair<std::string, std::string>> &entries,
             const std::string &comment, bool stored)
{
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zf)
        throw std::runtime_error("cannot create " + path);
    for (const auto &[name, content] : entries) {
        zip_fileinfo info{};
        // Method and level 0 store the bytes unchanged; otherwise deflate at the default level.
        // Entries are written in vector order, with the zeroed zip_fileinfo giving all-zero date
        // and attribute fields.
        if (zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
                                  stored ? 0 : Z_DEFAULT_COMPRESSION, 0)
                != ZIP_OK
            || zipWriteInFileInZip(zf, content.data(), static_cast<unsigned>(content.size())) != ZIP_OK
            || zipCloseFileInZip(zf) != ZIP_OK)
            throw std::runtime_error("cannot write " + name + " into " + path);
    }
    // An empty comment passes nullptr, so no archive comment is written at all.
    if (zipClose(zf, comment.empty() ? nullptr : comment.c_str()) != ZIP_OK)
        throw std::runtime_error("cannot finish " + path);
}

std::string shellOutput(const std::string &command)
{
    // Only standard output is captured; the exit status from pclose is discarded, so a failing
    // command yields whatever it printed.
    FILE *p = ::popen(command.c_str(), "r");
    if (!p)
        throw std::runtime_error("cannot run " + command);
    std::string out;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

TempDir::TempDir()
{
    char buf[4096];
    // If getcwd fails, the destructor returns to "/" instead.
    previous_ = ::getcwd(buf, sizeof buf) ? buf : "/";
    const char *base = std::getenv("TMPDIR");
    // TMPDIR is used only when set and non-empty; mkdtemp replaces the XXXXXX in place, which is
    // why the string's writable buffer is passed.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/probe-test-XXXXXX";
    if (!::mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = templ;
    if (::chdir(path_.c_str()) != 0)
        throw std::runtime_error("chdir failed");
}

TempDir::~TempDir()
{
    (void)!::chdir(previous_.c_str());
    const std::string cmd = "rm -rf '" + path_ + "'";
    (void)!std::system(cmd.c_str());
}

} // namespace probetest
