/*
 * Checks the saved state format and how it loads. A blob is a four-byte magic, then a length, then
 * one line of XML and a zero byte. The tests cover exact round trips, refusal of malformed blobs
 * without any change of state, and the limits of the XML structural check isXmlSafe. They also
 * check the loading rules: parameters missing from the state reset, set B fills from set A, some
 * parameters are kept, and non-finite values are replaced. makeBlob builds test blobs by hand, and
 * allRawValues takes a snapshot of every plain parameter value to compare before and after.
 */
#include "processor/StateBlob.h"
#include "support/ProcessorFixture.h"

#include <cmath>

using namespace zolvan;
using namespace zolvan::test;

namespace
{
juce::MemoryBlock saveState (ZolvanProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** A blob in the plug-in's own format around arbitrary XML text. */
juce::MemoryBlock makeBlob (const juce::String& xml, int lengthAdjust = 0)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // The length field is the XML byte count without the trailing zero; the +1 and -1 cancel. With
    // lengthAdjust at 5000, the field claims 5000 more bytes than the blob holds.
    out.writeInt ((int) xml.getNumBytesAsUTF8() + 1 + lengthAdjust - 1);
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

void load (ZolvanProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

// Plain (unnormalised) values of every ranged parameter, in parameter order, so whole vectors can
// be compared with EXPECT_EQ.
std::vector<float> allRawValues (ZolvanProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values.push_back (ranged->convertFrom0to1 (ranged->getValue()));
    return values;
}

// Depth levels of empty <a> elements; nested(3) gives <a><a><a></a></a></a>.
juce::String nested (int depth)
{
    juce::String text;
    for (int i = 0; i < depth; ++i)
        text << "<a>";
    for (int i = 0; i < depth; ++i)
        text << "</a>";
    return text;
}
} // namespace

TEST (StateBlob, layoutIsMagicLengthOneLineXmlAndZero)
{
    ZolvanProcessor p;
    const auto blob = saveState (p);
    const auto* bytes = static_cast<const char*> (blob.getData());
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // The length field is little-endian and excludes the 8 header bytes and the trailing zero, so
    // it equals the size minus 9.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const juce::String xml = juce::String::fromUTF8 (bytes + 8, (int) blob.getSize() - 9);
    EXPECT_TRUE (xml.startsWith ("<?xml"));
    // Past the declaration the XML holds no newline.
    EXPECT_FALSE (xml.fromFirstOccurrenceOf ("?>", false, false).containsChar ('\n'));
    auto parsed = juce::XmlDocument::parse (xml);
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getTagName(), "PARAMETERS");
    EXPECT_EQ (parsed->getNumChildElements(), 108);
    EXPECT_EQ (parsed->getIntAttribute ("uiScale"), 100);
    // compGrMeter is left out of the saved parameters.
    EXPECT_EQ (parsed->getChildByAttribute ("id", "compGrMeter"), nullptr);
}

TEST (StateBlob, roundTripRestoresEveryParameterAndTheExtraProperties)
{
    ZolvanProcessor source;
    juce::Random random (7);
    // Sets automatable and choice parameters to random values with a fixed seed, so each run saves
    // the same blob.
    for (auto* parameter : source.getParameters())
        if (parameter->isAutomatable() || dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
            parameter->setValueNotifyingHost (random.nextFloat());
    source.compGrMeter->setValueNotifyingHost (0.0f);
    source.uiScale = 150;
    const auto blob = saveState (source);

    ZolvanProcessor restored;
    load (restored, blob);
    EXPECT_EQ (allRawValues (restored), allRawValues (source));
    EXPECT_EQ (restored.uiScale.load(), 150);
    // One accepted load raises stateGeneration from 0 to 1.
    EXPECT_EQ (restored.stateGeneration.load(), 1);
    EXPECT_FALSE (restored.isLoadingState.load());

    // Saving what was restored gives the same bytes.
    EXPECT_EQ (saveState (restored), blob);
}

TEST (StateBlob, refusedBlobsChangeNothing)
{
    const auto valid = makeBlob ("<PARAMETERS><PARAM id=\"threshold\" value=\"-30\"/></PARAMETERS>");
    juce::MemoryBlock wrongMagic (valid);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    juce::MemoryBlock zeroLength (valid);
    *reinterpret_cast<juce::uint32*> (static_cast<char*> (zeroLength.getData()) + 4) = 0;
    juce::MemoryBlock negativeLength (valid);
    *reinterpret_cast<juce::uint32*> (static_cast<char*> (negativeLength.getData()) + 4) = 0xfffffff0u;

    const juce::MemoryBlock refused[]{
        wrongMagic,
        zeroLength,
        negativeLength,
        makeBlob ("<PARAMETERS><PARAM id=\"threshold\" value=\"-30\"></PARAMETERS>"), // malformed
        makeBlob ("<OTHER><PARAM id=\"threshold\" value=\"-30\"/></OTHER>"),
        makeBlob ("<PARAMETERS>" + nested (65) + "<PARAM id=\"threshold\" value=\"-30\"/></PARAMETERS>"),
        makeBlob ("<!DOCTYPE a [<!ENTITY e \"&e;\">]><PARAMETERS><PARAM id=\"threshold\" value=\"&e;\"/></PARAMETERS>"),
        juce::MemoryBlock ("VC2!\0\0\0\0\0", 9),
    };

    ZolvanProcessor p;
    setPlain (p, "threshold", -20.0f);
    p.uiScale = 125;
    const auto before = allRawValues (p);
    for (const auto& blob : refused)
        load (p, blob);
    // A null pointer with a positive size, and then a negative size, must both be refused as well.
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (valid.getData(), -5);

    EXPECT_EQ (allRawValues (p), before);
    EXPECT_EQ (p.stateGeneration.load(), 0);
    EXPECT_EQ (p.uiScale.load(), 125);
}

TEST (StateBlob, structuralCheckLimits)
{
    // The check accepts exactly 1048576 bytes (1 MiB) and refuses one byte more.
    const juce::String big (juce::String::repeatedString ("x", 1048576));
    EXPECT_TRUE (isXmlSafe (big.toRawUTF8(), 1048576));
    EXPECT_FALSE (isXmlSafe ((big + "x").toRawUTF8(), 1048577));

    struct Case
    {
        juce::String text;
        bool safe;
    };
    // Nesting of 64 levels passes and 65 fails. A '>' inside an attribute value does not end the
    // tag. An unterminated comment after legal nesting passes. DOCTYPE and ENTITY declarations
    // fail. Tags inside CDATA are not counted.
    const Case cases[]{
        {nested (64), true},
        {nested (65), false},
        {"<r>" + juce::String::repeatedString ("<a/>", 100) + "</r>", true},
        {"<r>" + nested (63) + "<a x=\">\"><b/></a></r>", true},
        {nested (64) + "<!-- unterminated", true},
        {"<!DOCTYPE r><r/>", false},
        {"<!ENTITY e \"x\"><r/>", false},
        {"<r><![CDATA[<a><a><a>]]></r>", true},
        // Closing tags hidden in an instruction must not undo the depth count.
        {"<?pi " + juce::String::repeatedString ("</a>", 10) + "?>" + nested (65), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (isXmlSafe (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8()), c.safe) << c.text.substring (0, 80);
    // A null pointer passes only with a length of zero.
    EXPECT_TRUE (isXmlSafe (nullptr, 0));
    EXPECT_FALSE (isXmlSafe (nullptr, 10));
}

TEST (StateBlob, loadResetsFillsSetBAndKeepsExcludedParameters)
{
    ZolvanProcessor p;
    setPlain (p, "threshold", -30.0f);
    setPlain (p, "bypass", 1.0f);
    setPlain (p, "lookMode", 4.0f);
    setPlain (p, "saturation", 0.5f);

    // The lowercase root tag is accepted and is saved back as "PARAMETERS". uiScale is taken as
    // given, while osMode 9 ends up as 3. detTapB and toneShapeB are missing, so they copy their
    // set A values, while lowThdB keeps its own.
    load (p, makeBlob ("<parameters uiScale=\"250\" osMode=\"9\">"
                       "<PARAM id=\"detTap\" value=\"1\"/><PARAM id=\"lowThd\" value=\"0\"/><PARAM id=\"lowThdB\" value=\"1\"/>"
                       "<PARAM id=\"toneShape\" value=\"0\"/></parameters>"));

    EXPECT_FLOAT_EQ (rawValue (p, "threshold"), -10.0f); // reset: not in the state
    EXPECT_FLOAT_EQ (rawValue (p, "saturation"), 0.0f);  // globals reset too
    EXPECT_FLOAT_EQ (rawValue (p, "bypass"), 1.0f);      // kept
    EXPECT_FLOAT_EQ (rawValue (p, "lookMode"), 4.0f);    // kept
    EXPECT_FLOAT_EQ (rawValue (p, "detTap"), 1.0f);
    EXPECT_FLOAT_EQ (rawValue (p, "detTapB"), 1.0f); // filled from set A
    EXPECT_FLOAT_EQ (rawValue (p, "lowThd"), 0.0f);
    EXPECT_FLOAT_EQ (rawValue (p, "lowThdB"), 1.0f); // its own value
    EXPECT_FLOAT_EQ (rawValue (p, "toneShapeB"), 0.0f);
    EXPECT_EQ (p.uiScale.load(), 250);
    EXPECT_EQ (p.osMode.load(), 3);
    EXPECT_EQ (p.apvts.state.getType().toString(), "PARAMETERS");

    // The kept values survive the next save and load, and a state with "bypass" applies it.
    ZolvanProcessor fresh;
    // bypass and lookMode were kept through the load, so they are saved and then applied by a
    // fresh processor.
    load (fresh, saveState (p));
    EXPECT_FLOAT_EQ (rawValue (fresh, "bypass"), 1.0f);
    EXPECT_FLOAT_EQ (rawValue (fresh, "lookMode"), 4.0f);
}

TEST (StateBlob, nonFiniteAndMissingValuesNeverReachTheAudioThread)
{
    ZolvanProcessor p;
    setPlain (p, "stereoMode", 2.0f);
    // NaN, ±inf, an overflowing 1e999 and a missing value attribute. threshold and mix fall back
    // to their defaults, stereoMode keeps its earlier value, and the load still counts as
    // accepted.
    load (p, makeBlob ("<PARAMETERS><PARAM id=\"threshold\" value=\"nan\"/><PARAM id=\"mix\" value=\"inf\"/>"
                       "<PARAM id=\"input\" value=\"-inf\"/><PARAM id=\"stereoMode\"/><PARAM id=\"attack\" value=\"1e999\"/></PARAMETERS>"));
    for (auto* parameter : p.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue()));
    EXPECT_FLOAT_EQ (rawValue (p, "threshold"), -10.0f);
    EXPECT_FLOAT_EQ (rawValue (p, "mix"), 100.0f);
    EXPECT_FLOAT_EQ (rawValue (p, "stereoMode"), 2.0f);
    EXPECT_EQ (p.stateGeneration.load(), 1);
}

TEST (StateBlob, lengthBeyondTheDataUsesTheAvailableBytes)
{
    ZolvanProcessor p;
    // The length field overstates the data by 5000 bytes, yet the XML that is present still loads.
    load (p, makeBlob ("<PARAMETERS><PARAM id=\"threshold\" value=\"-25\"/></PARAMETERS>", 5000));
    EXPECT_FLOAT_EQ (rawValue (p, "threshold"), -25.0f);
}
