#include "ToolProcess.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <limits.h>
#include <new>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zolvan::host
{
namespace
{
    mode_t creationMask = 022;

    // What the signal handler reads. It may run on any thread, in the middle of anything, so it
    // finds everything ready here: no allocation, no lock, only unlink, write and _exit.
    std::atomic<bool> pathKept{false}, pathEverKept{false}, unnamedOpen{false}, ending{false};
    static_assert (std::atomic<bool>::is_always_lock_free);
    char keptPath[PATH_MAX];
    const char* name = program_invocation_short_name; // until startToolProcess names the tool
    std::atomic<bool> memoryRanOut{false};

    /** Whether the tool ends with status 1 on this signal. These are the signals whose default
        action ends the process and that come from outside it: from a user (Ctrl-C, Ctrl-\, kill),
        a closed terminal, a timer, or a limit the system enforces (CPU time, as batch systems set),
        the real-time ones included. A fault of the tool's own (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
        SIGABRT, SIGTRAP, SIGSYS) is left to end it as a crash, with its core dump and a
        sanitizer's report: the handler would run in a process already broken. SIGPIPE and SIGXFSZ
        are ignored instead, so that the write they would stop fails and is reported. */
    bool stopsTheTool (int signalNumber)
    {
        switch (signalNumber)
        {
            case SIGHUP:
            case SIGINT:
            case SIGQUIT:
            case SIGUSR1:
            case SIGUSR2:
            case SIGALRM:
            case SIGTERM:
            case SIGSTKFLT:
            case SIGXCPU:
            case SIGVTALRM:
            case SIGPROF:
            case SIGIO:
            case SIGPWR:
                return true;
            default:
                return signalNumber >= SIGRTMIN && signalNumber <= SIGRTMAX;
        }
    }

    // "TOOL: stopped by SIGINT", one for each signal, made before any signal can come.
    char stoppedMessages[NSIG][64];
    size_t stoppedLengths[NSIG]{};

    // Where those lines go: the standard error as the tool started. The render points descriptor 2
    // elsewhere for a while to catch what a decoder prints there, and a stop then must still be said.
    int reportDescriptor = STDERR_FILENO;

    void say (const char* text, size_t length)
    {
        const auto written = ::write (reportDescriptor, text, length);
        (void) written;
    }

    /** Removes the temporary file being written, if any, then says `line`, ended with
        "; nothing was written" when that is so, and ends the tool with status 1. The file goes
        first: the standard error may be a pipe nobody reads, or a terminal that is gone. A path
        that is gone was renamed into place, or removed already: the output may be whole. A file
        with no name goes with the process, and counts as removed. `noneBegunToo` also counts a
        run that never began a file as having written nothing. Only the first thread to come here
        ends the tool; any other waits for it. */
    [[noreturn]] void removeAndEnd (const char* line, size_t length, bool noneBegunToo)
    {
        // No signal interrupts this thread from here on: a handler that came in now would wait
        // for the very thread it stopped.
        sigset_t all;
        sigfillset (&all);
        ::pthread_sigmask (SIG_BLOCK, &all, nullptr);
        if (ending.exchange (true))
            for (;;)
                ::pause();
        const auto removed = (pathKept.load (std::memory_order_acquire) && ::unlink (keptPath) == 0) || unnamedOpen.load();
        say (line, length);
        static constexpr char nothingWritten[] = "; nothing was written\n";
        removed || (noneBegunToo && ! pathEverKept.load()) ? say (nothingWritten, sizeof (nothingWritten) - 1) : say ("\n", 1);
        ::_exit (1);
    }

    // A stopped tool ends as a failed one does, with status 1 and what happened said, so that a
    // script tells it from a finished render by its status alone.
    void stop (int signalNumber) { removeAndEnd (stoppedMessages[signalNumber], stoppedLengths[signalNumber], false); }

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
        // Made here, not in the handler for signals: this runs on an ordinary stack, and a failure
        // to format only shortens the line.
        char line[256];
        const auto length = std::snprintf (line, sizeof (line), "%s: %s", name, what);
        removeAndEnd (line, length > 0 ? std::min ((size_t) length, sizeof (line) - 1) : 0, true);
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
    if (const auto copy = ::fcntl (STDERR_FILENO, F_DUPFD_CLOEXEC, 3); copy >= 0)
        reportDescriptor = copy;

    std::signal (SIGXFSZ, SIG_IGN);
    // A report nobody reads (the tool's output piped into a command that has ended) is no reason
    // to end a render, or to turn one already in place into a failure.
    std::signal (SIGPIPE, SIG_IGN);

    creationMask = ::umask (0);
    ::umask (creationMask);

    struct sigaction action;
    std::memset (&action, 0, sizeof (action));
    action.sa_handler = stop;
    sigemptyset (&action.sa_mask);
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
        if (stopsTheTool (signalNumber))
            sigaddset (&action.sa_mask, signalNumber);
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
    {
        if (! stopsTheTool (signalNumber))
            continue;
        // Named as kill -l names them: glibc calls SIGIO by its other name and names no real-time one.
        char signalName[32];
        if (signalNumber == SIGIO)
            std::snprintf (signalName, sizeof (signalName), "SIGIO");
        else if (const auto* abbreviation = sigabbrev_np (signalNumber))
            std::snprintf (signalName, sizeof (signalName), "SIG%s", abbreviation);
        else if (signalNumber == SIGRTMAX)
            std::snprintf (signalName, sizeof (signalName), "SIGRTMAX");
        else if (signalNumber == SIGRTMIN)
            std::snprintf (signalName, sizeof (signalName), "SIGRTMIN");
        else
            std::snprintf (signalName, sizeof (signalName), "SIGRTMIN+%d", signalNumber - SIGRTMIN);
        const auto length = std::snprintf (stoppedMessages[signalNumber], sizeof (stoppedMessages[signalNumber]), "%s: stopped by %s", toolName, signalName);
        stoppedLengths[signalNumber] = length > 0 ? std::min ((size_t) length, sizeof (stoppedMessages[signalNumber]) - 1) : 0;
        // One ignored as the tool started (nohup's SIGHUP, a background job's SIGINT) stays so.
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

void writingUnnamedFile (bool writing)
{
    if (writing)
        pathEverKept.store (true);
    unnamedOpen.store (writing);
}

void keepWhenStopped()
{
    pathKept.store (false, std::memory_order_release);
    unnamedOpen.store (false);
}
} // namespace zolvan::host
