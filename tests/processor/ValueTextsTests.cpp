#include "processor/GainComputer.h"
#include "processor/ValueTexts.h"

#include <gtest/gtest.h>

using namespace zolvan;

TEST (KnobTimeMaps, clampAndHitTheKnotsExactly)
{
    const auto& k = getTimeKnobKnots();
    for (const auto first : {size_t{0}, size_t{3}})
    {
        const auto* knots = k.data() + first;
        EXPECT_EQ (mapKnobToTime (knots, -1.0), knots[0]);
        EXPECT_EQ (mapKnobToTime (knots, 0.0), knots[0]);
        EXPECT_EQ (mapKnobToTime (knots, 0.5), knots[1]);
        EXPECT_EQ (mapKnobToTime (knots, 1.0), knots[2]);
        EXPECT_EQ (mapKnobToTime (knots, 2.0), knots[2]);
        EXPECT_NEAR (mapKnobToTime (knots, 0.25), (knots[0] + knots[1]) / 2.0, 1e-12);
        EXPECT_NEAR (mapKnobToTime (knots, 0.75), (knots[1] + knots[2]) / 2.0, 1e-12);
    }

    EXPECT_EQ (attackKnobToMs (0.5), k[1]);
    EXPECT_EQ (releaseKnobToMs (0.5), k[4]);
}

TEST (KnobTimeMaps, bisectionInvertsBothMaps)
{
    for (int i = 0; i <= 100; ++i)
    {
        const auto x = i / 100.0;
        EXPECT_NEAR (invertByBisection (attackKnobToMs (x), attackKnobToMs), x, 1e-6) << x;
        EXPECT_NEAR (invertByBisection (releaseKnobToMs (x), releaseKnobToMs), x, 1e-6) << x;
    }

    // Beyond either end: the end of travel; a rising map is inverted the other way round.
    EXPECT_EQ (invertByBisection (1e6, releaseKnobToMs), 0.0f);
    EXPECT_EQ (invertByBisection (-1.0, releaseKnobToMs), 1.0f);
    const auto rising = [] (double x)
    { return 10.0 + 90.0 * x * x; };
    EXPECT_EQ (invertByBisection (1e6, rising), 1.0f);
    EXPECT_EQ (invertByBisection (0.0, rising), 0.0f);
    EXPECT_NEAR (invertByBisection (32.5, rising), 0.5f, 1e-6f);
}

TEST (ValueTexts, timeTexts)
{
    struct Case
    {
        double ms;
        const char* text;
    };
    const Case attackCases[] = {
        {0.25, "250 us"},
        {0.02, "20 us"},
        {0.9995, "1000 us"}, // 999.5 rounds to even
        {0.2485, "248 us"},  // 248.5 likewise
        {1.0, "1.0 ms"},
        {12.5, "12.5 ms"},
        {30.0, "30.0 ms"},
    };
    for (const auto& c : attackCases)
        EXPECT_EQ (attackTimeToText (c.ms), c.text) << c.ms;

    const auto& k = getTimeKnobKnots();
    EXPECT_EQ (attackToText (0.5f), attackTimeToText (k[1]));
    EXPECT_EQ (attackToText (1.0f), attackTimeToText (k[2]));
    EXPECT_EQ (releaseToText (0.5f), juce::String (k[4], 1) + " ms");
    EXPECT_EQ (releaseToText (0.0f), "1500.0 ms");
    EXPECT_EQ (releaseToText (1.0f), "20.0 ms");
}

TEST (ValueTexts, grLimitGainAndQTexts)
{
    const auto& c = getGrLimitConstants();
    EXPECT_EQ (grLimitToText (0.0f), "OFF");
    EXPECT_EQ (grLimitToText (0.5f), "OFF");
    EXPECT_EQ (grLimitToText (0.6f), "~" + juce::String (juce::roundToInt (grLimitToDb (0.6))) + " dB");
    EXPECT_EQ (grLimitToText (100.0f), "AMP");

    // The knob at which the limit is 6 dB, and one whose limit is just under 0.5 dB.
    const auto knobFor = [&] (double limitDb)
    { return static_cast<float> (100.0 * (c[0] - limitDb) / (c[0] - c[1])); };
    EXPECT_EQ (grLimitToText (knobFor (6.0)), "~6 dB");
    EXPECT_EQ (grLimitToText (knobFor (0.45)), "AMP");
    EXPECT_EQ (grLimitToText (knobFor (0.55)), "~1 dB");

    struct Case
    {
        float value;
        const char* text;
    };
    const Case gains[] = {{3.0f, "+3.0 dB"}, {0.0f, "0.0 dB"}, {-1.5f, "-1.5 dB"}, {6.0f, "+6.0 dB"}, {0.04f, "0.0 dB"}, {-0.04f, "0.0 dB"}, {-0.0f, "0.0 dB"}, {0.06f, "+0.1 dB"}};
    for (const auto& g : gains)
        EXPECT_EQ (signedGainToText (g.value), g.text) << g.value;

    const Case qs[] = {{0.7f, "0.7"}, {0.1f, "0.1"}, {24.0f, "24.0"}, {1.41f, "1.4"}};
    for (const auto& q : qs)
        EXPECT_EQ (oneDecimalText (q.value), q.text) << q.value;
}

TEST (ValueTexts, parsersReadTypedTimes)
{
    const auto releaseAt = [] (double ms)
    { return invertByBisection (ms, releaseKnobToMs); };
    const auto attackAt = [] (double ms)
    { return invertByBisection (ms, attackKnobToMs); };

    struct Case
    {
        const char* text;
        float expected;
    };
    const Case releaseCases[] = {
        {"0.2 s", releaseAt (200.0)},
        {"200", releaseAt (200.0)},
        {"200 ms", releaseAt (200.0)},
        {"  200ms", releaseAt (200.0)},
        {"0.35S", releaseAt (350.0)},
        {"1.2 s ", releaseAt (1200.0)},
        {"5 s", 0.0f},  // longer than the map: the long end
        {"1 ms", 1.0f}, // shorter than the map: the short end
        {"fast", 1.0f}, // no number reads 0 ms
    };
    for (const auto& c : releaseCases)
        EXPECT_EQ (releaseTextToValue (c.text), c.expected) << c.text;

    const Case attackCases[] = {
        {"300 us", attackAt (0.3)},
        {"0.3", attackAt (0.3)},
        {" 3 ms", 0.5f},
        {"100 ms", 0.0f},
        {"5 us", 1.0f},
    };
    for (const auto& c : attackCases)
        EXPECT_NEAR (attackTextToValue (c.text), c.expected, 1e-6f) << c.text;
    EXPECT_NEAR (releaseKnobToMs (releaseTextToValue ("0.2 s")), 200.0, 1e-6);
}

TEST (ValueTexts, textsRoundTripThroughTheParsers)
{
    // A shown time typed back lands on a knob whose time shows the same text.
    for (int i = 0; i <= 200; ++i)
    {
        const auto x = static_cast<float> (i / 200.0);
        const auto attack = attackToText (x);
        EXPECT_EQ (attackToText (attackTextToValue (attack)), attack) << x;
        const auto release = releaseToText (x);
        EXPECT_EQ (releaseToText (releaseTextToValue (release)), release) << x;
    }
}
