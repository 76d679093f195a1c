#include "SafeOutputFile.h"
#include "ToolProcess.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zolvan::host
{
namespace
{
    /** What a file that is not a regular one is, for a message. */
    juce::String kindOf (mode_t mode)
    {
        if (S_ISDIR (mode))
            return "a folder";
        if (S_ISCHR (mode) || S_ISBLK (mode))
            return "a device";
        if (S_ISFIFO (mode))
            return "a FIFO";
        if (S_ISSOCK (mode))
            return "a socket";
        return "not a regular file";
    }

    /** At most `bytes` bytes of UTF-8 text, cut before a character rather than inside one. */
    std::string utf8Prefix (const std::string& text, size_t bytes)
    {
        if (text.size() <= bytes)
            return text;
        while (bytes > 0 && (static_cast<unsigned char> (text[bytes]) & 0xc0u) == 0x80u)
            --bytes;
        return text.substr (0, bytes);
    }

    /** Whether this process holds `capability` (CAP_FOWNER, ...) in its user namespace; where
        that cannot be read, whether it is root. */
    bool holds (int capability)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
        if (::syscall (SYS_capget, &header, data) != 0)
            return ::geteuid() == 0;
        return (data[CAP_TO_INDEX (capability)].effective & CAP_TO_MASK (capability)) != 0;
    }

    /** Whether the user or group number `id`, as this process sees it, stands for one its user
        namespace maps (`mapFile`: /proc/self/uid_map or gid_map). One it does not map shows as
        the overflow number (65534), which is taken for unmapped unless the namespace maps that
        number itself. Without the file (no /proc) every number counts as mapped. */
    bool isMapped (const char* mapFile, unsigned long id)
    {
        std::unique_ptr<FILE, decltype (&std::fclose)> map (std::fopen (mapFile, "re"), &std::fclose);
        if (map == nullptr)
            return true;
        unsigned long inside = 0, outside = 0, count = 0;
        while (std::fscanf (map.get(), "%lu %lu %lu", &inside, &outside, &count) == 3)
            if (id >= inside && id - inside < count)
                return true;
        return false;
    }

    /** Whether this process may replace `file`, another user's, in a folder with the sticky bit:
        root, or any process holding the capability that stands for the owner in such checks. In
        a user namespace (unshare -r, a container) that capability counts only for a file whose
        owner and group the namespace maps. */
    bool mayReplaceOthersFile (const struct stat& file)
    {
        return holds (CAP_FOWNER) && isMapped ("/proc/self/uid_map", file.st_uid) && isMapped ("/proc/self/gid_map", file.st_gid);
    }

    /** Whether a file opened with O_TMPFILE as `fd` can be given a name: through /proc (the
        file's link there leads to it), or as a process holding the capability that linkat's
        AT_EMPTY_PATH asks for. */
    bool canBeNamed (int fd)
    {
        struct stat opened, throughProc;
        const auto link = "/proc/self/fd/" + std::to_string (fd);
        if (::fstat (fd, &opened) == 0 && ::stat (link.c_str(), &throughProc) == 0 && opened.st_ino == throughProc.st_ino && opened.st_dev == throughProc.st_dev)
            return true;
        return holds (CAP_DAC_READ_SEARCH);
    }

    /** Gives the unnamed file `fd` the name `path`, which must not exist. */
    bool name (int fd, const std::string& path)
    {
        const auto link = "/proc/self/fd/" + std::to_string (fd);
        return ::linkat (AT_FDCWD, link.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 || (errno != EEXIST && ::linkat (fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0);
    }

    /** `pattern` with its trailing XXXXXX made six random letters and digits. */
    std::string randomised (std::string pattern)
    {
        static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        unsigned char random[6]{};
        if (::getrandom (random, sizeof (random), 0) != (ssize_t) sizeof (random))
            for (auto& byte : random)
                byte = (unsigned char) std::rand();
        for (size_t i = 0; i < sizeof (random); ++i)
            pattern[pattern.size() - sizeof (random) + i] = letters[random[i] % (sizeof (letters) - 1)];
        return pattern;
    }

    /** A user's name, or their number where they have none. */
    juce::String userName (uid_t user)
    {
        struct passwd entry, *found = nullptr;
        char text[1024];
        if (::getpwuid_r (user, &entry, text, sizeof (text), &found) == 0 && found != nullptr)
            return juce::String::fromUTF8 (found->pw_name);
        return "user " + juce::String ((juce::int64) user);
    }

    // Writes reach the disk in pieces of this size, or larger ones at once.
    constexpr size_t bufferBytes = 1 << 16;
} // namespace

class SafeOutputFile::Stream final : public juce::OutputStream
{
public:
    explicit Stream (SafeOutputFile& fileToWrite) :
        file (fileToWrite) {}

    void flush() override { file.flushBuffer(); }
    bool setPosition (juce::int64 newPosition) override { return file.setPosition (newPosition); }
    juce::int64 getPosition() override { return file.position; }
    bool write (const void* data, size_t bytes) override { return file.write (data, bytes); }

private:
    SafeOutputFile& file;
};

SafeOutputFile::SafeOutputFile (const juce::File& target) :
    targetName (target.getFullPathName()), finalPath (targetName.toStdString())
{
    auto permissions = (mode_t) (0666 & ~fileCreationMask());

    struct stat there;
    const auto exists = ::lstat (finalPath.c_str(), &there) == 0;
    if (exists)
    {
        if (S_ISLNK (there.st_mode))
        {
            // The link stays, and the file it leads to is the one replaced.
            std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (finalPath.c_str(), nullptr), &std::free);
            if (resolved == nullptr || ::stat (resolved.get(), &there) != 0)
            {
                error = targetName + " is a symbolic link that leads to no file (" + juce::String (std::strerror (errno)) + "); --out takes a regular file, which it creates or replaces, or a link to one";
                return;
            }
            finalPath = resolved.get();
        }
        if (! S_ISREG (there.st_mode))
        {
            error = targetName + " is " + kindOf (there.st_mode) + "; --out takes a regular file, which it creates or replaces";
            return;
        }
        permissions = there.st_mode & 0777;
    }
    else if (errno != ENOENT)
    {
        failWith (errno);
        return;
    }

    // The folder is checked now, so that a render is not spent on an output that cannot be
    // written; the temporary file is made only when there is something to write into it, so
    // that a tool stopped before then leaves nothing behind.
    const auto slash = finalPath.rfind ('/');
    folder = finalPath.substr (0, slash + 1);
    if (::access (folder.c_str(), W_OK | X_OK) != 0)
    {
        failWith (errno);
        return;
    }
    // In a folder with the sticky bit, such as /tmp, a file may be replaced only by its owner or
    // the folder's; the rename would be refused after the whole render.
    struct stat folderStatus;
    const auto user = ::geteuid();
    if (exists && ::stat (folder.c_str(), &folderStatus) == 0 && (folderStatus.st_mode & S_ISVTX) != 0 && user != there.st_uid && user != folderStatus.st_uid && ! mayReplaceOthersFile (there))
    {
        const auto owner = isMapped ("/proc/self/uid_map", there.st_uid) ? userName (there.st_uid) : "a user this user namespace does not map";
        error = "cannot replace " + juce::String::fromUTF8 (finalPath.c_str()) + ": it belongs to " + owner + ", and in this folder (its sticky bit is set, as /tmp's is) only a file's owner may replace it; --out takes a new name there, or a file of yours";
        return;
    }
    mode = permissions;
}

bool SafeOutputFile::create()
{
    if (! isOk())
        return false;
    if (fd >= 0)
        return true;
    // A file with no name in the target's folder, so that the rename stays within one file system
    // and a tool that ends in any way, killed outright or crashed, leaves nothing: it is given a
    // name only when it is whole. Where the file system makes none (or it could not be named),
    // a hidden name beside the target, which a stopping signal removes; the target's own name in
    // it tells whose it is, should the tool be killed before it is removed.
    hiddenPattern = folder + "." + utf8Prefix (finalPath.substr (folder.size()), 200) + ".XXXXXX";
    fd = ::open (folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0 && ! canBeNamed (fd))
    {
        ::close (fd);
        fd = -1;
    }
    unnamed = fd >= 0;
    if (unnamed)
        writingUnnamedFile (true);
    else
    {
        auto pattern = hiddenPattern;
        fd = ::mkostemp (pattern.data(), O_CLOEXEC);
        if (fd < 0)
        {
            failWith (errno);
            return false;
        }
        temporaryPath = pattern;
        removeWhenStopped (temporaryPath);
    }
    if (::fchmod (fd, mode) != 0)
    {
        failWith (errno);
        return false;
    }
    buffer.reserve (bufferBytes);
    return true;
}

SafeOutputFile::~SafeOutputFile() { abandon(); }

std::unique_ptr<juce::OutputStream> SafeOutputFile::createStream() { return std::make_unique<Stream> (*this); }

void SafeOutputFile::failWith (int errorNumber)
{
    if (error.isEmpty())
        error = "cannot write " + targetName + ": " + juce::String (std::strerror (errorNumber));
    abandon();
}

void SafeOutputFile::abandon()
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
    if (! committed && ! temporaryPath.empty())
        ::unlink (temporaryPath.c_str());
    if (! committed && (unnamed || ! temporaryPath.empty()))
        keepWhenStopped();
    temporaryPath.clear();
}

