// The state blob: "VC2!", a little-endian length, the parameter tree as one line
// of XML and a zero byte, with a cheap structural check before any parsing.
#include "StateBlob.h"
#include "ZolvanProcessor.h"

#include <cmath>
#include <cstring>

namespace zolvan
{
namespace
{
    constexpr size_t maximumStateBytes = 1048576;
    constexpr int maximumDepth = 64;
    constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!"

    const std::array<const char*, 6> setBFilledChoices{"detTap", "lowThd", "detMode", "scSource", "scDest", "toneShape"};

    bool startsWith (const char* p, const char* end, const char* text) noexcept
    {
        const auto length = std::strlen (text);
        return (size_t) (end - p) >= length && std::memcmp (p, text, length) == 0;
    }

    /** Position just past `terminator` at or after p, or end when it never comes. */
    const char* skipPast (const char* p, const char* end, const char* terminator) noexcept
    {
        const auto length = std::strlen (terminator);
        for (; (size_t) (end - p) >= length; ++p)
            if (std::memcmp (p, terminator, length) == 0)
                return p + length;
        return end;
    }

    /** Strict UTF-8: every sequence complete, its continuation bytes of the form 10xxxxxx,
        no overlong form, surrogate or code point past U+10FFFF. The framework's own check
        looks at the value of a sequence only, so it lets through a lead byte followed by
        plain characters, which its reader then steps over, terminator and all. */
    bool isStrictUtf8 (const char* data, size_t size) noexcept
    {
        struct Form
        {
            size_t extraBytes;
            juce::uint32 leadMask, lowestCode;
        };

        const auto* p = reinterpret_cast<const unsigned char*> (data);
        for (size_t i = 0; i < size;)
        {
            const auto lead = p[i];
            if (lead < 0x80)
            {
                ++i;
                continue;
            }
            if (lead < 0xc2 || lead > 0xf4)
                return false;

            const auto form = lead <= 0xdf ? Form{1, 0x1f, 0x80} : lead <= 0xef ? Form{2, 0x0f, 0x800}
                                                                                : Form{3, 0x07, 0x10000};
            if (size - i <= form.extraBytes)
                return false;
            auto code = lead & form.leadMask;
            for (size_t k = 1; k <= form.extraBytes; ++k)
            {
                if ((p[i + k] & 0xc0u) != 0x80u)
                    return false;
                code = (code << 6) | (p[i + k] & 0x3fu);
            }
            if (code < form.lowestCode || code > 0x10ffffu || (code >= 0xd800u && code <= 0xdfffu))
                return false;
            i += form.extraBytes + 1;
        }
        return true;
    }

    bool isXmlSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

    /** The characters of a name, as the framework's parser reads them (ASCII only). */
    bool isXmlNameChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.';
    }

