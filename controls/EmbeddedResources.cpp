#include "EmbeddedResources.h"

#include <cstdint>
#include <cstring>

#if ZOLVAN_HAS_EMBEDDED_RESOURCES
#include "ZolvanBinaryData.h"
#endif

namespace zolvan
{
namespace
{
    /** 31 h + c over the name's bytes as signed chars, wrapping in 32 bits. */
    constexpr std::uint32_t hashResourceName (const char* name) noexcept
    {
        std::uint32_t h = 0;
        for (; *name != 0; ++name)
            h = 31u * h + static_cast<std::uint32_t> (static_cast<signed char> (*name));
        return h;
    }

    constexpr auto resourceNameHashes = []
    {
        std::array<std::uint32_t, embeddedResourceCount> hashes{};
        for (size_t i = 0; i < hashes.size(); ++i)
            hashes[i] = hashResourceName (embeddedResourceNames[i]);
        return hashes;
    }();

    /** The table index of an exact resource name, or -1. The hash only narrows the search:
        a different string with the same hash must not find the entry. */
    int findResource (const char* resourceName) noexcept
    {
        if (resourceName == nullptr || *resourceName == 0)
            return -1;

        const auto h = hashResourceName (resourceName);
        for (size_t i = 0; i < resourceNameHashes.size(); ++i)
            if (resourceNameHashes[i] == h && std::strcmp (embeddedResourceNames[i], resourceName) == 0)
                return static_cast<int> (i);

        return -1;
    }
} // namespace

const char* getResourceData (const char* resourceName, int& size)
{
    size = 0;
    const auto index = findResource (resourceName);
    if (index < 0)
        return nullptr;

#if ZOLVAN_HAS_EMBEDDED_RESOURCES
    // The generated lookup is given only names from our own table, so its hash switch cannot
    // confuse two of them; a file the build did not find gives null there too.
    int found = 0;
    if (const auto* data = ZolvanBinaryData::getNamedResource (embeddedResourceNames[(size_t) index], found); data != nullptr && found > 0)
    {
        size = found;
        return data;
    }
#endif
    return nullptr;
}

const char* getResourceOriginalFilename (const char* resourceName)
{
    const auto index = findResource (resourceName);
    return index < 0 ? nullptr : embeddedFileNames[(size_t) index];
}
} // namespace zolvan
