#pragma once

#include <cstddef>

namespace zolvan
{
/** True when the bytes may be handed to the XML parser: at most 1 MiB, at most
    64 elements open at once, and no document type or other markup declaration. */
bool isXmlSafe (const void* data, size_t size) noexcept;
} // namespace zolvan
