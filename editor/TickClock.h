#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace zolvan
{
/** Calls a function on the message thread at a fixed interval, from a timer descriptor of the
    system that the message loop watches beside its others (in a plug-in, the host's loop, to
    which the framework hands its descriptors). Each call wakes the message thread once; a
    framework timer would also wake the framework's timer thread, which posts a message and
    waits for it to be handled: several sleeps and wake-ups of two threads for every call, which
    is most of what a window costs whose meters stand still. Without such a descriptor it falls
    back on a framework timer. Message thread only. */
class TickClock
{
public:
    explicit TickClock (std::function<void()> onTick);
    ~TickClock();

    /** Calls the function every `intervalMs` from now on; restarts a running clock. */
    void start (int intervalMs);
    void stop();
    bool isRunning() const noexcept { return descriptor >= 0 || fallback.isTimerRunning(); }

private:
    void onDescriptorReadable();

    std::function<void()> callback;
    int descriptor = -1;
    /** What the loop's callback reaches the clock through: a loop that collected the callback
        before the clock stopped may still call it, and then finds the clock gone. */
    std::shared_ptr<TickClock*> self = std::make_shared<TickClock*> (this);
    juce::TimedCallback fallback{[this]
                                 { callback(); }};

    JUCE_DECLARE_NON_COPYABLE (TickClock)
};
} // namespace zolvan
