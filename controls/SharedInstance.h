#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace zolvan
{
/** The process-wide instance of one of the window's caches: alive while anyone holds it,
    created empty by the first caller after the last holder let go. The weak pointer is
    guarded because processors take their reference on whichever thread constructs them;
    the spin lock is held only to read or replace it. */
template <typename Cache>
std::shared_ptr<Cache> getSharedInstance()
{
    static std::weak_ptr<Cache> instance;
    static juce::SpinLock lock;

    const juce::SpinLock::ScopedLockType hold (lock);
    if (auto live = instance.lock())
        return live;

    auto created = std::make_shared<Cache>();
    instance = created;
    return created;
}
} // namespace zolvan
