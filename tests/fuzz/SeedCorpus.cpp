// The seed inputs of the state fuzzer. Real blobs come from the processor itself; the
// hostile ones take a real blob apart where a loader is most likely to trip: the length
// field, truncation, nesting depth, document types and entities, non-finite values,
// malformed UTF-8 and duplicate or unknown parameters.
#include "SeedCorpus.h"

namespace zolvan::fuzz
{
namespace
{
    constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!"

    class SeedWriter
    {
    public:
        explicit SeedWriter (const juce::File& d) :
            directory (d) { directory.createDirectory(); }

        void write (const juce::String& name, const juce::MemoryBlock& bytes)
        {
            if (directory.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()))
                ++count;
        }

        int written() const noexcept { return count; }

    private:
        juce::File directory;
        int count = 0;
    };

    /** magic, little-endian length, the text, and the zero byte, as the processor saves it. */
    juce::MemoryBlock blobOf (const juce::MemoryBlock& text, juce::uint32 length, bool zeroByte = true)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) stateMagic);
        out.writeInt ((int) length);
        out.write (text.getData(), text.getSize());
        if (zeroByte)
            out.writeByte (0);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock textBytes (const juce::String& text) { return {text.toRawUTF8(), text.getNumBytesAsUTF8()}; }

    juce::MemoryBlock blobOf (const juce::String& xml) { return blobOf (textBytes (xml), (juce::uint32) xml.getNumBytesAsUTF8() + 1); }

    juce::MemoryBlock saved (ZolvanProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    juce::String savedXml (ZolvanProcessor& p)
    {
        const auto block = saved (p);
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    }

    /** The four extra members that travel with a blob. */
    struct Extras
    {
        int osMode = 0, osOffline = 0, uiScale = 100;
        bool expandedView = false;
    };

    /** Every parameter but the meter to `normalised (parameter)`, and the extra members to `extras`. */
    void setAll (ZolvanProcessor& p, const std::function<float (juce::AudioProcessorParameter&)>& normalised, Extras extras)
    {
        for (auto* parameter : p.getParameters())
            if (parameter != p.compGrMeter)
                parameter->setValueNotifyingHost (normalised (*parameter));
        p.osMode.store (extras.osMode);
        p.osOffline.store (extras.osOffline);
        p.uiScale.store (extras.uiScale);
        p.expandedView.store (extras.expandedView);
    }

    /** Every parameter at its default, those kept out of presets included. */
    void restoreDefaults (ZolvanProcessor& p)
    {
        setAll (p, [] (juce::AudioProcessorParameter& parameter)
                { return parameter.getDefaultValue(); },
                {});
    }

    juce::String repeat (const juce::String& text, int times)
    {
        juce::String result;
        result.preallocateBytes ((size_t) (text.getNumBytesAsUTF8() * (size_t) times) + 1);
        for (int i = 0; i < times; ++i)
            result << text;
        return result;
    }

    juce::String nested (int depth) { return repeat ("<a>", depth) + repeat ("</a>", depth); }

    /** The saved XML with `extra` inserted just inside the root element. */
    juce::String withInsideRoot (const juce::String& xml, const juce::String& extra)
    {
        const auto rootStart = xml.indexOf ("<PARAMETERS");
        const auto rootOpenEnd = xml.indexOf (rootStart, ">");
        return xml.substring (0, rootOpenEnd + 1) + extra + xml.substring (rootOpenEnd + 1);
    }

    /** The saved XML with the values of the given parameters replaced by raw text. */
    juce::String withValues (const juce::String& xml, const juce::StringArray& ids, const juce::StringArray& values)
    {
        auto parsed = juce::XmlDocument::parse (xml);
        if (parsed == nullptr)
            return xml;
        for (int i = 0; i < ids.size(); ++i)
            if (auto* child = parsed->getChildByAttribute ("id", ids[i]))
                child->setAttribute ("value", values[i % values.size()]);
        return parsed->toString (juce::XmlElement::TextFormat().singleLine());
    }

    juce::MemoryBlock truncated (const juce::MemoryBlock& block, size_t size) { return {block.getData(), juce::jmin (size, block.getSize())}; }

    juce::MemoryBlock withLength (const juce::MemoryBlock& block, juce::uint32 length)
    {
        auto copy = block;
        const auto le = juce::ByteOrder::swapIfBigEndian (length);
        copy.copyFrom (&le, 4, sizeof (le));
        return copy;
    }

    void writeRealBlobs (ZolvanProcessor& p, SeedWriter& out)
    {
        restoreDefaults (p);
        out.write ("real-defaults", saved (p));

        setAll (p, [] (juce::AudioProcessorParameter&)
                { return 1.0f; },
                {3, 4, 200, true});
        out.write ("real-all-maximum", saved (p));

        setAll (p, [] (juce::AudioProcessorParameter&)
                { return 0.0f; },
                {0, 0, 50, false});
        out.write ("real-all-minimum", saved (p));

        juce::Random random (20240611);
        setAll (p, [&random] (juce::AudioProcessorParameter&)
                { return random.nextFloat(); },
                {1, 2, 125, true});
        out.write ("real-random", saved (p));

        restoreDefaults (p);
    }
} // namespace

