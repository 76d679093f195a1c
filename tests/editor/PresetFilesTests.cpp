#include "PresetTestSupport.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

namespace zolvan::test
{
namespace
{
    // Every test of this binary sees an empty application-data folder of its own, so
    // that nothing (an editor test that opens the window, say) lists or writes the
    // real user's presets.
    class IsolatedApplicationData : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            folder = std::make_unique<TemporaryFolder>();
            redirect = std::make_unique<ScopedApplicationDataFolder> (folder->folder);
        }
        void TearDown() override
        {
            redirect.reset();
            folder.reset();
        }

    private:
        std::unique_ptr<TemporaryFolder> folder;
        std::unique_ptr<ScopedApplicationDataFolder> redirect;
    };

    [[maybe_unused]] auto* const isolatedApplicationData = ::testing::AddGlobalTestEnvironment (new IsolatedApplicationData);

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    juce::Array<juce::File> filesIn (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    }

    /** A file stream that takes `limit` bytes and then fails, as a full disk does. */
    class FailingStream : public juce::FileOutputStream
    {
    public:
        FailingStream (const juce::File& target, size_t limit) :
            juce::FileOutputStream (target),
            remaining (limit) {}

        bool write (const void* data, size_t size) override
        {
            const auto n = juce::jmin (size, remaining);
            remaining -= n;
            juce::FileOutputStream::write (data, n);
            return n == size;
        }

    private:
        size_t remaining;
    };
    /** Root passes permission bits by (the tests run as root). For as long as this
        lives, the calling thread does not: it gives up, in its effective set only, the
        capabilities that override file permissions, and takes them back at the end. */
    class ScopedPermissionChecks
    {
    public:
        ScopedPermissionChecks()
        {
            if (::syscall (SYS_capget, &header, saved) != 0)
                return;
            __user_cap_data_struct reduced[2]{saved[0], saved[1]};
            for (const auto capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
                reduced[0].effective &= ~(1u << capability);
            active = ::syscall (SYS_capset, &header, reduced) == 0;
        }
        ~ScopedPermissionChecks()
        {
            if (active)
                ::syscall (SYS_capset, &header, saved);
        }

    private:
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct saved[2]{};
        bool active = false;
    };

    /** Every file of a folder with its bytes. */
    std::map<juce::String, juce::MemoryBlock> folderContents (const juce::File& folder)
    {
        std::map<juce::String, juce::MemoryBlock> contents;
        for (const auto& file : filesIn (folder))
            contents[file.getFileName()] = bytesOf (file);
        return contents;
    }
} // namespace

using PresetFiles = PresetTest;

