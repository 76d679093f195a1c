#pragma once

// Waiting for the state a test checks, never for a fixed time: on a loaded machine the message
// thread, the window's ticks and the audio blocks all run late, by hundreds of milliseconds at
// times, and a deadline of seconds costs nothing where all goes well. Used by the unit binary's
// window tests and by the end-to-end tests alike; both run the framework's message loop.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>

// The framework's own step of its message loop: one queued message dispatched.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace zolvan::test
{
/** How long a test waits for a state before it fails: many times the worst a busy machine has
    taken, so that reaching it means the state never came. */
constexpr int stateDeadlineMs = 8000;

/** The message loop for about `milliseconds`, sleeping in the system's wait between events as a
    host's message thread does. For spans a test measures or lets pass on purpose, never to wait
    for a state. Call on the message thread. */
inline void sleepInMessageLoop (int milliseconds)
{
    bool over = false;
    juce::TimedCallback end ([&over]
                             { over = true; });
    end.startTimer (juce::jmax (1, milliseconds));
    while (! over)
        juce::detail::dispatchNextMessageOnSystemQueue (false);
}

/** True when two floats are equal but for rounding (a value carried through a normalised range
    and back, or through text). */
inline bool nearlyEqual (float a, float b)
{
    return std::abs (a - b) <= 1.0e-5f * juce::jmax (1.0f, std::abs (a), std::abs (b));
}

/** Runs the message loop, taking `observe()` every `lookEveryMs`, until `accept` holds for what
    it saw or `deadlineMs` has passed. `accept` is either a predicate on the value seen or a value
    it must equal. On failure the result says what was awaited, for how long, and the last value
    seen (printed as gtest prints values: observe a number or a std::string).
    Use as EXPECT_TRUE (waitFor (...)) or ASSERT_TRUE. */
template <typename Observe, typename Accept>
testing::AssertionResult waitFor (const std::string& awaited,
                                  Observe&& observe,
                                  Accept&& accept,
                                  int deadlineMs = stateDeadlineMs,
                                  int lookEveryMs = 10)
{
    using Seen = std::decay_t<decltype (observe())>;
    const auto accepted = [&accept] (const Seen& seen)
    {
        if constexpr (std::is_invocable_r_v<bool, Accept&, const Seen&>)
            return static_cast<bool> (accept (seen));
        else
            return seen == accept;
    };

    const auto start = juce::Time::getMillisecondCounterHiRes();
    bool overdue = false, lookDue = false;
    juce::TimedCallback deadline ([&overdue]
                                  { overdue = true; });
    juce::TimedCallback look ([&lookDue]
                              { lookDue = true; });
    deadline.startTimer (juce::jmax (1, deadlineMs));
    look.startTimer (juce::jmax (1, lookEveryMs));

    auto seen = observe();
    while (! accepted (seen))
    {
        if (overdue)
            return testing::AssertionFailure() << "waited " << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - start) << " ms for "
                                               << awaited << "; last seen: " << testing::PrintToString (seen);
        lookDue = false;
        while (! lookDue && ! overdue)
            juce::detail::dispatchNextMessageOnSystemQueue (false);
        seen = observe();
    }
    return testing::AssertionSuccess();
}
} // namespace zolvan::test
