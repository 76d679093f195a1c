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

    // Attack from 30 ms through 3 ms to 20 us, release from 1.5 s through 200 ms to 20 ms.
    struct Case
    {
        double knob, attackMs, releaseMs;
    };
    const Case times[] = {{0.0, 30.0, 1500.0}, {0.25, 16.5, 850.0}, {0.5, 3.0, 200.0}, {0.75, 1.51, 110.0}, {1.0, 0.02, 20.0}};
    for (const auto& t : times)
    {
        EXPECT_NEAR (attackKnobToMs (t.knob), t.attackMs, 1e-12) << t.knob;
        EXPECT_NEAR (releaseKnobToMs (t.knob), t.releaseMs, 1e-12) << t.knob;
    }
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

    struct KnobCase
    {
        float knob;
        const char* attack;
        const char* release;
    };
    const KnobCase knobCases[] = {
        {0.0f, "30.0 ms", "1500.0 ms"},
        {0.5f, "3.0 ms", "200.0 ms"},
        {0.75f, "1.5 ms", "110.0 ms"},
        {1.0f, "20 us", "20.0 ms"},
    };
    for (const auto& c : knobCases)
    {
        EXPECT_EQ (attackToText (c.knob), c.attack) << c.knob;
        EXPECT_EQ (releaseToText (c.knob), c.release) << c.knob;
    }
}

TEST (ValueTexts, grLimitGainAndQTexts)
{
    struct Case
    {
        float value;
        const char* text;
    };

    // The limit falls from 24 dB at the knob's start to 0 dB at its end.
    const Case limits[] = {
        {0.0f, "OFF"},
        {0.5f, "OFF"},
        {0.6f, "~24 dB"}, // 23.86 dB
        {25.0f, "~18 dB"},
        {50.0f, "~12 dB"},
        {75.0f, "~6 dB"},
        {97.7f, "~1 dB"}, // 0.55 dB
        {98.2f, "AMP"},   // 0.43 dB
        {100.0f, "AMP"},
    };
    for (const auto& l : limits)
        EXPECT_EQ (grLimitToText (l.value), l.text) << l.value;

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
