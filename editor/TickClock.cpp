/*
 * Drives a callback from a non-blocking monotonic `timerfd` registered with the Linux event loop,
 * or from a framework timer when the descriptor cannot be created or armed. The loop reaches the
 * clock only through a weak pointer to `self`, which the destructor drops before closing the
 * descriptor.
 */
#include "TickClock.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

namespace zolvan
{
TickClock::TickClock (std::function<void()> onTick) :
    callback (std::move (onTick))
{
}

TickClock::~TickClock()
{
    // Dropping `self` first means a callback the loop still holds finds an expired pointer.
    self.reset();
    stop();
}

void TickClock::start (int intervalMs)
{
    // Stopping first means a restart never leaves an old descriptor registered.
    stop();
    // Values below 1 become 1 ms. For example, 1500 becomes 1 s and 500,000,000 ns.
    const auto ms = juce::jmax (1, intervalMs);
    descriptor = ::timerfd_create (CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (descriptor >= 0)
    {
        itimerspec spec{};
        spec.it_interval.tv_sec = ms / 1000;
        spec.it_interval.tv_nsec = (long) (ms % 1000) * 1000000L;
        // The first expiry equals the period, so the first tick comes one interval after `start`.
        spec.it_value = spec.it_interval;
        if (::timerfd_settime (descriptor, 0, &spec, nullptr) == 0)
        {
            juce::LinuxEventLoop::registerFdCallback (descriptor, [clock = std::weak_ptr<TickClock*> (self)] (int)
                                                      {
                                                          if (const auto alive = clock.lock())
                                                              (*alive)->onDescriptorReadable(); });
            return;
        }
        ::close (descriptor);
        descriptor = -1;
    }
    fallback.startTimer (ms);
}

void TickClock::stop()
{
    fallback.stopTimer();
    if (descriptor < 0)
        return;
    juce::LinuxEventLoop::unregisterFdCallback (descriptor);
    ::close (descriptor);
    descriptor = -1;
}

void TickClock::onDescriptorReadable()
{
    // Reading clears the descriptor; the count of intervals passed since is of no use, as a
    // late tick does what the missed ones would have done.
    std::uint64_t intervals = 0;
    if (descriptor >= 0 && ::read (descriptor, &intervals, sizeof (intervals)) == (ssize_t) sizeof (intervals))
        callback();
}
} // namespace zolvan
