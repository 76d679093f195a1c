// Text made from bytes that need not be UTF-8 (file names, the environment, a file's metadata):
// every way the framework turns UTF-8 bytes into a String gives the same characters, U+FFFD for
// each sequence that is not valid, and writes nothing outside the string's buffer (the address
// sanitizer run holds that). Valid UTF-8 is kept byte for byte.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolvan
{
namespace
{
    constexpr juce::juce_wchar replacementCharacter = 0xfffd;

    struct BytesCase
    {
        const char* what;
        std::string bytes;
        std::vector<juce::juce_wchar> characters;
    };

    std::vector<juce::juce_wchar> charactersOf (const juce::String& text)
    {
        std::vector<juce::juce_wchar> result;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            result.push_back (p.getAndAdvance());
        return result;
    }

    std::string utf8Of (const std::vector<juce::juce_wchar>& characters)
    {
        std::string result;
        for (const auto c : characters)
        {
            char buffer[8]{};
            juce::CharPointer_UTF8 end (buffer);
            end.write (c);
            result.append (buffer, (size_t) (end.getAddress() - buffer));
        }
        return result;
    }

    std::vector<juce::juce_wchar> joinedCharacters (std::vector<juce::juce_wchar> a, const std::vector<juce::juce_wchar>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    /** Each kind of bad sequence at the start, in the middle and at the end of a text, then valid
        text of one- to four-byte characters and the code points at the edges of each form. */
    std::vector<BytesCase> bytesCases()
    {
        const struct
        {
            const char* what;
            std::string bytes;
            int replacements;
        } badSequences[]{
            {"overlong 2-byte '/'", "\xc0\xaf", 2},
            {"overlong 3-byte U+0001", "\xe0\x80\x81", 3},
            {"overlong 4-byte '/'", "\xf0\x80\x80\xaf", 4},
            {"surrogate U+D800", "\xed\xa0\x80", 3},
            {"surrogate U+DFFF", "\xed\xbf\xbf", 3},
            {"U+110000, past U+10FFFF", "\xf4\x90\x80\x80", 4},
            {"byte F5", "\xf5\x80", 2},
            {"byte FF", "\xff", 1},
            {"2-byte sequence cut short", "\xc3", 1},
            {"3-byte sequence cut short", "\xe2\x82", 1},
            {"4-byte sequence cut short", "\xf0\x9f\x8e", 1},
            {"stray continuation byte", "\x80", 1},
            {"stray continuation bytes", "\xbf\xbf", 2},
        };

        std::vector<BytesCase> cases;
        for (const auto& s : badSequences)
        {
            const std::vector<juce::juce_wchar> replaced ((size_t) s.replacements, replacementCharacter);
            cases.push_back ({s.what, s.bytes + "ab", joinedCharacters (replaced, {'a', 'b'})});
            cases.push_back ({s.what, "a" + s.bytes + "b", joinedCharacters (joinedCharacters ({'a'}, replaced), {'b'})});
            cases.push_back ({s.what, "ab" + s.bytes, joinedCharacters ({'a', 'b'}, replaced)});
        }

        // Many in a row: the copy is three times as long as the bytes (a title of this shape
        // corrupted the heap where it was sized by what the bytes decoded to).
        std::string overlongs;
        for (int i = 0; i < 400; ++i)
            overlongs += "\xe0\x80\x81";
        cases.push_back ({"400 overlong forms", overlongs, std::vector<juce::juce_wchar> (1200, replacementCharacter)});
        cases.push_back ({"a bad byte between valid characters", "\xc3\xa9\xff\xe2\x82\xac", {0xe9, replacementCharacter, 0x20ac}});

        const std::vector<juce::juce_wchar> valid[]{
            {'a'},
            {0xe9},
            {0x20ac},
            {0x1f3b5},
            {'a', 0xe9, 0x20ac, 0x1f3b5, 'z'},
            {0x7f, 0x80, 0x7ff, 0x800, 0xd7ff, 0xe000, 0xfffd, 0xffff, 0x10000, 0x10ffff},
        };
        for (const auto& characters : valid)
            cases.push_back ({"valid", utf8Of (characters), characters});
        return cases;
    }
} // namespace

TEST (TextFromBytes, everyConversionGivesTheCharactersWithU_FFFDForEachBadSequence)
{
    for (const auto& c : bytesCases())
    {
        const auto* bytes = c.bytes.c_str();
        const auto size = c.bytes.size();
        juce::String appended ("x");
        appended += bytes;

        const std::pair<const char*, juce::String> made[]{
            {"String (CharPointer_UTF8)", juce::String (juce::CharPointer_UTF8 (bytes))},
            {"String::fromUTF8 with a size", juce::String::fromUTF8 (bytes, (int) size)},
            {"String::fromUTF8 up to the null", juce::String::fromUTF8 (bytes)},
            {"String (std::string)", juce::String (c.bytes)},
            {"String (start, end)", juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + size))},
            {"String (CharPointer_UTF8, maxChars)", juce::String (juce::CharPointer_UTF8 (bytes), size)},
            {"appended", appended.substring (1)},
        };
        for (const auto& [how, text] : made)
        {
            SCOPED_TRACE (juce::String (c.what) + ", " + juce::String::toHexString (bytes, (int) size) + ", " + how);
            EXPECT_EQ (charactersOf (text), c.characters);
            EXPECT_EQ ((size_t) text.length(), c.characters.size());
            // What the string holds is the characters' own UTF-8, valid UTF-8 byte for byte.
            EXPECT_EQ (std::string (text.toRawUTF8()), utf8Of (c.characters));
            EXPECT_EQ (text.getNumBytesAsUTF8(), utf8Of (c.characters).size());
        }
        EXPECT_EQ (juce::CharPointer_UTF8::isValidString (bytes, (int) size), std::string (c.what) == "valid") << c.what;
    }
}
} // namespace zolvan
