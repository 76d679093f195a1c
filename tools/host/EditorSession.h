#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace zolvan::host
{
/** Runs the message loop (the host's and, through its run loop, the plug-in's timers and
    repaints) for about `milliseconds`. Between events it sleeps in the system's wait, as a
    host's message thread does, so that it costs nothing of its own while nothing happens. */
void pumpMessages (int milliseconds);

/** Main bus (input and output) to `channels` (1 or 2), keeping the side chain; the plug-in is
    prepared again. False when it refuses the layout. */
bool setMainBusChannels (juce::AudioPluginInstance& plugin, int channels, double sampleRate, int blockSize);

/** Writes the plug-in's window scale (percent) into its state, as a project reload would. */
bool setUiScale (juce::AudioPluginInstance& plugin, int percent);

/** The plug-in's window scale as its state holds it, or -1. */
int getUiScale (juce::AudioPluginInstance& plugin);

/** What the screen shows of `area` (the part of it on the screen), as a fingerprint: equal
    pictures, equal numbers; 0 when the screen cannot be read or `area` is wholly off it. */
juce::uint64 screenFingerprint (juce::Rectangle<int> area);

/** The plug-in's editor in a borderless window at `topLeft` of the screen (its top-left corner
    unless told), as a host shows it. Needs a display (run under `xvfb-run -a`). */
class EditorWindow
{
public:
    explicit EditorWindow (juce::AudioPluginInstance& plugin, juce::Point<int> topLeft = {});
    ~EditorWindow();

    /** The host's side of the editor; null when the plug-in gave none. */
    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    /** What the screen shows of the window, read back from the display; invalid when part of
        the window is off the screen. */
    juce::Image capture() const;

    /** The fingerprint of what the screen shows of the window now. */
    juce::uint64 fingerprint() const;

    /** How a wait for the window's picture ended. */
    enum class Picture
    {
        settled,      ///< painted, and then stood still as long as asked
        noEditor,     ///< the plug-in gave no editor
        unreadable,   ///< the screen could not be read where the window is
        neverPainted, ///< the screen still showed one colour, or what it showed before the window opened
        neverStill    ///< painted, but its picture kept changing
    };

    /** Runs the message loop until the window has painted (the screen shows something else
        than it showed there before the window opened) and its picture has then stood still
        for `stillMs`, or until `deadlineMs` have passed: a loaded machine paints late, so
        waiting a fixed time could read a window that is not there yet. Only the part of the
        window that is on the screen is looked at. */
    Picture waitForStillPicture (int stillMs, int deadlineMs = 10000) const;

    /** Whether waitForStillPicture() found the picture settled. */
    bool waitUntilPaintedAndStill (int stillMs, int deadlineMs = 10000) const { return waitForStillPicture (stillMs, deadlineMs) == Picture::settled; }

private:
    std::unique_ptr<juce::Component> holder;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::uint64 pictureBeforeOpening = 0;
};

/** A host window of the given size with nothing in it: what a host pays for a window of its
    own, whatever the window shows. Needs a display. */
class EmptyWindow
{
public:
    EmptyWindow (int width, int height);
    ~EmptyWindow();

private:
    std::unique_ptr<juce::Component> holder;
    std::unique_ptr<juce::Component> blank;
};

/** Plays audio through the plug-in in real time on a thread of its own, as a host's audio
    thread does, until stopped. */
class AudioFeeder : private juce::Thread
{
public:
    /** Fills a block with the next input; called on the feeding thread. */
    using Source = std::function<void (juce::AudioBuffer<float>& block, juce::int64 firstSample)>;

    AudioFeeder (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, Source source);
    ~AudioFeeder() override;

    /** Blocks processed so far. */
    int getBlocksProcessed() const noexcept { return blocks.load(); }

private:
    void run() override;

    juce::AudioPluginInstance& plugin;
    double sampleRate;
    int blockSize;
    Source source;
    std::atomic<int> blocks{0};
};

/** A sine at one level: the meters move once and then stand still. */
AudioFeeder::Source makeSteadySource (double sampleRate);

/** Programme-like material: noise and tones whose level and balance change all the time, so
    every meter keeps moving. */
AudioFeeder::Source makeProgrammeSource (double sampleRate);

/** Processor time (user and system) this process has used so far, in seconds. */
double processCpuSeconds();

/** How many times this process's threads went to sleep waiting (voluntary context switches)
    so far: a wake-up each, the cost of an idle window that the processor time hides in
    noise on a shared machine. */
long processSleeps();

/** Processor time the X server of this process's display has used so far, in seconds; -1
    when it cannot be found (another user's, or a remote display). */
double displayServerCpuSeconds();

/** Resident memory of this process, in kilobytes; 0 when the system does not say. */
long residentKilobytes();

/** Resident memory, in kilobytes, with every instance loaded and no window open, with the
    first window open, and with all windows open. */
struct WindowMemory
{
    long noWindow = 0, oneWindow = 0, allWindows = 0;

    /** What went wrong when the figures are empty. */
    juce::String failure;

    /** What each window after the first added, on average. */
    long perFurtherWindow (int windows) const noexcept { return windows > 1 ? (allWindows - oneWindow) / (windows - 1) : 0; }
};

/** Opens the windows of `plugins` one after the other, each painted and settled before the
    next, measures, and closes them again. The windows cascade down and right, starting again
    where the next would leave the screen, so that each new one lies on screen as far as it
    fits and its first paint can be seen. Empty figures, and the reason, when a plug-in gives
    no editor or a window does not paint and settle within seconds. */
WindowMemory measureOpenWindows (const std::vector<juce::AudioPluginInstance*>& plugins);
} // namespace zolvan::host
