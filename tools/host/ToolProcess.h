#pragma once

#include <string>
#include <sys/types.h>

namespace zolvan::host
{
/** What a command-line tool changes for its whole process, done once, first thing, before any
    other thread runs:

    - A file size limit (ulimit -f) would end the process at the write that passes it, with its
      temporary file left behind; SIGXFSZ is ignored, so that the write fails and is reported.
    - The umask is read now, while no other thread can create a file in the moment it is 0.
    - A report nobody reads (a closed pipe) fails its write rather than ending the tool: SIGPIPE
      is ignored.
    - Every signal that would end the process from outside it (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
      SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT and the
      real-time ones) removes the temporary file being written, if any, then ends the tool with
      status 1, saying which signal stopped it. A signal that was ignored when the tool started
      (nohup, a shell's background job) stays ignored. A fault of the tool's own (SIGSEGV and
      the like) is left to crash it.
    - An exception that nothing can catch (out of memory in a destructor, or on another thread)
      removes that file too, and ends the tool with status 1 and a message, not an abort.

    `toolName` must outlive the process (a string literal). */
void startToolProcess (const char* toolName);

/** The umask as startToolProcess() read it: the permission bits a new file does not get. */
mode_t fileCreationMask();

/** Makes `path` the file a stopping signal removes, replacing any before it. A signal may come on
    any thread at any time, so the path is copied into space kept for it; a path too long to be
    a file's name is not kept. */
void removeWhenStopped (const std::string& path);

/** While `writing`, the file being written has no name (O_TMPFILE) and goes with the process:
    a stopping signal has nothing to remove, and says that nothing was written. */
void writingUnnamedFile (bool writing);

/** From now on a stopping signal removes nothing: the file was removed, or renamed into place. */
void keepWhenStopped();
} // namespace zolvan::host
