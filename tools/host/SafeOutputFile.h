#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zolvan::host
{
/** A file the tools write whole or not at all. It is written into a new temporary file in the
    target's folder, and only a complete one, flushed to the disk and closed without error, is
    renamed over the target: until then the target, which may be the tool's own input, is as it
    was, and on any failure the temporary file is removed. The temporary file has no name
    (O_TMPFILE) until it is whole, so a process that ends in any way, kill -9 and a crash among
    them, leaves nothing of it. Where the file system makes no such file it has a hidden name
    from the start, which a signal that stops the tool removes too, once startToolProcess() has
    been called (kill -9 cannot be caught, and leaves it).

    The target must be a regular file or not exist; anything else there (a folder, a device, a
    FIFO) is refused at construction, before the tool does any work. A symbolic link is followed
    to the file it names, which is replaced and keeps the link; a link that leads to no file is
    refused. A replaced file keeps its permission bits. */
class SafeOutputFile
{
public:
    /** Checks the target and its folder; see isOk(). */
    explicit SafeOutputFile (const juce::File& target);
    /** Removes the temporary file unless it was committed. */
    ~SafeOutputFile();

    SafeOutputFile (const SafeOutputFile&) = delete;
    SafeOutputFile& operator= (const SafeOutputFile&) = delete;

    /** False once anything has failed. */
    bool isOk() const { return error.isEmpty(); }

    /** What to report when something failed: what it was, naming the target and the reason, or,
        where nothing failed here (a writer that refused its stream), that the target could not
        be written. */
    juce::String getError() const { return isOk() ? "cannot write " + targetName : error; }

    /** Creates the temporary file. False, with getError() set, when it cannot be created. */
    bool create();

    /** A stream into the temporary file that does not own it: this object must outlive it. A
        failed write fails every write after it, and getError() says why. Call create() first. */
    std::unique_ptr<juce::OutputStream> createStream();

    /** Writes out what is buffered, syncs and closes the temporary file and renames it over
        the target. False, with getError() set and the temporary file removed, on any failure. */
    bool commit();

private:
    class Stream;

    bool write (const void* data, size_t bytes);
    bool writeAll (const char* data, size_t bytes);
    bool setPosition (juce::int64 newPosition);
    bool flushBuffer();
    /** Records the first failure, with errno's text for it, and removes the temporary file. */
    void failWith (int errorNumber);
    /** Closes and removes the temporary file, unless it was committed. */
    void abandon();

    juce::String targetName, error;
    std::string finalPath, folder, hiddenPattern, temporaryPath;
    mode_t mode = 0;
    int fd = -1;
    bool committed = false, unnamed = false;
    std::vector<char> buffer;
    juce::int64 position = 0;
};
} // namespace zolvan::host
