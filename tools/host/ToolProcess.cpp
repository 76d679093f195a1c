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
    char stoppedMessage[256];
    size_t stoppedMessageLength = 0;

    void stop (int signalNumber)
    {
        // A path that is gone was renamed into place, or removed already: nothing more to say.
        if (pathKept.load (std::memory_order_acquire) && ::unlink (keptPath) == 0)
        {
            const auto written = ::write (STDERR_FILENO, stoppedMessage, stoppedMessageLength);
            (void) written;
        }
        // The status a shell shows for a command the signal stopped, given as an exit rather
        // than by the signal's own ending: the tool ends with a status on every path.
        ::_exit (128 + signalNumber);
    }
} // namespace

void startToolProcess (const char* toolName)
{
    std::signal (SIGXFSZ, SIG_IGN);

    creationMask = ::umask (0);
    ::umask (creationMask);

    const auto length = std::snprintf (stoppedMessage, sizeof (stoppedMessage), "%s: stopped; nothing was written\n", toolName);
    stoppedMessageLength = length > 0 ? std::min ((size_t) length, sizeof (stoppedMessage) - 1) : 0;

    struct sigaction action;
    std::memset (&action, 0, sizeof (action));
    action.sa_handler = stop;
    sigemptyset (&action.sa_mask);
    for (const auto signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaddset (&action.sa_mask, signalNumber);
    for (const auto signalNumber : {SIGINT, SIGTERM, SIGHUP})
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