    /** At "&": steps over a reference to one of the five predefined entities or to a
        character by number, and returns false for anything else. */
    bool skipReference (const char*& p, const char* end) noexcept
    {
        for (const auto* named : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
            if (startsWith (p, end, named))
            {
                p += std::strlen (named);
                return true;
            }

        if (! startsWith (p, end, "&#"))
            return false;
        const auto hex = startsWith (p, end, "&#x");
        const auto* q = p + (hex ? 3 : 2);
        juce::uint32 code = 0;
        int digits = 0;
        for (; q < end && digits < 8; ++q, ++digits)
        {
            const auto c = *q;
            const auto value = c >= '0' && c <= '9'          ? c - '0'
                               : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                               : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                             : -1;
            if (value < 0)
                break;
            code = code * (hex ? 16u : 10u) + (juce::uint32) value;
        }
        // A character the text may hold: not zero, not a surrogate, not past U+10FFFF.
        if (digits == 0 || q >= end || *q != ';' || code == 0 || code > 0x10ffffu || (code >= 0xd800u && code <= 0xdfffu))
            return false;
        p = q + 1;
        return true;
    }

    /** False for a number text with an exponent of more than six digits, which no double
        needs: the framework's reader gathers the exponent in an int, which then overflows. */
    bool hasReadableExponent (const juce::var& value)
    {
        if (! value.isString())
            return true;
        const auto text = value.toString();
        const auto e = text.indexOfAnyOf ("eE");
        if (e < 0)
            return true;
        auto p = text.getCharPointer() + (e + 1);
        if (*p == '+' || *p == '-')
            ++p;
        while (*p == '0')
            ++p;
        for (int digits = 0; p.isDigit(); ++p)
            if (++digits > 6)
                return false;
        return true;
    }

    juce::ValueTree findParamChild (const juce::ValueTree& tree, const juce::String& id)
    {
        for (const auto& child : tree)
            if (child.getProperty ("id").toString() == id)
                return child;
        return {};
    }
} // namespace

bool isXmlSafe (const void* data, size_t size) noexcept
{
    if (size == 0)
        return true;
    if (data == nullptr || size > maximumStateBytes)
        return false;

    const auto* p = static_cast<const char*> (data);
    const auto* end = p + size;
    int depth = 0;

    while (p < end)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }
        ++p;
        if (startsWith (p, end, "!--"))
            p = skipPast (p + 3, end, "-->");
        else if (startsWith (p, end, "![CDATA["))
            p = skipPast (p + 8, end, "]]>");
        else if (p < end && *p == '!')
            return false; // a document type can declare entities that expand without bound
        else if (p < end && *p == '?')
            p = skipPast (p + 1, end, "?>"); // an instruction may hold ">" and closing tags of its own
        else if (p < end && *p == '/')
        {
            p = skipPast (p, end, ">");
            if (depth > 0)
                --depth;
        }
        else
        {
            char quote = 0;
            for (; p < end; ++p)
            {
                if (quote != 0)
                {
                    if (*p == quote)
                        quote = 0;
                }
                else if (*p == '"' || *p == '\'')
                    quote = *p;
                else if (*p == '>')
                    break;
            }
            if (p >= end)
                return true; // unterminated: the parser decides
            if (p[-1] != '/' && ++depth > maximumDepth)
                return false;
            ++p;
        }
    }
    return true;
}

bool isParserSafe (const char* text, size_t size) noexcept
{
    if (text == nullptr || ! isStrictUtf8 (text, size))
        return false;

    const auto* p = text;
    const auto* end = text + size;
    int depth = 0;

    while (p < end && *p != 0) // the parser's text ends at the first zero byte
    {
        if (*p == '&')
        {
            if (! skipReference (p, end))
                return false;
            continue;
        }
        if (*p++ != '<')
            continue;

        if (startsWith (p, end, "!--"))
            p = skipPast (p + 3, end, "-->");
        else if (startsWith (p, end, "![CDATA["))
            p = skipPast (p + 8, end, "]]>");
        else if (p < end && *p == '!')
            return false;
        else if (p < end && *p == '?')
        {
            if (depth > 0)
                return false;
            p = skipPast (p + 1, end, "?>");
        }
        else if (p < end && *p == '/')
        {
            p = skipPast (p, end, ">");
            if (depth > 0)
                --depth;
        }
        else
        {
            // <name (name="value" | name='value')* then > or />, with spaces between.
            while (p < end && isXmlSpace (*p))
                ++p;
            if (p < end && ! isXmlNameChar (*p))
                return false;
            while (p < end && isXmlNameChar (*p))
                ++p;
            for (;;)
            {
                while (p < end && isXmlSpace (*p))
                    ++p;
                if (p >= end || *p == 0)
                    return true; // the parser runs out of text inside the tag
                if (startsWith (p, end, "/>"))
                {
                    p += 2;
                    break;
                }
                if (*p == '>')
                {
                    ++p;
                    if (++depth > maximumDepth)
                        return false;
                    break;
                }
                if (! isXmlNameChar (*p))
                    return false;
                while (p < end && isXmlNameChar (*p))
                    ++p;
                while (p < end && isXmlSpace (*p))
                    ++p;
                if (p >= end)
                    return true;
                if (*p++ != '=')
                    return false;
                while (p < end && isXmlSpace (*p))
                    ++p;
                if (p >= end)
                    return true;
                if (*p != '"' && *p != '\'')
                    return false;
                const auto quote = *p++;
                while (p < end && *p != quote && *p != 0)
                {
                    if (*p != '&')
                        ++p;
                    else if (! skipReference (p, end))
                        return false;
                }
                if (p >= end || *p == 0)
                    return true;
                ++p;
            }
        }
    }
    return true;
}

void ZolvanProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    {
        const juce::ScopedLock lock (presetNameLock);
        state = apvts.copyState();
    }
    if (! state.isValid())
        return;

    state.setProperty ("osMode", osMode.load(), nullptr);
    state.setProperty ("osOffline", osOffline.load(), nullptr);
    state.setProperty ("uiScale", uiScale.load(), nullptr);
    state.setProperty ("expandedView", expandedView.load(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void ZolvanProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || ! isXmlSafe (data, (size_t) sizeInBytes))
        return;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return;
    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return;

    const auto textBytes = juce::jmin (length, sizeInBytes - 8);
    if (! isParserSafe (bytes + 8, (size_t) textBytes))
        return;

    const auto text = juce::String::fromUTF8 (bytes + 8, textBytes);
    auto xml = juce::XmlDocument::parse (text);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    // The tree keeps the type the processor was built with, whatever the case of the loaded root.
    xml->setTagName (apvts.state.getType().toString());
    auto loaded = juce::ValueTree::fromXml (*xml);
    applyLoadedState (loaded);

    const auto newOsMode = juce::jlimit (0, 3, (int) loaded.getProperty ("osMode", 0));
    const auto newOsOffline = juce::jlimit (0, 4, (int) loaded.getProperty ("osOffline", 0));
    if (newOsMode != osMode.load() || newOsOffline != osOffline.load())
    {
        osMode.exchange (newOsMode);
        osOffline.exchange (newOsOffline);
        updateLatency();
    }
    uiScale.exchange ((int) loaded.getProperty ("uiScale", 100));
    expandedView.exchange ((bool) loaded.getProperty ("expandedView", false));

    updateLookahead();
}

void ZolvanProcessor::setPresetName (const juce::String& name)
{
    const juce::ScopedLock lock (presetNameLock);
    apvts.state.setProperty ("ruvexPresetName", name, nullptr);
}

juce::String ZolvanProcessor::getPresetName() const
{
    const juce::ScopedLock lock (presetNameLock);
    return apvts.state.getProperty ("ruvexPresetName").toString();
}

void ZolvanProcessor::resetParametersToDefaults()
{
    for (auto* parameter : getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        if (withId == nullptr || presetExcludedParameterIds.contains (withId->getParameterID()))
            continue;
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }
}

void ZolvanProcessor::applyLoadedState (juce::ValueTree& loaded)
{
    std::array<bool, setBFilledChoices.size()> fillFromSetA{};
    for (size_t i = 0; i < setBFilledChoices.size(); ++i)
    {
        const juce::String id (setBFilledChoices[i]);
        fillFromSetA[i] = findParamChild (loaded, id).isValid() && ! findParamChild (loaded, id + "B").isValid();
    }

    // Whatever happens below, the editor must see the load end and be counted.
    struct FinishStateLoad
    {
        ZolvanProcessor& processor;
        ~FinishStateLoad()
        {
            processor.isLoadingState.exchange (false);
            ++processor.stateGeneration;
        }
    };

    isLoadingState.exchange (true);
    FinishStateLoad finish{*this};

    resetParametersToDefaults();

    // Every parameter gets a child with a finite value before the tree is
    // replaced: one the document lacks, or holds as nan, inf or a number with an
    // exponent the framework cannot read, keeps the value it has now (its default,
    // or its current value for the four kept out of presets), so no non-finite
    // number reaches the audio thread and no kept value can be lost on the next
    // save. The tree applies every child that carries an ID, the last one winning,
    // so each duplicate is checked too.
    for (auto* parameter : apvts.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || apvts.getParameter (ranged->getParameterID()) != ranged)
            continue;
        const auto current = ranged->convertFrom0to1 (ranged->getValue());
        bool found = false;
        for (auto child : loaded)
        {
            if (child.getProperty ("id").toString() != ranged->getParameterID())
                continue;
            found = true;
            const auto value = child.getProperty ("value");
            if (value.isVoid() || ! hasReadableExponent (value) || ! std::isfinite ((float) value))
                child.setProperty ("value", current, nullptr);
        }
        if (! found)
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", ranged->getParameterID(), nullptr);
            child.setProperty ("value", current, nullptr);
            loaded.appendChild (child, nullptr);
        }
    }

    {
        const juce::ScopedLock lock (presetNameLock);
        apvts.replaceState (loaded);
    }

    for (size_t i = 0; i < setBFilledChoices.size(); ++i)
    {
        if (! fillFromSetA[i])
            continue;
        const juce::String id (setBFilledChoices[i]);
        auto* setA = apvts.getParameter (id);
        auto* setB = apvts.getParameter (id + "B");
        if (setA != nullptr && setB != nullptr)
            setB->setValueNotifyingHost (setA->getValue());
    }
}
} // namespace zolvan
