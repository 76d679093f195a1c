#include "PluginHost.h"
#include "ToolProcess.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <dlfcn.h>
#include <iostream>
#include <limits>
#include <map>
#include <sys/resource.h>
#include <variant>
#include <vector>

namespace zolvan::host
{
namespace
{
    /** Whether a text is well-formed UTF-8: the framework's own check takes any byte after a
        leading one, so that Latin-1's "\xe9t\xe9" would pass for one character. */
    bool isUtf8 (const char* text)
    {
        const auto* byte = reinterpret_cast<const unsigned char*> (text);
        while (*byte != 0)
        {
            const auto first = *byte++;
            if (first < 0x80)
                continue;
            // A leading byte says how many follow it, and the fewest a character takes.
            const auto following = (first & 0xe0) == 0xc0 ? 1 : (first & 0xf0) == 0xe0 ? 2
                                                            : (first & 0xf8) == 0xf0   ? 3
                                                                                       : 0;
            if (following == 0)
                return false;
            const juce::uint32 lowest[]{0, 0x80, 0x800, 0x10000};
            auto code = (juce::uint32) (first & (0x7fu >> following));
            for (int i = 0; i < following; ++i, ++byte)
            {
                if ((*byte & 0xc0) != 0x80) // the text's end included
                    return false;
                code = (code << 6) | (*byte & 0x3fu);
            }
            // Overlong forms, surrogates and numbers beyond Unicode are no characters.
            if (code < lowest[following] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;
        }
        return true;
    }
} // namespace

int runTool (const char* toolName, int argc, char* argv[], const std::function<int (const juce::StringArray&)>& body)
{
    startToolProcess (toolName);
    try
    {
        juce::StringArray arguments;
        for (int i = 1; i < argc; ++i)
        {
            if (! isUtf8 (argv[i]))
            {
                std::cerr << toolName << ": argument " << i << " is not UTF-8 text; the tool reads its arguments, file names included, as UTF-8" << std::endl;
                return 1;
            }
            arguments.add (juce::String::fromUTF8 (argv[i]));
        }
        return body (arguments);
    }
    catch (const std::bad_alloc&)
    {
        std::cerr << toolName << ": out of memory; nothing was written" << std::endl;
    }
    catch (const std::exception& e)
    {
        std::cerr << toolName << ": " << e.what() << "; nothing was written" << std::endl;
    }
    return 1;
}

namespace
{
    /** Why the system's loader cannot load the bundle's module, in its own words; empty when it
        can. Under a cap on the address space (ulimit -v) the loader cannot map the module and
        says only that, with no reason of the system's: that is running out of memory, and is
        thrown as such. */
    juce::String loaderRefusal (const juce::File& bundle)
    {
        const auto module = bundle.getChildFile ("Contents/x86_64-linux/" + bundle.getFileNameWithoutExtension() + ".so");
        if (! module.existsAsFile())
            return {};
        ::dlerror();
        if (auto* handle = ::dlopen (module.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL))
        {
            ::dlclose (handle);
            return {};
        }
        const juce::String reason (::dlerror());
        rlimit addressSpace{};
        if (reason.contains ("failed to map segment") && ::getrlimit (RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY)
            throw std::bad_alloc();
        return reason;
    }

    juce::String withLoaderReason (const juce::String& error, const juce::File& bundle)
    {
        const auto reason = loaderRefusal (bundle);
        return reason.isEmpty() ? error : error + " (" + reason + ")";
    }
} // namespace

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        error = withLoaderReason ("no VST3 plug-in found in " + bundle.getFullPathName(), bundle);
        return {};
    }

    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        error = withLoaderReason (error, bundle);
        return {};
    }

