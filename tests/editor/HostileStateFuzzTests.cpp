/*  Hostile plug-in states and settings files, thrown at a processor that is passing
    audio, with windows opened from what they leave behind.

    Inputs: state blocks (saved ones with bits flipped, cut short, bytes inserted,
    removed or repeated, hostile texts put in, or the wrapper's size word changed;
    and ones built by hand with hostile attribute texts and tags), and settings
    files (garbage, hostile key values, mutated XML and JUCE's binary forms) that a
    new processor reads. After each input the audio still passes bit for bit, the
    buffer length is 120, 300 or 600 s, the float settings are finite, and the state
    saved back loads again to the same values. Every few inputs a window is opened
    from the processor, fed, ticked, painted at its size and closed.

    The run is repeatable: a fixed seed and a bounded count. For a long run raise
    them from the command line, e.g.
        MIRROWELL_FUZZ_SEED=7 MIRROWELL_FUZZ_COUNT=40000 \
            ./mirrowell_editor_tests --gtest_filter='HostileStateFuzz.*'
    MIRROWELL_FUZZ_COUNT is the number of mutated state blocks; a tenth as many
    settings files are tried beside them. The figures are printed at the end.
*/

#include "EditorTestAccess.h"
#include "processor/SettingsFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace
{
    constexpr double fuzzRate = 1000.0;   // keeps the ring, and every window's mirror of it, small
    constexpr int blockSize = 64;

    int environmentInt (const char* name, int fallback)
    {
        const auto* text = std::getenv (name);
        return text != nullptr && *text != 0 ? std::atoi (text) : fallback;
    }

    const char* const attributeNames[] = { "editorWidth", "editorHeight", "zoomFactor", "ampScale",
                                           "hueOffset", "showGrid", "bufferSeconds" };

    const char* const settingsKeys[] = { "hueOffset", "showGrid", "bufferSeconds", "editorWidth", "editorHeight" };

    const char* const hostileTexts[] = {
        "nan", "-nan", "NaN", "inf", "-inf", "+inf", "1e308", "-1e308", "1e39", "1e-320", "-1", "0", "-0",
        "2147483647", "-2147483648", "2147483648", "4294967296", "99999999999", "", " ", "abc", "0x10",
        "1,5", "12abc", "1e99999999999", "1e-99999999999", "\xc3", "&#x110000;",
    };

    const char* const tagsInOtherCases[] = { "MirrowellState", "mirrowellstate", "MIRROWELLSTATE", "mIRROWELLsTATE" };

    // Texts a mutation puts in: numbers at the edges, XML's punctuation and escapes,
    // broken UTF-8, and names the reader looks for.
    const char* const tokens[] = {
        "nan", "inf", "-inf", "1e308", "1e39", "-1", "0", "2147483647", "-2147483648", "4294967296",
        "\"", "'", "<", ">", "/>", "=", " ", "&amp;", "&#0;", "&#x110000;", "&#xFFFFFFFF;", "&#99999999999;",
        "<!--", "-->", "<![CDATA[", "]]>", "<?xml version=\"1.0\"?>", "\xff", "\xc3", "\xf0\x9f",
        "MirrowellState", "mirrowellstate", " zoomFactor=\"", " ampScale=\"", " editorWidth=\"", "e", ".", "-",
        "e99999999999", "9999999999",
    };

    const juce::uint32 stateMagic = 0x21324356;

    struct Fields
    {
        int width = 0, height = 0;
        float zoom = 0, amp = 0, hue = 0;
        bool grid = false;
        double seconds = 0;

        bool operator== (const Fields& o) const
        {
            // Bitwise for the floats: a NaN must not pass as equal to itself either.
            return width == o.width && height == o.height && std::memcmp (&zoom, &o.zoom, sizeof (float)) == 0
                && std::memcmp (&amp, &o.amp, sizeof (float)) == 0 && std::memcmp (&hue, &o.hue, sizeof (float)) == 0
                && grid == o.grid && seconds == o.seconds;
        }
    };

    Fields fieldsOf (const MirrowellAudioProcessor& p)
    {
        return { p.editorWidth.load(), p.editorHeight.load(), p.zoomFactor.load(), p.ampScale.load(),
                 p.hueOffset.load(), p.showGrid.load(), p.getBufferSeconds() };
    }

    std::ostream& operator<< (std::ostream& os, const Fields& f)
    {
        return os << f.width << " x " << f.height << ", zoom " << f.zoom << ", amp " << f.amp << ", hue " << f.hue
                  << ", grid " << f.grid << ", " << f.seconds << " s";
    }

    std::string bytesOf (const juce::MemoryBlock& block)
    {
        return { static_cast<const char*> (block.getData()), block.getSize() };
    }

    std::string wrapped (const std::string& xmlText)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) stateMagic);
        out.writeInt ((int) xmlText.size() + 1);
        out.write (xmlText.data(), xmlText.size());
        out.writeByte (0);
        return bytesOf (out.getMemoryBlock());
    }

    /** The text of a wrapped state, without the wrapper and its closing zero. */
    std::string textInside (const std::string& block)
    {
        if (block.size() < 8)
            return {};

        auto text = block.substr (8);

        if (! text.empty() && text.back() == 0)
            text.pop_back();

        return text;
    }

    /** A state element with all seven attributes, as a host hands it back. */
    juce::XmlElement savedState (const juce::String& tag = "MirrowellState")
    {
        juce::XmlElement state (tag);
        state.setAttribute ("editorWidth", 1200);
        state.setAttribute ("editorHeight", 600);
        state.setAttribute ("zoomFactor", 8.0);
        state.setAttribute ("ampScale", 2.0);
        state.setAttribute ("hueOffset", -0.25);
        state.setAttribute ("showGrid", 1);
        state.setAttribute ("bufferSeconds", 600.0);
        return state;
    }

    std::string textOf (const juce::XmlElement& xml)
    {
        return xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();
    }

    /** Byte-level mutations of a state block or a settings file. */
    struct Mutator
    {
        explicit Mutator (juce::Random& r) : random (r) {}

        size_t position (const std::string& s) { return s.empty() ? 0 : (size_t) random.nextInt ((int) s.size() + 1); }

        std::string token() { return tokens[random.nextInt ((int) std::size (tokens))]; }
        std::string hostile() { return hostileTexts[random.nextInt ((int) std::size (hostileTexts))]; }

        void mutateOnce (std::string& s)
        {
            switch (random.nextInt (8))
            {
                case 0:   // flip a bit
                    if (! s.empty())
                        s[position (s) % s.size()] ^= (char) (1 << random.nextInt (8));
                    break;

                case 1:   // cut short
                    s.resize (position (s));
                    break;

                case 2:   // insert random bytes
                {
                    std::string bytes ((size_t) (1 + random.nextInt (8)), '\0');

                    for (auto& b : bytes)
                        b = (char) random.nextInt (256);

                    s.insert (position (s), bytes);
                    break;
                }

                case 3:   // insert a token
                    s.insert (position (s), token());
                    break;

                case 4:   // remove a run
                {
                    const auto at = position (s);
                    s.erase (at, (size_t) random.nextInt (16));
                    break;
                }

                case 5:   // repeat a run
                {
                    const auto at = position (s);
                    const auto run = s.substr (at, (size_t) random.nextInt (32));
                    s.insert (position (s), run);
                    break;
                }

                case 6:   // replace a quoted value with a hostile text
                {
                    const auto open = s.find ('"', position (s));
                    const auto close = open == std::string::npos ? open : s.find ('"', open + 1);

                    if (close != std::string::npos)
                        s.replace (open + 1, close - open - 1, hostile());
                    break;
                }

                default:  // overwrite a byte
                    if (! s.empty())
                        s[position (s) % s.size()] = (char) random.nextInt (256);
                    break;
            }
        }

        std::string mutate (std::string s)
        {
            for (int n = 1 + random.nextInt (3) * random.nextInt (2); --n >= 0;)
                mutateOnce (s);

            return s;
        }

        /** A wrong size in the wrapper's second word, the rest left as it is. */
        std::string withWrongSize (std::string s)
        {
            if (s.size() < 8)
                return s;

            const auto real = (juce::uint32) (s.size() - 8);
            const juce::uint32 sizes[] = { 0, 1, real - 1, real + 1, real * 2, 0x7fffffff, 0x80000000, 0xffffffff,
                                           (juce::uint32) random.nextInt() };
            const auto size = juce::ByteOrder::swapIfBigEndian (sizes[random.nextInt ((int) std::size (sizes))]);
            std::memcpy (s.data() + 4, &size, 4);
            return s;
        }

        juce::Random& random;
    };

    //==============================================================================
    /** A prepared processor passing audio, and the checks every input must pass. */
    class Subject
    {
    public:
        explicit Subject (juce::Random& r) : random (r)
        {
            processor = std::make_unique<MirrowellAudioProcessor>();
            prepare();
        }

        void prepare()
        {
            processor->setPlayHead (&playHead);
            processor->setRateAndBufferSizeDetails (fuzzRate, blockSize);
            processor->prepareToPlay (fuzzRate, blockSize);
        }

        /** Noise or silence through processBlock; the output must be the input. */
        void expectAudioPassesUnchanged (const std::string& label)
        {
            playHead.playing = random.nextInt (4) == 0;

            juce::AudioBuffer<float> block (2, blockSize);
            const bool silent = random.nextBool();

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (ch, i, silent ? 0.0f : random.nextFloat() * 2.0f - 1.0f);

            juce::AudioBuffer<float> sent;
            sent.makeCopyOf (block);

            juce::MidiBuffer midi;
            processor->processBlock (block, midi);

            ASSERT_EQ (block.getNumChannels(), 2) << label;

            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (std::memcmp (block.getReadPointer (ch), sent.getReadPointer (ch), sizeof (float) * blockSize), 0)
                    << label << ": channel " << ch;
        }

        void expectSoundSettings (const std::string& label)
        {
            const auto f = fieldsOf (*processor);
            ASSERT_TRUE (f.seconds == 120.0 || f.seconds == 300.0 || f.seconds == 600.0) << label << ": " << f;
            ASSERT_TRUE (std::isfinite (f.zoom) && std::isfinite (f.amp) && std::isfinite (f.hue)) << label << ": " << f;

            // What a host saves now must load again to the very same values.
            juce::MemoryBlock saved;
            processor->getStateInformation (saved);
            processor->setStateInformation (saved.getData(), (int) saved.getSize());
            ASSERT_EQ (fieldsOf (*processor), f) << label;
        }

        void expectStillSound (const std::string& label)
        {
            expectAudioPassesUnchanged (label);
            expectSoundSettings (label);
        }

        /** Opens a window from the processor's values, feeds and ticks it, paints it
            at its size, sometimes with the preferences open, and closes it. */
        void openTickAndPaintWindow (const std::string& label)
        {
            std::unique_ptr<juce::AudioProcessorEditor> window (processor->createEditor());
            auto* editor = dynamic_cast<MirrowellAudioProcessorEditor*> (window.get());
            ASSERT_NE (editor, nullptr) << label;
            MirrowellEditorTestAccess access (*editor);

            ASSERT_TRUE (access.zoom() >= 1.0f && access.zoom() <= 64.0f) << label << ": zoom " << access.zoom();
            ASSERT_TRUE (access.ampScale() >= 0.25f && access.ampScale() <= 4.0f) << label << ": amp " << access.ampScale();
            ASSERT_TRUE (editor->getWidth() >= 600 && editor->getWidth() <= 2400) << label;
            ASSERT_TRUE (editor->getHeight() >= 300 && editor->getHeight() <= 1350) << label;

            for (int tick = 0; tick < 3; ++tick)
            {
                expectAudioPassesUnchanged (label);
                access.tick();
            }

            if (random.nextBool())
            {
                const auto logo = access.logoBounds().getCentre().toFloat();
                const auto now = juce::Time::getCurrentTime();
                const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), logo,
                                              juce::ModifierKeys::leftButtonModifier,
                                              juce::MouseInputSource::defaultPressure,
                                              juce::MouseInputSource::defaultOrientation,
                                              juce::MouseInputSource::defaultRotation,
                                              juce::MouseInputSource::defaultTiltX,
                                              juce::MouseInputSource::defaultTiltY,
                                              editor, editor, now, logo, now, 1, false);
                editor->mouseDown (press);
                editor->mouseUp (press);
                EXPECT_TRUE (access.prefsOpen()) << label;
            }

            const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
            ASSERT_EQ (picture.getWidth(), editor->getWidth()) << label;
            ASSERT_EQ (picture.getHeight(), editor->getHeight()) << label;
            ++windowsPainted;
        }

        std::unique_ptr<MirrowellAudioProcessor> processor;
        TestPlayHead playHead;
        juce::Random& random;
        int windowsPainted = 0;
    };

    //==============================================================================
    class HostileStateFuzz : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The folder is deleted below: it must be the test run's, never the user's.
            ASSERT_TRUE (home().isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)))
                << home().getFullPathName();
            settingsFolder().deleteRecursively();
        }

        void TearDown() override { settingsFolder().deleteRecursively(); }

        static juce::File home()           { return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {})); }
        static juce::File settingsFolder() { return home().getChildFile (".config/Tervanek Audio"); }
        static juce::File settingsFile()   { return settingsFolder().getChildFile ("Mirrowell.settings"); }

        static void writeSettingsBytes (const std::string& bytes)
        {
            settingsFolder().deleteRecursively();
            ASSERT_TRUE (settingsFolder().createDirectory());
            ASSERT_TRUE (settingsFile().replaceWithData (bytes.data(), bytes.size()));
        }

        static std::string settingsXml (const std::vector<std::pair<juce::String, juce::String>>& values)
        {
            juce::XmlElement xml ("PROPERTIES");

            for (const auto& [name, value] : values)
            {
                auto* e = xml.createNewChildElement ("VALUE");
                e->setAttribute ("name", name);
                e->setAttribute ("val", value);
            }

            return xml.toString().toStdString();
        }

        /** The five keys in JUCE's binary form, plain or compressed, as PropertiesFile writes it. */
        static std::string settingsBinary (bool compressed)
        {
            settingsFolder().deleteRecursively();
            settingsFolder().createDirectory();

            auto options = mirrowell::settingsFileOptions();
            options.storageFormat = compressed ? juce::PropertiesFile::storeAsCompressedBinary
                                               : juce::PropertiesFile::storeAsBinary;
            {
                juce::PropertiesFile file (settingsFile(), options);
                file.setValue ("hueOffset", 0.25);
                file.setValue ("showGrid", true);
                file.setValue ("bufferSeconds", 300.0);
                file.setValue ("editorWidth", 1000);
                file.setValue ("editorHeight", 500);
                file.saveIfNeeded();
            }

            juce::MemoryBlock block;
            settingsFile().loadFileAsData (block);
            return bytesOf (block);
        }

        static std::string compressedLowestCount()
        {
            juce::MemoryOutputStream bytes;
            bytes.writeInt ((int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
            {
                juce::GZIPCompressorOutputStream zipped (bytes);
                zipped.writeInt (std::numeric_limits<int>::min());
            }
            return bytesOf (bytes.getMemoryBlock());
        }

        /** A new processor reads the settings file on disk; it then passes audio. */
        void trySettings (juce::Random& random, const std::string& label, bool openWindow)
        {
            Subject subject (random);
            subject.expectStillSound (label);

            if (openWindow && ! ::testing::Test::HasFatalFailure())
                subject.openTickAndPaintWindow (label);

            windowsPainted += subject.windowsPainted;
            ++settingsTried;
        }

        /** Gives whether the state was restored. */
        bool tryState (Subject& subject, const std::string& bytes, const std::string& label, bool openWindow)
        {
            // Values that no accepted element leaves as they are: a missing attribute
            // resets them, and a present one is never exactly these.
            auto& p = *subject.processor;
            p.zoomFactor = 33.3f;
            p.ampScale = 0.77f;
            p.hueOffset = 0.123f;
            const auto before = fieldsOf (p);

            p.setStateInformation (bytes.data(), (int) bytes.size());

            const bool restored = ! (fieldsOf (p) == before);

            if (restored)
                ++statesRestored;

            subject.expectStillSound (label);

            if (openWindow && ! ::testing::Test::HasFatalFailure())
                subject.openTickAndPaintWindow (label);

            ++statesTried;
            return restored;
        }

        void report (const char* what, int seed) const
        {
            std::cout << what << ", seed " << seed << ": " << statesTried << " state blocks ("
                      << statesRestored << " restored), " << settingsTried
                      << " settings files, " << windowsPainted << " windows painted" << std::endl;
        }

        int statesTried = 0, statesRestored = 0, settingsTried = 0, windowsPainted = 0;
    };
}

