#include "ToolProcess.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace zolvan::host
{
namespace
{
    mode_t creationMask = 022;

    // What the signal handler reads. It may run on any thread, in the middle of anything, so it
    // finds everything ready here: no allocation, no lock, only unlink, write and _exit.
    std::atomic<bool> pathKept{false}, pathEverKept{false};
    static_assert (std::atomic<bool>::is_always_lock_free);
    char keptPath[PATH_MAX];
    const char* name = program_invocation_short_name; // until startToolProcess names the tool
    std::atomic<bool> memoryRanOut{false};
    // "TOOL: stopped by SIGINT", one for each signal handled, made before any signal can come.
    constexpr int handledSignals[]{SIGINT, SIGTERM, SIGHUP};
    char stoppedMessages[std::size (handledSignals)][128];
    size_t stoppedLengths[std::size (handledSignals)]{};

    void say (const char* text, size_t length)
    {
        const auto written = ::write (STDERR_FILENO, text, length);
        (void) written;
    }

    /** Removes the temporary file being written, if any, ends the line said so far with
        "; nothing was written" when that is so, and ends the tool with status 1. A path that is
        gone was renamed into place, or removed already: the output may be whole. `noneBegunToo`
        also counts a run that never began a file as having written nothing. */
    [[noreturn]] void removeAndEnd (bool noneBegunToo)
    {
        const auto removed = pathKept.load (std::memory_order_acquire) && ::unlink (keptPath) == 0;
        static constexpr char nothingWritten[] = "; nothing was written\n";
        removed || (noneBegunToo && ! pathEverKept.load()) ? say (nothingWritten, sizeof (nothingWritten) - 1) : say ("\n", 1);
        ::_exit (1);
    }

    void stop (int signalNumber)
    {
        for (size_t i = 0; i < std::size (handledSignals); ++i)
            if (handledSignals[i] == signalNumber)
                say (stoppedMessages[i], stoppedLengths[i]);
        // A stopped tool ends as a failed one does, with status 1 and what happened said, so that a
        // script tells it from a finished render by its status alone.
        removeAndEnd (false);
    }

    /** An exception that no catch could reach: one thrown through a function that may not throw
        (a destructor, as the framework unloads a module), or before the tool's own catch runs.
        Running out of memory is the usual one, and is said as the tool's catch says it; either
        way the file being written is removed and the tool ends with status 1. */
    [[noreturn]] void terminated()
    {
        const char* what = "stopped by an error it could not recover from";
        try
        {
            if (const auto failure = std::current_exception())
                std::rethrow_exception (failure);
        }
        catch (const std::bad_alloc&)
        {
            what = "out of memory";
        }
        catch (...)
        {
        }
        // A second exception thrown while the first unwinds ends the process with neither in
        // hand; an allocation that failed before it is what began it.
        if (std::current_exception() == nullptr && memoryRanOut.load())
            what = "out of memory";
        say (name, std::strlen (name));
        say (": ", 2);
        say (what, std::strlen (what));
        removeAndEnd (true);
    }

    // Before main, too: the framework's static objects allocate as the tool starts.
    [[gnu::constructor (101)]] void endTerminateWithStatus1()
    {
        std::set_terminate (terminated);
        std::set_new_handler ([]
                              {
            memoryRanOut.store (true);
            throw std::bad_alloc(); });
    }
} // namespace

void startToolProcess (const char* toolName)
{
    name = toolName;

    std::signal (SIGXFSZ, SIG_IGN);

    creationMask = ::umask (0);
    ::umask (creationMask);

    for (size_t i = 0; i < std::size (handledSignals); ++i)
    {
        const auto length = std::snprintf (stoppedMessages[i], sizeof (stoppedMessages[i]), "%s: stopped by SIG%s", toolName, sigabbrev_np (handledSignals[i]));
        stoppedLengths[i] = length > 0 ? std::min ((size_t) length, sizeof (stoppedMessages[i]) - 1) : 0;
    }

    struct sigaction action;
    std::memset (&action, 0, sizeof (action));
    action.sa_handler = stop;
    sigemptyset (&action.sa_mask);
    for (const auto signalNumber : handledSignals)
        sigaddset (&action.sa_mask, signalNumber);
    for (const auto signalNumber : handledSignals)
    {
        struct sigaction before;
        if (::sigaction (signalNumber, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction (signalNumber, &action, nullptr);
    }
}

mode_t fileCreationMask() { return creationMask; }

void removeWhenStopped (const std::string& path)
{
    pathKept.store (false, std::memory_order_release);
    if (path.size() >= sizeof (keptPath))
        return;
    std::memcpy (keptPath, path.c_str(), path.size() + 1);
    pathEverKept.store (true);
    pathKept.store (true, std::memory_order_release);
}

void keepWhenStopped() { pathKept.store (false, std::memory_order_release); }
} // namespace zolvan::host
