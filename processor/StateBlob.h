#pragma once

#include <cstddef>

namespace zolvan
{
/** True when the bytes may be handed to the XML parser: at most 1 MiB, at most
    64 elements open at once, and no document type or other markup declaration. */
bool isXmlSafe (const void* data, size_t size) noexcept;

/** True when the framework's XML parser reads `text` in bounded time and stack, and
    within it. Its reader trusts its input, so the text must be strict UTF-8 and stay in
    the plain form the framework writes: tags of name="value" attributes only, the five
    predefined entities and character numbers only, no instruction inside an element,
    and at most 64 elements open at once. Anything else may step past the end of the
    text (a cut UTF-8 sequence), loop for ever (an instruction followed by text inside
    an element) or hide nesting that recurses without bound (an unquoted attribute
    value, or an unknown entity that swallows everything up to the next ";"). */
bool isParserSafe (const char* text, size_t size) noexcept;
} // namespace zolvan