//==============================================================================
TEST_F (HostileStateFuzz, HandBuiltStatesAndSettingsFiles)
{
    juce::Random random (1);
    Subject subject (random);

    for (const auto* name : attributeNames)
    {
        for (const auto* text : hostileTexts)
        {
            auto state = savedState();
            state.setAttribute (name, text);
            tryState (subject, wrapped (textOf (state)), std::string ("state ") + name + " = \"" + text + "\"", true);

            if (HasFatalFailure())
                return;
        }
    }

    // Every attribute hostile at once, with the tag in other letter cases.
    for (const auto* tag : tagsInOtherCases)
    {
        for (const auto* text : hostileTexts)
        {
            juce::XmlElement state (tag);

            for (const auto* name : attributeNames)
                state.setAttribute (name, text);

            tryState (subject, wrapped (textOf (state)), std::string ("all attributes \"") + text + "\" in <" + tag + ">", true);

            if (HasFatalFailure())
                return;
        }
    }

    windowsPainted += subject.windowsPainted;

    for (const auto* key : settingsKeys)
    {
        for (const auto* text : hostileTexts)
        {
            writeSettingsBytes (settingsXml ({ { key, text } }));
            trySettings (random, std::string ("settings ") + key + " = \"" + text + "\"", true);

            if (HasFatalFailure())
                return;
        }
    }

    // JUCE's binary forms, which every processor's settings file is read as first.
    const auto plain = settingsBinary (false);
    const auto compressed = settingsBinary (true);
    const std::pair<const char*, std::string> binaries[] = {
        { "binary", plain },
        { "compressed binary", compressed },
        { "binary with the lowest count", plain.substr (0, 4) + std::string ("\0\0\0\x80", 4) },
        { "binary header only", plain.substr (0, 4) },
        { "compressed binary with the lowest count", compressedLowestCount() },
    };

    for (const auto& [name, bytes] : binaries)
    {
        writeSettingsBytes (bytes);
        trySettings (random, name, true);

        if (HasFatalFailure())
            return;
    }

    report ("hand-built", 1);
}

