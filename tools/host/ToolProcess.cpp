#include "ToolProcess.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zolvan::host
{
namespace
{
    mode_t creationMask = 022;

    // What the signal handler reads. It may run on any thread, in the middle of anything, so it
    // finds everything ready here: no allocation, no lock, only unlink, write and _exit.
    std::atomic<bool> pathKept{false};
    static_assert (std::atomic<bool>::is_always_lock_free);
    char keptPath[PATH_MAX];
    // "TOOL: stopped by SIGINT", one for each signal handled, made before any signal can come.
    constexpr int handledSignals[]{SIGINT, SIGTERM, SIGHUP};
    char stoppedMessages[std::size (handledSignals)][128];
    size_t stoppedLengths[std::size (handledSignals)]{};

    void say (const char* text, size_t length)
    {
        const auto written = ::write (STDERR_FILENO, text, length);
        (void) written;
    }

    void stop (int signalNumber)
    {
        for (size_t i = 0; i < std::size (handledSignals); ++i)
            if (handledSignals[i] == signalNumber)
                say (stoppedMessages[i], stoppedLengths[i]);
        // A path that is gone was renamed into place, or removed already: the output may be whole.
        const auto removed = pathKept.load (std::memory_order_acquire) && ::unlink (keptPath) == 0;
        static constexpr char nothingWritten[] = "; nothing was written\n";
        removed ? say (nothingWritten, sizeof (nothingWritten) - 1) : say ("\n", 1);
        // A stopped tool ends as a failed one does, with status 1 and what happened said, so that a
        // script tells it from a finished render by its status alone.
        ::_exit (1);
    }
} // namespace

void startToolProcess (const char* toolName)
{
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
    pathKept.store (true, std::memory_order_release);
}

void keepWhenStopped() { pathKept.store (false, std::memory_order_release); }
} // namespace zolvan::host