int writeSeedCorpus (ZolvanProcessor& p, const juce::File& directory)
{
    SeedWriter out (directory);
    writeRealBlobs (p, out);

    const auto xml = savedXml (p);
    const auto real = blobOf (xml);

    // Older sessions: set-A twins only, the root in another case, nothing but the root.
    {
        auto parsed = juce::XmlDocument::parse (xml);
        for (const auto* id : {"detTapB", "lowThdB", "detModeB", "scSourceB", "scDestB", "toneShapeB"})
            if (auto* child = parsed->getChildByAttribute ("id", id))
                parsed->removeChildElement (child, true);
        out.write ("set-a-twins-only", blobOf (parsed->toString (juce::XmlElement::TextFormat().singleLine())));
    }
    out.write ("root-lower-case", blobOf (xml.replace ("<PARAMETERS", "<parameters").replace ("</PARAMETERS>", "</parameters>")));
    out.write ("root-empty", blobOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS/>"));
    out.write ("declaration-only", blobOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    out.write ("root-other", blobOf ("<VST3PluginState><IComponent>AAAA</IComponent></VST3PluginState>"));

    // Values no parameter can hold.
    out.write ("values-non-finite",
               blobOf (withValues (xml,
                                   {"threshold", "input", "makeup", "mix", "ratio", "inputTrim", "outputTrim", "stereoMode", "lookMode", "revision", "saturation", "bypass"},
                                   {"nan", "inf", "-inf", "1e39", "-1e39", "", "abc", "0x7fffffff", "1e-45", "-nan", "infinity", "9e999"})));
    out.write ("values-huge-exponent",
               blobOf (withValues (xml, {"threshold", "mix", "inputTrim", "attack"}, {"1e7000017160", "-2.5E-99999999999", "1e+0000000000000000000003", "7e2147483647"})));
    out.write ("extras-extreme",
               blobOf (xml.replace ("osMode=\"0\"", "osMode=\"99999999999999999999\"")
                           .replace ("osOffline=\"0\"", "osOffline=\"1e400\"")
                           .replace ("uiScale=\"100\"", "uiScale=\"-2147483649\"")
                           .replace ("expandedView=\"0\"", "expandedView=\"nan\"")));
    out.write ("parameters-duplicated", blobOf (withInsideRoot (xml, "<PARAM id=\"threshold\" value=\"-60\"/><PARAM id=\"threshold\" value=\"nan\"/><PARAM id=\"stereoMode\" value=\"3\"/>")));
    // The tree applies every child in order, so the last of two twins wins.
    out.write ("parameters-duplicated-last-nan", blobOf (xml.replace ("</PARAMETERS>", "<PARAM id=\"threshold\" value=\"nan\"/><PARAM id=\"mixB\" value=\"inf\"/></PARAMETERS>")));
    out.write ("parameters-unknown",
               blobOf (withInsideRoot (xml,
                                       "<PARAM id=\"noSuchParameter\" value=\"1\"/><PARAM value=\"2\"/><PARAM id=\"\"/>"
                                       "<PARAM id=\"compGrMeter\" value=\"40\"/><PARAM id=\"mix\"><PARAM id=\"mix\" value=\"5\"/>text</PARAM>")));

    // Nesting: the deepest accepted, one past it, and deep nesting hidden where the depth count must skip it.
    out.write ("nested-64", blobOf (withInsideRoot (xml, nested (63))));
    out.write ("nested-65", blobOf (withInsideRoot (xml, nested (64))));
    out.write ("nested-in-comment", blobOf (withInsideRoot (xml, "<!--" + nested (2000) + "-->")));
    out.write ("nested-in-cdata", blobOf (withInsideRoot (xml, "<![CDATA[" + nested (2000) + "]]>")));
    out.write ("nested-in-instruction", blobOf ("<?pi " + nested (2000) + " ?>" + xml));
    out.write ("nested-in-quote", blobOf ("<PARAMETERS a=\"" + repeat ("<a>", 2000) + "\"/>"));
    out.write ("nested-unterminated", blobOf (withInsideRoot (xml, repeat ("<a>", 60) + "<a b='" + repeat ("<a>", 2000))));
    // Nesting the parser sees but a scan that trusts quotes or references would not.
    out.write ("nested-behind-unquoted-value", blobOf (withInsideRoot (xml, "<PARAM id=x\">" + repeat ("<a>", 100))));
    out.write ("nested-behind-entity", blobOf (withInsideRoot (xml, nested (40) + "&z" + repeat ("</q>", 40) + ";" + nested (40))));
    out.write ("nested-behind-reference-in-value", blobOf (withInsideRoot (xml, "<a x=\"&#x\">" + repeat ("</q>", 40) + "\">" + nested (70))));
    out.write ("closing-tags-first", blobOf (repeat ("</a>", 100) + withInsideRoot (xml, nested (60))));

    // Document types: entity expansion, external entities, a declaration hidden in a comment.
    const juce::String laughs = "<!DOCTYPE PARAMETERS [<!ENTITY a \"aaaaaaaaaa\">"
                                "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                                "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                                "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>";
    out.write ("doctype-entity-expansion", blobOf ("<?xml version=\"1.0\"?>" + laughs + "<PARAMETERS osMode=\"&g;\"/>"));
    out.write ("doctype-recursive-entity", blobOf ("<!DOCTYPE PARAMETERS [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><PARAMETERS osMode=\"&a;\"/>"));
    out.write ("doctype-parameter-entity", blobOf ("<!DOCTYPE PARAMETERS [<!ENTITY % p \"<!ENTITY x 'y'>\"> %p; %p;]><PARAMETERS osMode=\"&x;\"/>"));
    out.write ("doctype-system", blobOf ("<!DOCTYPE PARAMETERS SYSTEM \"/etc/passwd\"><PARAMETERS osMode=\"&x;\"/>"));
    out.write ("doctype-in-comment", blobOf ("<!-- " + laughs + " -->" + xml));
    out.write ("doctype-after-instruction", blobOf ("<?xml version=\"1.0\"?><?other ?>" + laughs + xml));
    out.write ("entity-references",
               blobOf (withValues (xml, {"threshold", "mix", "ratio", "input"}, {"&#x31;&#x30;", "&#0;", "&#xFFFFFFFF;&#99999999999;", "&unknown;&amp;&lt;"})));

    // The length field and truncations.
    out.write ("length-huge", withLength (real, 0x7fffffffu));
    out.write ("length-negative", withLength (real, 0xffffffffu));
    out.write ("length-zero", withLength (real, 0));
    out.write ("length-cuts-a-tag", withLength (real, (juce::uint32) xml.indexOf ("<PARAM ") + 9));
    out.write ("truncated-header", truncated (real, 9));
    out.write ("truncated-half", truncated (real, real.getSize() / 2));
    out.write ("truncated-no-zero", truncated (real, real.getSize() - 1));
    out.write ("no-zero-byte", blobOf (textBytes (xml), (juce::uint32) xml.getNumBytesAsUTF8(), false));
    {
        auto wrongMagic = real;
        static_cast<char*> (wrongMagic.getData())[3] = '?';
        out.write ("magic-wrong", wrongMagic);
    }

    // Bytes no encoder would write.
    {
        auto bytes = textBytes (withInsideRoot (xml, "<PARAM id=\"thresh\xff\xfeold\" value=\"\xc0\x80-3\"/><\xed\xa0\x80 a=\"\xf4\x90\x80\x80\"/>"));
        out.write ("utf8-invalid", blobOf (bytes, (juce::uint32) bytes.getSize() + 1));
        // A multi-byte sequence cut by the end of the text, inside a section the parser steps through.
        const juce::MemoryBlock cut ("<PARAMETERS><![CDATA[\xf0\x90", 23);
        out.write ("utf8-cut-at-end", blobOf (cut, (juce::uint32) cut.getSize() + 1));
        // A lead byte followed by a plain character, where the reader skips to the next ">".
        const juce::MemoryBlock lead ("<P><a></\xcb>", 10);
        out.write ("utf8-lead-byte-alone", blobOf (lead, 0x20000fd3u, false));
        auto withNul = textBytes (xml);
        static_cast<char*> (withNul.getData())[withNul.getSize() / 3] = 0;
        out.write ("zero-byte-inside", blobOf (withNul, (juce::uint32) withNul.getSize() + 1));
    }
    out.write ("quote-unterminated", blobOf (withInsideRoot (xml, "<PARAM id=\"mix\" value=\"50/>")));
    out.write ("instruction-inside-root", blobOf (withInsideRoot (xml, "<?pi?>text")));
    out.write ("instruction-with-closing-tags", blobOf ("<?pi a > b </x></y> ?>" + xml));
    out.write ("cdata-unterminated", blobOf (withInsideRoot (xml, "<![CDATA[ ]] > <a>")));
    out.write ("comment-unterminated", blobOf (withInsideRoot (xml, "<!-- <a> -- >")));

    return out.written();
}
} // namespace zolvan::fuzz