TEST_F (PresetFiles, aFifoInTheFolderIsNeverOpened)
{
    ASSERT_TRUE (manager->savePreset ("Kept"));
    const auto fifo = presetFile ("Pipe");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // Opening the FIFO to read would wait for a writer, the window with it. Should that
    // happen, a watchdog opens the writing end after a while, which lets the reader go
    // on to an empty read, and the test fails instead of hanging.
    std::atomic<bool> finished{false}, blocked{false};
    std::thread watchdog ([&]
                          {
                              for (int waited = 0; waited < 5000 && ! finished.load(); waited += 10)
                                  std::this_thread::sleep_for (std::chrono::milliseconds (10));
                              while (! finished.load())
                              {
                                  blocked.store (true);
                                  if (const auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                                      ::close (fd);
                                  std::this_thread::sleep_for (std::chrono::milliseconds (10));
                              } });

    setPlain ("threshold", -25.0f);
    const auto before = allValues();
    CapturingLogger logger;
    manager->refreshPresetList();
    manager->buildPresetMenu();
    const auto pipe = indexOf ("Pipe", true);
    manager->loadPreset (pipe);
    manager->loadPreset (pipe);
    const auto after = allValues();
    finished.store (true);
    watchdog.join();

    EXPECT_FALSE (blocked.load()) << "the FIFO was opened";
    EXPECT_NE (pipe, -1) << "listed like any other name";
    EXPECT_EQ (after, before);
    EXPECT_EQ (logger.lines.size(), 2) << logger.lines.joinIntoString ("\n");
    EXPECT_TRUE (std::filesystem::is_fifo (fifo.getFullPathName().toStdString()));

    manager->loadPreset (indexOf ("Kept", true));
    EXPECT_EQ (plain ("threshold"), -10.0f) << "a good preset beside it still loads";
}

TEST_F (PresetFiles, aReadOnlyFolderRefusesEveryChangeAndKeepsItsFiles)
{
    setPlain ("threshold", -21.0f);
    ASSERT_TRUE (manager->savePreset ("A"));
    setPlain ("threshold", -22.0f);
    ASSERT_TRUE (manager->savePreset ("B"));
    manager->loadPreset (indexOf ("A", true));
    ASSERT_EQ (::chmod (presetFolder().getFullPathName().toRawUTF8(), 0555), 0);
    const auto contents = folderContents (presetFolder());

    struct Case
    {
        const char* what;
        std::function<bool()> action;
    };
    const Case cases[]{
        {"a new preset", [&]
         { return manager->savePreset ("C"); }},
        {"over an existing one", [&]
         { return manager->savePreset ("B"); }},
        {"the current one renamed", [&]
         { return manager->renamePreset ("D"); }},
        {"the current one deleted", [&]
         { return manager->deletePreset(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CapturingLogger logger;
        bool changed = true;
        {
            ScopedPermissionChecks asAUser;
            changed = c.action();
        }
        EXPECT_FALSE (changed);
        EXPECT_EQ (logger.lines.size(), 1) << "reported";
        EXPECT_EQ (folderContents (presetFolder()), contents);
        EXPECT_EQ (manager->getCurrentName(), "A");
        EXPECT_TRUE (manager->isCurrentPresetUser());
    }
    ::chmod (presetFolder().getFullPathName().toRawUTF8(), 0755);
}

TEST_F (PresetFiles, fileBytesAreTheDeclarationABlankLineAndTheTreeWithCrLf)
{
    setPlain ("threshold", -21.5f);
    setPlain ("stereoMode", 3.0f);
    setPlain ("bypass", 1.0f);
    processor->setPresetName ("Something Else");
    ASSERT_TRUE (manager->savePreset ("Plain"));

    const auto bytes = bytesOf (presetFile ("Plain"));
    const auto text = bytes.toString();
    const juce::String header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS ";
    EXPECT_TRUE (text.startsWith (header)) << text.substring (0, 80);
    EXPECT_TRUE (text.endsWith ("</PARAMETERS>\r\n"));
    EXPECT_NE ((unsigned char) bytes[0], 0xef) << "no byte-order mark";

    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        if (bytes[i] == '\n')
        {
            ASSERT_TRUE (i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
        }
        if (bytes[i] == '\r')
        {
            ASSERT_TRUE (i + 1 < bytes.getSize() && bytes[i + 1] == '\n') << "bare CR at " << i;
        }
    }

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getStringAttribute ("ruvexProduct"), "Zolvan");
    EXPECT_FALSE (xml->hasAttribute ("ruvexPresetName"));

    int children = 0;
    for (auto* child : xml->getChildIterator())
    {
        ++children;
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_FALSE (presetExcludedParameterIds.contains (child->getStringAttribute ("id"))) << child->getStringAttribute ("id");
    }
    EXPECT_EQ (children, 104);
    EXPECT_FLOAT_EQ ((float) xml->getChildByAttribute ("id", "threshold")->getDoubleAttribute ("value"), -21.5f);

    // The file is exactly what the writer makes of the saved tree.
    EXPECT_EQ (juce::String (presetFileText (*xml)), text);
}

TEST (PresetNames, legalisedForTheFileSystem)
{
    struct Case
    {
        juce::String typed, expected;
        bool noted;
    };
    const auto longAscii = juce::String::repeatedString ("a", 300);
    const auto longAccented = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 200);
    const std::vector<Case> cases{
        {"Kick", "Kick", false},
        {"  Pad  ", "Pad", false},
        {"Kick/Snare\\Hat", "KickSnareHat", true},
        {"Kick #2", "Kick 2", true},
        {"", "", false},
        {"   ", "", false},
        {"#?/:", "", true},
        {"Tab\there\x01", "Tabhere", true},
        {longAscii, longAscii.substring (0, 128), true},
        {longAccented, longAccented.substring (0, 114), true}, // 228 bytes
        {".zolvanpreset", ".zolvanpreset", false},
    };

    for (const auto& c : cases)
    {
        const auto legal = legalisePresetName (c.typed);
        EXPECT_EQ (legal.name, c.expected) << c.typed;
        EXPECT_EQ (legal.notes.isNotEmpty(), c.noted) << c.typed << ": " << legal.notes;
        // The file and the temporary it is written through both fit 255 bytes.
        EXPECT_LE ((int) (("." + legal.name + "_tempffffffff" + presetFileExtension).getNumBytesAsUTF8()), maximumFileNameBytes);
    }
}

TEST_F (PresetFiles, savingLegalisesTheNameAndRefusesOnesWithNothingLeft)
{
    CapturingLogger logger;
    ASSERT_TRUE (manager->savePreset ("  Kick #2 / Snare  "));
    EXPECT_TRUE (presetFile ("Kick 2  Snare").existsAsFile());
    EXPECT_EQ (manager->getCurrentName(), "Kick 2  Snare");
    EXPECT_TRUE (manager->isCurrentPresetUser());
    EXPECT_TRUE (logger.lines.joinIntoString ("\n").contains ("removed")) << logger.lines.joinIntoString ("\n");

    const auto long300 = juce::String::repeatedString ("x", 300);
    ASSERT_TRUE (manager->savePreset (long300));
    EXPECT_TRUE (presetFile (long300.substring (0, 128)).existsAsFile());
    EXPECT_TRUE (logger.lines.joinIntoString ("\n").contains ("shortened"));

    const auto before = filesIn (presetFolder()).size();
    for (const auto* name : {"", "   ", "#/\\?"})
    {
        EXPECT_FALSE (manager->savePreset (name)) << name;
        EXPECT_EQ (manager->getCurrentName(), long300.substring (0, 128)) << name;
    }
    EXPECT_EQ (filesIn (presetFolder()).size(), before);
}

TEST_F (PresetFiles, theFolderIsCreatedOnlyBySaving)
{
    manager->refreshPresetList();
    manager->buildPresetMenu();
    manager->loadPreset (3);
    EXPECT_FALSE (temporary.folder.getChildFile ("RUVEX Audio").exists());
    EXPECT_EQ (manager->getPresetFolder(), presetFolder());

    ASSERT_TRUE (manager->savePreset ("First"));
    EXPECT_TRUE (presetFolder().isDirectory());
}

TEST (PresetFileNames, listedNamesAndTheWritersTemporaries)
{
    TemporaryFolder temp;
    const auto f = temp.folder;
    for (const auto* name : {"b.zolvanpreset", "A.zolvanpreset", "a.b.zolvanpreset", ".zolvanpreset", ".Kick_temp1a2b3c4d.zolvanpreset", "notes.txt", "C.ZOLVANPRESET"})
        f.getChildFile (name).replaceWithText ("x");
    f.getChildFile ("folder.zolvanpreset").createDirectory();

    juce::StringArray names;
    for (const auto& file : findPresetFiles (f))
        names.add (presetNameFromFile (file));
    EXPECT_EQ (names, juce::StringArray (".zolvanpreset", "A", "a.b", "b", "C")) << "the framework matches the extension in any case";

    EXPECT_TRUE (isPresetWriterTemporary (f.getChildFile (".Kick_temp1a2b3c4d.zolvanpreset")));
    EXPECT_FALSE (isPresetWriterTemporary (f.getChildFile ("Kick_temp1a2b.zolvanpreset")));
    EXPECT_FALSE (isPresetWriterTemporary (f.getChildFile (".zolvanpreset")));
    EXPECT_FALSE (isPresetWriterTemporary (f.getChildFile (".Kick_tempo.zolvanpreset")));
}

TEST (PresetFileWriting, aFailedWriteKeepsTheOldBytesAndLeavesNoTemporary)
{
    TemporaryFolder temp;
    const auto target = temp.folder.getChildFile ("Kick.zolvanpreset");
    target.replaceWithText ("old bytes");

    const auto text = juce::String::repeatedString ("<PARAMETERS/>\r\n", 2000);
    const auto result = writePresetFile (target, text, [] (const juce::File& file)
                                         { return std::make_unique<FailingStream> (file, 1000); });
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (target.loadFileAsString(), "old bytes");
    EXPECT_EQ (filesIn (temp.folder).size(), 1) << "the temporary file is removed";

    ASSERT_TRUE (writePresetFile (target, text).wasOk());
    EXPECT_EQ (target.loadFileAsString(), text);
    EXPECT_EQ (filesIn (temp.folder).size(), 1);
}

TEST_F (PresetFiles, aFailedSaveIsLoggedAndSelectsNothing)
{
    ASSERT_TRUE (manager->savePreset ("Kick"));
    const auto oldBytes = bytesOf (presetFile ("Kick"));
    manager->loadPreset (0);
    const auto nameBefore = manager->getCurrentName();

    setPlain ("threshold", -30.0f);
    manager->openPresetStream = [] (const juce::File& file)
    { return std::make_unique<FailingStream> (file, 100); };

    CapturingLogger logger;
    EXPECT_FALSE (manager->savePreset ("Kick"));
    EXPECT_EQ (bytesOf (presetFile ("Kick")), oldBytes);
    EXPECT_EQ (filesIn (presetFolder()).size(), 1);
    ASSERT_EQ (logger.lines.size(), 1);
    EXPECT_TRUE (logger.lines[0].startsWith ("PresetManager: could not save \"Kick\"")) << logger.lines[0];
    EXPECT_EQ (manager->getCurrentName(), nameBefore);
    EXPECT_EQ (manager->getCurrentIndex(), 0);
    EXPECT_EQ (processor->getPresetName(), nameBefore);
}

TEST_F (PresetFiles, aTargetThatCannotBeReplacedStaysAndNothingIsSelected)
{
    // Tests run as root, which ignores permission bits: a folder in the target's place
    // makes the final replacement fail on the real file system instead.
    presetFolder().createDirectory();
    presetFile ("Kick").getChildFile ("keep.txt").create();
    presetFile ("Kick").getChildFile ("keep.txt").replaceWithText ("kept");

    CapturingLogger logger;
    EXPECT_FALSE (manager->savePreset ("Kick"));
    EXPECT_EQ (presetFile ("Kick").getChildFile ("keep.txt").loadFileAsString(), "kept");
    EXPECT_EQ (filesIn (presetFolder()).size(), 1) << "no temporary file left behind";
    ASSERT_EQ (logger.lines.size(), 1);
    EXPECT_TRUE (logger.lines[0].contains ("could not save \"Kick\""));
    EXPECT_EQ (manager->getCurrentName(), "Init");
    EXPECT_EQ (processor->getPresetName(), "");

    // A file where the folder should be: nothing can be created below it.
    presetFolder().deleteRecursively();
    presetFolder().getParentDirectory().createDirectory();
    presetFolder().replaceWithText ("not a folder");
    EXPECT_FALSE (manager->savePreset ("Snare"));
    EXPECT_EQ (presetFolder().loadFileAsString(), "not a folder");
    EXPECT_EQ (logger.lines.size(), 2);
    EXPECT_EQ (manager->getCurrentName(), "Init");
}

TEST_F (PresetFiles, withoutAnApplicationDataFolderThereAreNoUserPresets)
{
    ScopedApplicationDataFolder none{juce::File()};
    EXPECT_EQ (manager->getPresetFolder(), juce::File());
    EXPECT_EQ (manager->getPresetFile ("Kick"), juce::File());

    CapturingLogger logger;
    EXPECT_FALSE (manager->savePreset ("Kick"));
    EXPECT_EQ (logger.lines.size(), 1);
    EXPECT_FALSE (juce::File ("/RUVEX Audio").exists());
    EXPECT_EQ (manager->getCurrentName(), "Init");

    manager->refreshPresetList();
    EXPECT_EQ (manager->getPresets().size(), 34u);
}

TEST (PresetFileReading, onlyRegularFilesAndAtMostJustOverOneMebibyte)
{
    TemporaryFolder temp;
    const auto folder = temp.folder;

    const auto missing = readPresetFileBytes (folder.getChildFile ("missing.zolvanpreset"));
    EXPECT_EQ (missing.status, PresetFileBytes::Status::emptyOrUnreadable);

    const auto empty = folder.getChildFile ("empty.zolvanpreset");
    empty.create();
    EXPECT_EQ (readPresetFileBytes (empty).status, PresetFileBytes::Status::emptyOrUnreadable);

    const auto fifo = folder.getChildFile ("fifo.zolvanpreset");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (readPresetFileBytes (fifo).status, PresetFileBytes::Status::notARegularFile);

    const auto device = folder.getChildFile ("device.zolvanpreset");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (device, true));
    EXPECT_EQ (readPresetFileBytes (device).status, PresetFileBytes::Status::notARegularFile);

    const auto linked = folder.getChildFile ("linked.zolvanpreset");
    const auto real = folder.getChildFile ("real.txt");
    real.replaceWithText ("<PARAMETERS/>");
    ASSERT_TRUE (real.createSymbolicLink (linked, true));
    const auto viaLink = readPresetFileBytes (linked);
    EXPECT_EQ (viaLink.status, PresetFileBytes::Status::ok);
    EXPECT_EQ (viaLink.bytes.toString(), "<PARAMETERS/>");

    const auto huge = folder.getChildFile ("huge.zolvanpreset");
    {
        juce::FileOutputStream out (huge);
        juce::MemoryBlock chunk (1 << 20, true);
        for (int i = 0; i < 4; ++i)
            out.write (chunk.getData(), chunk.getSize());
    }
    const auto big = readPresetFileBytes (huge);
    EXPECT_EQ (big.status, PresetFileBytes::Status::tooLarge);
    EXPECT_LE (big.bytes.getSize(), maximumPresetFileReadBytes);

    const auto justFits = folder.getChildFile ("fits.zolvanpreset");
    {
        juce::MemoryBlock block (maximumPresetFileReadBytes - 1, true);
        justFits.replaceWithData (block.getData(), block.getSize());
    }
    EXPECT_EQ (readPresetFileBytes (justFits).status, PresetFileBytes::Status::ok);
}

TEST (PresetFileMoving, aMissingSourceLeavesTheDestinationAlone)
{
    TemporaryFolder temp;
    const auto source = temp.folder.getChildFile ("A.zolvanpreset");
    const auto destination = temp.folder.getChildFile ("B.zolvanpreset");
    destination.replaceWithText ("B's bytes");

    EXPECT_TRUE (movePresetFile (source, destination).failed());
    EXPECT_EQ (destination.loadFileAsString(), "B's bytes");

    source.replaceWithText ("A's bytes");
    EXPECT_TRUE (movePresetFile (source, destination).wasOk());
    EXPECT_FALSE (source.exists());
    EXPECT_EQ (destination.loadFileAsString(), "A's bytes");
}

TEST (PresetTrees, excludedParametersRemovedAndKept)
{
    // Every kept-out parameter away from its default and from what the loaded tree holds, so
    // that only the processor's current value passes.
    ZolvanProcessor processor;
    const std::pair<const char*, float> current[] = {{"stereoMode", 2.0f}, {"dispMode", 3.0f}, {"lookMode", 4.0f}, {"bypass", 1.0f}};
    for (const auto& [id, value] : current)
        processor.apvts.getParameter (id)->setValueNotifyingHost (processor.apvts.getParameter (id)->convertTo0to1 (value));

    juce::ValueTree tree ("PARAMETERS");
    for (const auto* id : {"threshold", "stereoMode", "bypass", "stereoMode"})
        tree.appendChild (juce::ValueTree ("PARAM", {{"id", id}, {"value", 0}}), nullptr);

    auto kept = tree.createCopy();
    keepPresetExcludedParameters (kept, processor.apvts);
    int stereoModes = 0;
    for (const auto& child : kept)
    {
        if (child["id"].toString() == "stereoMode")
        {
            EXPECT_EQ ((float) child["value"], 2.0f) << "every duplicate, since the last one is applied";
            ++stereoModes;
        }
    }
    EXPECT_EQ (stereoModes, 2);
    // The bypass child the tree held and the added "dispMode" and "lookMode" carry the current values.
    for (const auto& [id, value] : current)
    {
        const auto child = kept.getChildWithProperty ("id", id);
        ASSERT_TRUE (child.isValid()) << id;
        EXPECT_EQ ((float) child["value"], value) << id;
    }
    EXPECT_EQ (kept.getNumChildren(), 6);

    removePresetExcludedParameters (tree);
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0)["id"].toString(), "threshold");
}