    // Ask for the side chain too, as hosts with side-chain routing do; fall
    // back to the plug-in's default layout when it refuses.
    auto layout = instance->getBusesLayout();
    if (layout.inputBuses.size() > 1)
    {
        auto withSideChain = layout;
        withSideChain.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        if (! instance->setBusesLayout (withSideChain))
            instance->setBusesLayout (layout);
    }

    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

juce::String vst3ParameterId (const juce::String& parameterId)
{
    return juce::String ((juce::uint32) parameterId.hashCode() & 0x7fffffffu);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& parameterId)
{
    const auto hostId = vst3ParameterId (parameterId);
    for (auto* p : plugin.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == hostId)
                return p;
    return nullptr;
}

bool setPlainValue (juce::AudioPluginInstance& plugin, const juce::String& parameterId, float plainValue)
{
    auto* p = findParameter (plugin, parameterId);
    if (p == nullptr)
        return false;

    // A hosted parameter only knows normalised values. Choices and bools are
    // stepped, so the index maps straight across; a float is handed to the
    // plug-in's own text parser, as a host's text entry would.
    const auto steps = p->getNumSteps();
    if (steps > 1 && steps < 100)
    {
        const auto index = juce::jlimit (0, steps - 1, juce::roundToInt (plainValue));
        p->setValueNotifyingHost ((float) index / (float) (steps - 1));
        return true;
    }
    p->setValueNotifyingHost (p->getValueForText (juce::String (plainValue)));
    return true;
}

void render (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, int blockSize, const juce::AudioBuffer<float>* sideChain)
{
    const auto mainChannels = plugin.getMainBusNumInputChannels();
    const auto totalChannels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (totalChannels, juce::jmax (1, blockSize > 0 ? blockSize : 4096));
    juce::MidiBuffer midi;
    juce::Random random (1234);

    for (int start = 0; start < audio.getNumSamples();)
    {
        const auto wanted = blockSize > 0 ? blockSize : random.nextInt ({1, 4097});
        const auto n = juce::jmin (wanted, audio.getNumSamples() - start);
        block.setSize (totalChannels, n, false, false, true);
        block.clear();
        for (int c = 0; c < juce::jmin (mainChannels, audio.getNumChannels()); ++c)
            block.copyFrom (c, 0, audio, c, start, n);
        if (sideChain != nullptr)
            for (int c = mainChannels; c < totalChannels && c - mainChannels < sideChain->getNumChannels(); ++c)
                block.copyFrom (c, 0, *sideChain, c - mainChannels, start, n);

        plugin.processBlock (block, midi);

        for (int c = 0; c < juce::jmin (mainChannels, audio.getNumChannels()); ++c)
            audio.copyFrom (c, start, block, c, 0, n);
        start += n;
    }
}

int firstSampleAbove (const juce::AudioBuffer<float>& audio, int channel, float threshold)
{
    const auto* data = audio.getReadPointer (channel);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (std::abs (data[i]) > threshold)
            return i;
    return -1;
}

namespace
{
    float toDb (double v) { return v > 0.0 ? (float) juce::jmax (-100.0, 20.0 * std::log10 (v)) : -100.0f; }

    // The running figures are not held at the floor: only silence reads -100 dBFS there.
    float levelDb (double v) { return v > 0.0 ? (float) (20.0 * std::log10 (v)) : -100.0f; }
} // namespace

float peakDb (const juce::AudioBuffer<float>& audio, int channel, int start, int length)
{
    if (length < 0)
        length = audio.getNumSamples() - start;
    return toDb (audio.getMagnitude (channel, start, length));
}

float rmsDb (const juce::AudioBuffer<float>& audio, int channel, int start, int length)
{
    if (length < 0)
        length = audio.getNumSamples() - start;
    RunningLevel level;
    level.add (audio.getReadPointer (channel, start), length);
    return juce::jmax (-100.0f, level.rmsDb());
}

void RunningLevel::add (const float* data, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (! std::isfinite (data[i]))
        {
            ++nonFinite;
            continue;
        }
        peak = juce::jmax (peak, std::abs (data[i]));
        sumOfSquares += (double) data[i] * data[i];
        ++samples;
    }
}

float RunningLevel::peakDb() const { return levelDb (peak); }

float RunningLevel::rmsDb() const { return levelDb (std::sqrt (sumOfSquares / (double) juce::jmax ((juce::int64) 1, samples))); }

juce::AudioBuffer<float> makeSine (int channels, int samples, double sampleRate, double frequency, float levelDb)
{
    juce::AudioBuffer<float> audio (channels, samples);
    const auto amplitude = std::pow (10.0, levelDb / 20.0);
    for (int i = 0; i < samples; ++i)
    {
        const auto v = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
        for (int c = 0; c < channels; ++c)
            audio.setSample (c, i, v);
    }
    return audio;
}

std::optional<double> readNumber (const juce::String& text)
{
    // Only what the pattern allows: the standard readers would also take "nan", "inf" and
    // hexadecimal, or stop at the first character they do not know.
    auto digits = text.trim();
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789+-.eE"))
        return {};
    // from_chars takes no "+", so one is dropped here; the digits after it must not start
    // with a sign of their own, or "+-8" would be read as -8.
    if (digits.startsWithChar ('+'))
    {
        digits = digits.substring (1);
        if (digits.startsWithChar ('+') || digits.startsWithChar ('-'))
            return {};
    }

    const auto utf8 = digits.toStdString();
    double value = 0.0;
    const auto [end, error] = std::from_chars (utf8.data(), utf8.data() + utf8.size(), value);
    if (error != std::errc() || end != utf8.data() + utf8.size() || ! std::isfinite (value))
        return {};
    // from_chars refuses a number too small for a double (1e-400) but takes one just above
    // that, held with less than a double's precision (1e-310): both are refused, as 1e400 is.
    // Digits past that precision are only rounded off: -20.00000000000000000001 is -20.
    if (! juce::exactlyEqual (value, 0.0) && std::abs (value) < std::numeric_limits<double>::min())
        return {};
    return value;
}

