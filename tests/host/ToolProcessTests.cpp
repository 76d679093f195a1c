// How the tools end when something outside them ends them: an exception no catch reaches, or a
// signal. Each case runs in a child process (a death test), where the tool's process set-up is
// made, and the parent looks at what it left.
#include "SafeOutputFile.h"
#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <string>
#include <unistd.h>

using namespace zolvan::host;

namespace
{
/** A folder of the test's own, empty. Its name is fixed, not random: a death test may run its
    child as a new process that makes it again, and both must find the same folder. */
std::filesystem::path emptyFolder (const char* name)
{
    const auto folder = std::filesystem::path (::testing::TempDir()) / name;
    std::filesystem::remove_all (folder);
    std::filesystem::create_directories (folder);
    return folder;
}

std::vector<std::string> namesIn (const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator (folder))
        names.push_back (entry.path().filename().string());
    return names;
}

// Called through a pointer, so that the compiler cannot see that the destructor below throws.
void (*volatile runOutOfMemory)() = []
{ throw std::bad_alloc(); };

/** Runs out of memory in its destructor, which may not throw: the exception ends the process
    through the terminate handler, as one thrown as the framework unloads a module does. */
struct RunsOutOfMemoryWhenDestroyed
{
    ~RunsOutOfMemoryWhenDestroyed() { runOutOfMemory(); }
};

/** Writes a megabyte into `output`, then throws through a destructor with the file unfinished. */
[[noreturn]] void failWhileWriting (SafeOutputFile& output)
{
    if (output.create())
    {
        const std::vector<char> bytes (1 << 20, 'x');
        output.createStream()->write (bytes.data(), bytes.size());
        RunsOutOfMemoryWhenDestroyed failing;
    }
    ::_exit (3);
}
} // namespace

// The named temporary file, as a file system without O_TMPFILE has the tool write, is removed
// when an exception no catch can reach ends the tool.
TEST (ToolProcessDeathTest, anUncaughtExceptionRemovesTheTemporaryFileAndEndsWithStatus1)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto folder = emptyFolder ("zolvan-terminate");
    const auto named = folder / ".out.wav.Named1";
    {
        const auto fd = ::open (named.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::write (fd, "RIFF", 4), 4);
        ::close (fd);
    }
    EXPECT_EXIT (
        {
            startToolProcess ("zolvan-test");
            removeWhenStopped (named.string());
            RunsOutOfMemoryWhenDestroyed failing;
        },
        ::testing::ExitedWithCode (1), "^zolvan-test: out of memory; nothing was written\n$");
    EXPECT_TRUE (namesIn (folder).empty()) << "left: " << namesIn (folder).front();
    std::filesystem::remove_all (folder);
}

// Whatever file the tool writes here (without a name where the file system makes one), nothing of
// it is left by an exception no catch can reach.
TEST (ToolProcessDeathTest, anUncaughtExceptionLeavesNothingOfAFileHalfWritten)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto folder = emptyFolder ("zolvan-terminate-writing");
    EXPECT_EXIT (
        {
            startToolProcess ("zolvan-test");
            SafeOutputFile output (juce::File (folder.string()).getChildFile ("out.wav"));
            failWhileWriting (output);
        },
        ::testing::ExitedWithCode (1), "^zolvan-test: out of memory; nothing was written\n$");
    EXPECT_TRUE (namesIn (folder).empty()) << "left: " << namesIn (folder).front();
    std::filesystem::remove_all (folder);
}

// Each signal that would end the tool from outside ends it with status 1 and says which it was;
// one ignored before the tool started, as nohup ignores SIGHUP and a shell SIGINT for a job in
// the background, stays ignored: raised, the tool goes on.
TEST (ToolProcessDeathTest, aSignalIgnoredAtStartStaysIgnored)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const std::pair<int, const char*> signals[]{{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}, {SIGUSR1, "SIGUSR1"}, {SIGXCPU, "SIGXCPU"}};
    for (const auto& [signalNumber, name] : signals)
    {
        SCOPED_TRACE (name);
        EXPECT_EXIT (
            {
                startToolProcess ("zolvan-test");
                std::raise (signalNumber);
                ::_exit (0);
            },
            ::testing::ExitedWithCode (1), std::string ("^zolvan-test: stopped by ") + name + "\n$");
        EXPECT_EXIT (
            {
                std::signal (signalNumber, SIG_IGN);
                startToolProcess ("zolvan-test");
                std::raise (signalNumber);
                ::_exit (0);
            },
            ::testing::ExitedWithCode (0), "^$");
    }
}