TEST_F (HostileStateFuzz, MutatedStatesAndSettingsFiles)
{
    const auto seed = environmentInt ("MIRROWELL_FUZZ_SEED", 20270101);
    const auto count = environmentInt ("MIRROWELL_FUZZ_COUNT", 1500);
    constexpr int windowEvery = 8;

    juce::Random random (seed);
    Mutator mutator (random);
    Subject subject (random);

    // Seeds for the mutations: states as the processor saves them, with values in
    // and far out of range, and the hand-built hostile ones.
    std::vector<std::string> states;

    const std::function<void (MirrowellAudioProcessor&)> setUps[] = {
        [] (MirrowellAudioProcessor&) {},
        [] (MirrowellAudioProcessor& p) { p.zoomFactor = 64.0f; p.ampScale = 0.25f; p.hueOffset = -1.0f; p.editorWidth = 2400; },
        [] (MirrowellAudioProcessor& p)
        {
            p.zoomFactor = 3e38f;
            p.ampScale = -7.0f;
            p.hueOffset = 3.5f;
            p.editorWidth = std::numeric_limits<int>::min();
            p.editorHeight = -1;
        },
    };

    for (const auto& set : setUps)
    {
        MirrowellAudioProcessor p;
        set (p);
        juce::MemoryBlock block;
        p.getStateInformation (block);
        states.push_back (bytesOf (block));
    }

    states.push_back (wrapped (textOf (savedState())));
    states.push_back (wrapped (textOf (savedState ("mirrowellstate"))));

    const auto xmlSettings = settingsXml ({ { "hueOffset", "0.25" }, { "showGrid", "1" }, { "bufferSeconds", "300.0" },
                                            { "editorWidth", "1000" }, { "editorHeight", "500" } });
    const std::string settingsSeeds[] = { xmlSettings, settingsBinary (false), settingsBinary (true) };

    for (int i = 0; i < count; ++i)
    {
        const auto& base = states[(size_t) random.nextInt ((int) states.size())];
        std::string bytes;

        switch (random.nextInt (10))
        {
            case 0:  bytes = mutator.withWrongSize (base); break;
            case 1:  bytes = mutator.withWrongSize (mutator.mutate (base)); break;
            case 2:  bytes = mutator.mutate (base); break;
            // Mostly the text, in a wrapper that tells its true size, as a host
            // hands back a block that an editor or a broken copy changed.
            default: bytes = wrapped (mutator.mutate (textInside (base))); break;
        }

        const bool restored = tryState (subject, bytes, "mutated state " + std::to_string (i), i % windowEvery == 0);

        if (HasFatalFailure())
        {
            std::cout << "input: " << juce::String::toHexString (bytes.data(), (int) bytes.size()) << std::endl;
            return;
        }

        // A mutation that still restores becomes a seed of its own, so that later
        // inputs reach deeper into the element.
        if (restored && random.nextInt (8) == 0 && states.size() < 200)
            states.push_back (bytes);

        // The host prepares again now and then: a restored length reaches the ring.
        if (i % 50 == 49)
            subject.prepare();

        if (i % 10 == 5)
        {
            const auto& settingsBase = settingsSeeds[random.nextInt ((int) std::size (settingsSeeds))];
            const auto settingsBytes = random.nextInt (8) == 0 ? std::string (static_cast<size_t> (random.nextInt (64)), (char) random.nextInt (256))
                                                               : mutator.mutate (settingsBase);
            writeSettingsBytes (settingsBytes);
            trySettings (random, "mutated settings " + std::to_string (i), (i / 10) % 4 == 0);

            if (HasFatalFailure())
            {
                std::cout << "settings: " << juce::String::toHexString (settingsBytes.data(), (int) settingsBytes.size()) << std::endl;
                return;
            }
        }
    }

    windowsPainted += subject.windowsPainted;
    report ("mutated", seed);

    // A fuzzer whose every input is rejected at the door tests nothing behind it.
    EXPECT_GT (statesRestored, statesTried / 20);
}