namespace
{
    /** Builds a text file in UTF-16 of either byte order, a code unit at a time where a
        test needs a damaged one. */
    struct Utf16File
    {
        bool bigEndian;
        juce::MemoryOutputStream bytes{};

        Utf16File& unit (int u)
        {
            bigEndian ? bytes.writeShortBigEndian ((short) u) : bytes.writeShort ((short) u);
            return *this;
        }
        Utf16File& mark() { return unit (0xfeff); }
        Utf16File& text (const juce::String& chars)
        {
            for (auto p = chars.getCharPointer(); ! p.isEmpty(); ++p)
            {
                const auto c = (int) *p;
                if (c < 0x10000)
                    unit (c);
                else
                    unit (0xd800 + ((c - 0x10000) >> 10)).unit (0xdc00 + ((c - 0x10000) & 0x3ff));
            }
            return *this;
        }
        juce::MemoryBlock block() const { return bytes.getMemoryBlock(); }
    };

    juce::MemoryBlock utf8 (const juce::String& text, bool withMark)
    {
        juce::MemoryOutputStream bytes;
        if (withMark)
            bytes.write ("\xef\xbb\xbf", 3);
        bytes << text;
        return bytes.getMemoryBlock();
    }
} // namespace

TEST_F (PresetFiles, aPresetLoadsAlikeInEveryEncodingTheFrameworkReads)
{
    setPlain ("threshold", -27.5f);
    setPlain ("ratioB", 7.0f);
    setPlain ("scEqFreq3", 2500.0f);
    ASSERT_TRUE (manager->savePreset ("Saved"));

    // A comment such as an editor elsewhere might leave, with a character past U+FFFF,
    // which UTF-16 holds as a surrogate pair.
    const juce::String comment (juce::CharPointer_UTF8 ("<!-- Gl\xc3\xbc"
                                                        "ck \xf0\x9f\x8e\x9b -->\r\n"));
    const auto text = presetFile ("Saved").loadFileAsString().replace ("?>\r\n", "?>\r\n" + comment);
    ASSERT_TRUE (text.contains (juce::String::charToString (0x1f39b)));
    writeUserFile ("Saved.zolvanpreset", utf8 (text, false));
    manager->loadPreset (0);
    ASSERT_TRUE (manager->loadPreset (indexOf ("Saved", true)));
    ASSERT_FLOAT_EQ (plain ("threshold"), -27.5f);
    const auto expected = allValues();

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    const Case cases[]{
        {"UTF-8 with a byte-order mark", utf8 (text, true)},
        {"UTF-16 little-endian", Utf16File{false}.mark().text (text).block()},
        {"UTF-16 big-endian", Utf16File{true}.mark().text (text).block()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeUserFile (juce::String (c.name) + ".zolvanpreset", c.bytes);
        manager->loadPreset (0);
        const auto generation = processor->stateGeneration.load();

        CapturingLogger logger;
        EXPECT_TRUE (manager->loadPreset (indexOf (c.name, true)));
        EXPECT_EQ (logger.lines, juce::StringArray());
        EXPECT_EQ (allValues(), expected);
        EXPECT_EQ (processor->stateGeneration.load(), generation + 1);
        EXPECT_EQ (manager->getCurrentName(), c.name);
    }
}

TEST_F (PresetFiles, damagedOrUnsafeTextInAnyEncodingIsRefused)
{
    const juce::String good = "<PARAMETERS ruvexProduct=\"Zolvan\"><PARAM id=\"threshold\" value=\"-5\"/></PARAMETERS>";
    juce::String deep = "<PARAMETERS>";
    for (int i = 0; i < 65; ++i)
        deep << "<a>";
    for (int i = 0; i < 65; ++i)
        deep << "</a>";
    deep << "</PARAMETERS>";

    const char otherBytes[] = "\xef\xbb\xbf<PARAMETERS ruvexProduct=\"Zolv\xe9n\"/>"; // Latin-1 after a UTF-8 mark

    const juce::String unsafe = "PresetManager: rejected \"{name}\" -- Preset file rejected: malformed or unsafe content.";
    const juce::String empty = "PresetManager: \"{name}\" is empty or unreadable";
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        juce::String expectedLine; // {name} is replaced by the entry's name
    };
    const Case cases[]{
        {"odd byte count", [&]
         {
             Utf16File file{false};
             file.mark().text (good).bytes.writeByte ('\n');
             return file.block();
         }(),
         unsafe},
        {"high surrogate alone", Utf16File{false}.mark().text ("<!-- ").unit (0xd83c).text (" -->").text (good).block(), unsafe},
        {"low surrogate alone", Utf16File{true}.mark().text ("<!-- ").unit (0xdf9b).text (" -->").text (good).block(), unsafe},
        {"cut inside a pair", Utf16File{false}.mark().text (good).unit (0xd83c).block(), unsafe},
        {"big-endian mark on little-endian text", Utf16File{false}.unit (0xfffe).text (good).block(), unsafe},
        {"document type in UTF-16", Utf16File{false}.mark().text ("<!DOCTYPE x [<!ENTITY a \"b\">]>" + good).block(), unsafe},
        {"too deep in UTF-16", Utf16File{true}.mark().text (deep).block(), unsafe},
        {"wrong root in UTF-16", Utf16File{true}.mark().text ("<PRESET><PARAM id=\"threshold\" value=\"-5\"/></PRESET>").block(), "PresetManager: rejected \"{name}\" -- unexpected root element \"PRESET\""},
        {"other product in UTF-16", Utf16File{false}.mark().text (good.replace ("Zolvan", "Olvar")).block(), "PresetManager: rejected \"{name}\" -- saved by \"Olvar\", not \"Zolvan\""},
        {"UTF-8 mark on other bytes", juce::MemoryBlock (otherBytes, sizeof (otherBytes) - 1), unsafe},
        {"UTF-16 mark alone", Utf16File{true}.mark().block(), empty},
        {"UTF-8 mark alone", utf8 ({}, true), empty},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeUserFile (juce::String (c.name) + ".zolvanpreset", c.bytes);
        manager->loadPreset (0);
        setPlain ("threshold", -22.0f);
        const auto before = allValues();
        const auto generation = processor->stateGeneration.load();

        CapturingLogger logger;
        EXPECT_FALSE (manager->loadPreset (indexOf (c.name, true)));
        EXPECT_EQ (logger.lines, juce::StringArray (c.expectedLine.replace ("{name}", c.name)));
        EXPECT_EQ (allValues(), before);
        EXPECT_EQ (processor->stateGeneration.load(), generation);
        EXPECT_EQ (manager->getCurrentIndex(), 0) << "the selection stays";
        EXPECT_EQ (bytesOf (file), c.bytes);
    }
}
} // namespace zolvan::test
