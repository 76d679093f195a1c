#pragma once

#include <algorithm>
#include <vector>

namespace zolvan
{
/** A ring of doubles whose capacity is a power of two, indexed with a mask on the audio thread. */
struct DelayRing
{
    std::vector<double> data;
    int mask = 0;
    int writeIndex = 0;

    /** Writes x, returns the entry `delay` samples back (x itself for 0) and advances. */
    double step (double x, int delay) noexcept
    {
        data[(size_t) writeIndex] = x;
        const auto y = data[(size_t) ((writeIndex - delay) & mask)];
        writeIndex = (writeIndex + 1) & mask;
        return y;
    }

    /** `length` calls of step as block copies: the first `delay` outputs come from the ring, the rest
        straight from `in`, and the ring keeps the newest inputs. delay must stay within the capacity. */
    void stepBlock (const double* in, double* out, int length, int delay) noexcept
    {
        const auto capacity = mask + 1;
        const auto fromRing = delay < length ? delay : length;
        copyOut ((writeIndex - delay) & mask, out, fromRing);
        std::copy (in, in + (length - fromRing), out + fromRing);

        // Only the newest `capacity` inputs can ever be read again.
        const auto kept = length < capacity ? length : capacity;
        copyIn (in + (length - kept), (writeIndex + length - kept) & mask, kept);
        writeIndex = (writeIndex + length) & mask;
    }

    /** Capacity: the smallest power of two above max(maxDelay, 1); cleared. Allocates. */
    void prepare (int maxDelay)
    {
        int capacity = 2;
        while (capacity <= (maxDelay > 1 ? maxDelay : 1))
            capacity <<= 1;
        data.assign ((size_t) capacity, 0.0);
        mask = capacity - 1;
        writeIndex = 0;
    }

    /** Copies contents from a ring of equal capacity without reallocating. */
    void copyFrom (const DelayRing& other) noexcept
    {
        if (other.data.size() == data.size())
            std::copy (other.data.begin(), other.data.end(), data.begin());
        writeIndex = other.writeIndex & mask;
    }

private:
    // The ring's entries from `index` on, as at most two straight runs: up to the end, then from the start.
    void copyOut (int index, double* out, int count) const noexcept
    {
        const auto first = std::min (count, mask + 1 - index);
        std::copy_n (data.data() + index, first, out);
        std::copy_n (data.data(), count - first, out + first);
    }

    void copyIn (const double* in, int index, int count) noexcept
    {
        const auto first = std::min (count, mask + 1 - index);
        std::copy_n (in, first, data.data() + index);
        std::copy_n (in + first, count - first, data.data());
    }
};
} // namespace zolvan