bool SafeOutputFile::writeAll (const char* data, size_t bytes)
{
    while (bytes > 0)
    {
        const auto written = ::write (fd, data, bytes);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            failWith (errno);
            return false;
        }
        data += written;
        bytes -= (size_t) written;
    }
    return true;
}

bool SafeOutputFile::flushBuffer()
{
    if (fd < 0)
        return false;
    const auto ok = writeAll (buffer.data(), buffer.size());
    buffer.clear();
    return ok;
}

bool SafeOutputFile::write (const void* data, size_t bytes)
{
    if (fd < 0)
        return false;
    if (buffer.size() + bytes > bufferBytes && ! flushBuffer())
        return false;
    const auto* bytesIn = static_cast<const char*> (data);
    if (bytes >= bufferBytes)
    {
        if (! writeAll (bytesIn, bytes))
            return false;
    }
    else
        buffer.insert (buffer.end(), bytesIn, bytesIn + bytes);
    position += (juce::int64) bytes;
    return true;
}

bool SafeOutputFile::setPosition (juce::int64 newPosition)
{
    if (! flushBuffer())
        return false;
    if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
    {
        failWith (errno);
        return false;
    }
    position = newPosition;
    return true;
}

bool SafeOutputFile::commit()
{
    if (! flushBuffer())
        return false;
    // A full disk or a failing one may show only here: a file system may accept every write
    // into its cache and find no room for them when they are flushed, or when the file is closed.
    if (::fsync (fd) != 0)
    {
        failWith (errno);
        return false;
    }
    // The unnamed file gets its hidden name now, whole: the rename needs one. Only a tool killed
    // outright between this and the rename can leave it.
    while (unnamed && temporaryPath.empty())
    {
        auto path = randomised (hiddenPattern);
        removeWhenStopped (path);
        if (name (fd, path))
        {
            temporaryPath = path;
            writingUnnamedFile (false);
        }
        else if (errno != EEXIST)
        {
            failWith (errno);
            return false;
        }
    }
    const auto closed = ::close (fd);
    fd = -1;
    if (closed != 0 || ::rename (temporaryPath.c_str(), finalPath.c_str()) != 0)
    {
        failWith (errno);
        return false;
    }
    committed = true;
    keepWhenStopped();
    temporaryPath.clear();

    // The rename is on the disk once the folder is: without this a crash could bring back the
    // old file after the tool said it had written the new one. The file is in place either way.
    const auto folderFd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0)
    {
        ::fsync (folderFd);
        ::close (folderFd);
    }
    return true;
}
} // namespace zolvan::host