std::optional<juce::File> readPath (const juce::String& text)
{
    if (text.isEmpty())
        return {};
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

std::optional<int> readWholeNumber (const juce::String& text, int lowest, int highest)
{
    const auto number = readNumber (text);
    if (! number.has_value() || *number < lowest || *number > highest || ! juce::exactlyEqual (*number, std::floor (*number)))
        return {};
    return (int) *number;
}

namespace
{
    /** A number to `significantDigits` significant digits, trailing zeros dropped: with 17 it
        reads back as the same number. */
    juce::String numberText (double value, int significantDigits = 17)
    {
        std::array<char, 40> buffer{};
        const auto result = std::to_chars (buffer.data(), buffer.data() + buffer.size(), value + 0.0, std::chars_format::general, significantDigits);
        return juce::String (buffer.data(), (size_t) (result.ptr - buffer.data()));
    }

    /** The numbers a parameter's text entry takes without holding them at an end, and the
        values the plug-in gives at both ends. */
    struct EntryRange
    {
        double low = 0.0, high = 0.0, grain = 0.0;
        float atLow = 0.0f, atHigh = 0.0f;
    };

    /** A VST3 host is told no range of plain values, only the plug-in's reading of a typed
        text. That reading holds any number beyond an end at that end and is monotonic in
        between (rising, or falling where a higher knob means a shorter time), so each end is
        found by bisection from far outside. Empty when the reading gives one value for every
        number. */
    std::optional<EntryRange> findEntryRange (const juce::AudioProcessorParameter& parameter)
    {
        constexpr double farOutside = 1.0e9;
        const auto read = [&parameter] (double x)
        { return parameter.getValueForText (numberText (x)); };

        EntryRange range;
        range.atLow = read (-farOutside);
        range.atHigh = read (farOutside);
        if (juce::exactlyEqual (range.atLow, range.atHigh))
            return {};

        // Between a number and another that reads differently: the first number on the other's
        // side that does. Each reading takes the message manager's lock, so the search ends as
        // soon as the two numbers are neighbours and the midpoint no longer moves; next to zero,
        // where neighbours are closest, the bound ends it with the two far closer than any step.
        const auto change = [&read] (double from, double towards)
        {
            const auto value = read (from);
            for (int step = 0; step < 100; ++step)
            {
                const auto middle = 0.5 * (from + towards);
                if (juce::exactlyEqual (middle, from) || juce::exactlyEqual (middle, towards))
                    break;
                (juce::exactlyEqual (read (middle), value) ? from : towards) = middle;
            }
            return towards;
        };
        // Where the plug-in snaps a number to its parameter's step, the end holds numbers up to
        // half a step inside, half as far as the next step's span is wide; elsewhere that span
        // is next to nothing.
        const auto end = [&change] (double outside, double inside)
        {
            const auto first = change (outside, inside);
            const auto second = change (first, inside);
            return first - (second - first) / 2.0;
        };
        const auto low = end (-farOutside, farOutside), high = end (farOutside, -farOutside);

        // The plug-in's values are single precision: next to an end they round onto it a few
        // millionths of the range early. A hundred-thousandth of the range's decade is finer
        // than any parameter's step and coarser than that.
        range.grain = std::pow (10.0, std::floor (std::log10 (juce::jmax (high - low, 1.0e-9))) - 5.0);
        range.low = std::round (low / range.grain) * range.grain;
        range.high = std::round (high / range.grain) * range.grain;
        return range;
    }

    /** A choice's or switch's texts as the plug-in shows them, in index order. */
    juce::StringArray choiceTexts (const juce::AudioProcessorParameter& parameter)
    {
        juce::StringArray texts;
        const auto steps = parameter.getNumSteps();
        for (int i = 0; i < steps; ++i)
            texts.add (parameter.getText ((float) i / (float) (steps - 1), 100));
        return texts;
    }

    /** Why a value was refused, and what the parameter takes. */
    struct Refusal
    {
        juce::String problem, takes;
    };

    /** The numbers a choice's texts are, in index order, when every one of them is a number. */
    std::optional<std::vector<double>> choiceNumbers (const juce::StringArray& texts)
    {
        std::vector<double> numbers;
        for (const auto& text : texts)
        {
            const auto number = readNumber (text);
            if (! number.has_value())
                return {};
            numbers.push_back (*number);
        }
        return numbers;
    }

    /** The normalised value for a choice's text, number or index, or why not. */
    std::variant<float, Refusal> readChoice (const juce::AudioProcessorParameter& parameter, const juce::String& text)
    {
        const auto texts = choiceTexts (parameter);
        const auto valueOf = [&texts] (int index)
        { return (float) index / (float) (texts.size() - 1); };
        const auto number = readNumber (text);

        // A choice of numbers (the ratios) is read by value: "8.0" means the ratio 8, and an
        // index would quietly pick a ratio nobody typed.
        if (const auto numbers = choiceNumbers (texts); numbers.has_value())
        {
            const auto found = std::find_if (numbers->begin(), numbers->end(), [&number] (double n)
                                             { return number.has_value() && juce::exactlyEqual (n, *number); });
            if (found != numbers->end())
                return valueOf ((int) std::distance (numbers->begin(), found));
            return Refusal{"\"" + text + "\" is not one of its choices", "one of the numbers " + texts.joinIntoString (", ")};
        }

        auto index = texts.indexOf (text, true);
        if (index < 0 && number.has_value() && *number >= 0.0 && *number < texts.size() && juce::exactlyEqual (*number, std::floor (*number)))
            index = (int) *number;
        if (index >= 0)
            return valueOf (index);

        juce::StringArray listed;
        for (int i = 0; i < texts.size(); ++i)
            listed.add (juce::String (i) + " \"" + texts[i] + "\"");
        return Refusal{"\"" + text + "\" is not one of its choices", "a choice's text or index: " + listed.joinIntoString (", ")};
    }

    /** The normalised value for a number, as the plug-in's text entry reads it within `range`
        (none: any number), or why not. */
    std::variant<float, Refusal> readContinuous (const juce::AudioProcessorParameter& parameter, const std::optional<EntryRange>& range, const juce::String& text)
    {
        juce::String takes ("a number");
        if (range.has_value())
            takes << " from " << numberText (range->low, 6) << " to " << numberText (range->high, 6) << " (shown as \""
                  << parameter.getText (range->atLow, 100) << "\" to \"" << parameter.getText (range->atHigh, 100) << "\")";

        const auto number = readNumber (text);
        if (! number.has_value())
            return Refusal{"\"" + text + "\" is not a number", takes};
        if (range.has_value() && (*number < range->low - range->grain / 2.0 || *number > range->high + range->grain / 2.0))
            return Refusal{text + " is outside the range", takes};
        return parameter.getValueForText (numberText (*number));
    }
} // namespace

juce::String applySettings (juce::AudioPluginInstance& plugin, const juce::StringArray& idEqualsValues)
{
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> values;
    // Finding a range takes a few hundred readings, each under the message manager's lock:
    // once per parameter, however often it is set.
    std::map<const juce::AudioProcessorParameter*, std::optional<EntryRange>> entryRanges;
    const auto rangeOf = [&entryRanges] (const juce::AudioProcessorParameter& parameter) -> const std::optional<EntryRange>&
    {
        auto found = entryRanges.find (&parameter);
        if (found == entryRanges.end())
            found = entryRanges.emplace (&parameter, findEntryRange (parameter)).first;
        return found->second;
    };

    for (const auto& argument : idEqualsValues)
    {
        const auto refusal = "--set " + argument + ": ";
        if (! argument.containsChar ('='))
            return refusal + "expected ID=VALUE";

        const auto id = argument.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto text = argument.fromFirstOccurrenceOf ("=", false, false).trim();
        auto* parameter = findParameter (plugin, id);
        if (parameter == nullptr)
            // A VST3 host sees each ID only as its hash, so the plug-in cannot be asked for a list.
            return refusal + "the plug-in has no parameter with the ID \"" + id + "\"; --set takes an ID as processor/Parameters.cpp (each channel's; set B's end in B) or processor/Parameters.h (the global ones) spells it, in the same case (threshold, thresholdB, stereoMode)";

        const auto isChoice = parameter->isDiscrete() && parameter->getNumSteps() > 1;
        const auto value = isChoice ? readChoice (*parameter, text) : readContinuous (*parameter, rangeOf (*parameter), text);
        if (const auto* refused = std::get_if<Refusal> (&value))
            return refusal + refused->problem + "; " + id + " (" + parameter->getName (100) + ") takes " + refused->takes;
        values.emplace_back (parameter, std::get<float> (value));
    }

    for (const auto& [parameter, value] : values)
        parameter->setValueNotifyingHost (value);
    return {};
}
} // namespace zolvan::host
