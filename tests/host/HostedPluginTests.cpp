/*
 * Checks the built VST3 bundle from the outside, loaded through JUCE's VST3 host as a host program
 * would load it. Before each test the fixture scans the bundle for its one plug-in class, and the
 * test then creates its own instances from that description. Saved state is two binary XML blocks,
 * one inside the other, so the state helpers unwrap or rebuild both layers. Audio is compared by
 * bit pattern instead of by value, while the test moves a transport that the instance reads
 * through its play head.
 */
#include "HostTransport.h"
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

// The SDK headers do not compile cleanly under these warnings. They are off for these includes
// alone and come back with the closing macro.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wextra-semi")
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    //==============================================================================
    // AudioProcessor's binary XML (copyXmlToBinary): a magic number and the
    // text's length, both 32-bit little-endian, then the UTF-8 text and a null.
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;

    // Gives null for a block that is too short, has another magic number, claims more text than it
    // holds or does not parse, so callers need only one null check.
    std::unique_ptr<juce::XmlElement> xmlFromBinary (const juce::MemoryBlock& block)
    {
        // The two header words take 8 bytes. This check must come first, because the sizes are
        // unsigned and getSize() - 8 below would wrap round to a huge number for a shorter block.
        if (block.getSize() < 8)
            return nullptr;

        juce::MemoryInputStream in (block, false);

        if ((juce::uint32) in.readInt() != binaryXmlMagic)
            return nullptr;

        // The cast through uint32 keeps a length with its top bit set as a large positive number
        // instead of a sign-extended one.
        const auto length = (size_t) (juce::uint32) in.readInt();

        // Compared with what is left of the block, so no sum can overflow: a block of 100 bytes
        // may claim at most 92 bytes of text.
        if (length > block.getSize() - 8)
            return nullptr;

        // The byte count bounds the read, so the text needs no null after it.
        return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) length));
    }

    // The inverse of xmlFromBinary. Text of 100 bytes makes a block of 109: 8 for the header, the
    // text and the null, while the length field says 100.
    juce::MemoryBlock binaryFromXml (const juce::XmlElement& xml)
    {
        const auto text = xml.toString (juce::XmlElement::TextFormat().singleLine());
        const auto length = text.getNumBytesAsUTF8();

        juce::MemoryOutputStream out;
        out.writeInt ((int) binaryXmlMagic);
        out.writeInt ((int) length);
        out.write (text.toRawUTF8(), length);
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    // JUCE's VST3 host wraps the plug-in's own state, base64, in the IComponent
    // child of an XML element of its own.
    juce::XmlElement* componentStateOf (juce::XmlElement& hostState)
    {
        // The pointer belongs to hostState and is null when there is no such child. It must not
        // outlive the element passed in.
        return hostState.getChildByName ("IComponent");
    }

    // Unwraps both layers: the host's block to XML, the base64 text of its component to bytes, and
    // those bytes to the plug-in's XML. The result is a tree of its own, so it stays valid after
    // hostState is gone.
    std::unique_ptr<juce::XmlElement> pluginStateOf (const juce::MemoryBlock& hostBlock)
    {
        const auto hostState = xmlFromBinary (hostBlock);

        if (hostState == nullptr)
            return nullptr;

        auto* component = componentStateOf (*hostState);
        juce::MemoryBlock pluginBlock;

        if (component == nullptr || ! pluginBlock.fromBase64Encoding (component->getAllSubText()))
            return nullptr;

        return xmlFromBinary (pluginBlock);
    }

    // Swaps only the plug-in's part and keeps the rest of the host's XML as it was. An empty block
    // means that hostBlock could not be read or has no component part.
    juce::MemoryBlock withPluginState (const juce::MemoryBlock& hostBlock, const juce::XmlElement& pluginState)
    {
        const auto hostState = xmlFromBinary (hostBlock);
        auto* component = hostState != nullptr ? componentStateOf (*hostState) : nullptr;

        if (component == nullptr)
            return {};

        // addTextElement appends, so without this the old text would stay in front of the new and
        // the two would be read back as one string.
        component->deleteAllTextElements();
        // MemoryBlock's text form begins with the byte count and is not standard base64, so it has
        // to be written and read by its own pair of functions.
        component->addTextElement (binaryFromXml (pluginState).toBase64Encoding());
        return binaryFromXml (*hostState);
    }

    //==============================================================================
    using Transport = HostTransport;

    juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    }

    // Copies the bits rather than converting the number: 0x7f800001 becomes a signalling NaN, not
    // a value near 2.1e9.
    float floatFromBits (juce::uint32 bits)
    {
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    // Lets samples be compared where == misleads: a NaN differs from itself, and -0.0f equals 0.0f
    // although their bits differ.
    juce::uint32 bitsOf (float value)
    {
        juce::uint32 bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    //==============================================================================
    class HostedMirrowell : public ::testing::Test
    {
    protected:
        // A failed ASSERT here keeps the test body from running, so the tests can use found[0]
        // without checking it.
        void SetUp() override
        {
            ASSERT_TRUE (bundle.isDirectory())
                << "MIRROWELL_VST3_BUNDLE must name the built Mirrowell.vst3 folder, not '"
                << bundle.getFullPathName() << "'";

            format.findAllTypesForFile (found, bundle.getFullPathName());
            ASSERT_EQ (found.size(), 1) << "plug-in classes found in " << bundle.getFullPathName();
        }

        // Adds a failure and returns null when creation fails. ASSERT macros work only in
        // functions that return void, so each caller has to stop its own test on null.
        std::unique_ptr<juce::AudioPluginInstance> createInstance()
        {
            juce::String error;
            auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);

            if (instance == nullptr)
                ADD_FAILURE() << "could not create an instance: " << error;

            return instance;
        }

        const juce::File bundle { juce::SystemStats::getEnvironmentVariable ("MIRROWELL_VST3_BUNDLE", {}) };
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
    };

    //==============================================================================
    TEST_F (HostedMirrowell, DescribesItselfAsAStereoEffect)
    {
        const auto& description = *found[0];

        EXPECT_EQ (description.pluginFormatName, juce::String ("VST3"));
        EXPECT_EQ (description.name, juce::String ("Mirrowell"));
        EXPECT_EQ (description.manufacturerName, juce::String ("Tervanek Audio"));
        EXPECT_EQ (description.version, juce::String ("1.2.0"));
        // A VST3 category can hold several parts joined by "|", so this looks for the part and not
        // for the whole string.
        EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
        EXPECT_FALSE (description.isInstrument);
        EXPECT_EQ (description.numInputChannels, 2);
        EXPECT_EQ (description.numOutputChannels, 2);
    }

    TEST_F (HostedMirrowell, KeepsItsSettingsInTheUsersConfigFolder)
    {
        const auto plugin = createInstance();
        ASSERT_NE (plugin, nullptr);

        // JUCE's own default would be a folder in the home directory itself.
        const juce::File home (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
        EXPECT_TRUE (home.getChildFile (".config/Tervanek Audio/Mirrowell.settings").existsAsFile());
        EXPECT_FALSE (home.getChildFile ("Tervanek Audio").exists());
    }

    TEST_F (HostedMirrowell, AcceptsOnlyStereoInStereoOut)
    {
        const auto plugin = createInstance();
        ASSERT_NE (plugin, nullptr);

        const auto stereo = juce::AudioChannelSet::stereo();

        struct Case
        {
            const char* name;
            juce::AudioChannelSet in, out;
            bool accepted;
        };

        const Case cases[] {
            { "stereo",           stereo,                                  stereo,                                  true },
            { "mono",             juce::AudioChannelSet::mono(),           juce::AudioChannelSet::mono(),           false },
            { "mono in",          juce::AudioChannelSet::mono(),           stereo,                                  false },
            { "mono out",         stereo,                                  juce::AudioChannelSet::mono(),           false },
            { "LCR",              juce::AudioChannelSet::createLCR(),      juce::AudioChannelSet::createLCR(),      false },
            { "quadraphonic",     juce::AudioChannelSet::quadraphonic(),   juce::AudioChannelSet::quadraphonic(),   false },
            { "5.1",              juce::AudioChannelSet::create5point1(),  juce::AudioChannelSet::create5point1(),  false },
            { "stereo to 5.1",    stereo,                                  juce::AudioChannelSet::create5point1(),  false },
            { "7.1 to stereo",    juce::AudioChannelSet::create7point1(),  stereo,                                  false },
        };

        const auto stereoLayout = layoutOf (stereo, stereo);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // Every case starts from the stereo layout, so that a refusal can be checked against a
            // known state, whatever the case before it did.
            ASSERT_TRUE (plugin->setBusesLayout (stereoLayout));

            const auto requested = layoutOf (c.in, c.out);
            // The query and the actual change are checked separately, and both must give the
            // expected answer.
            EXPECT_EQ (plugin->checkBusesLayoutSupported (requested), c.accepted);
            EXPECT_EQ (plugin->setBusesLayout (requested), c.accepted);

            // A refused layout leaves the instance as it was.
            EXPECT_TRUE (plugin->getBusesLayout() == (c.accepted ? requested : stereoLayout));
        }
    }

    // Sends 360 blocks through one instance and compares each with a copy of its input. The 12
    // sizes and 5 kinds of signal share no factor, so each size meets each kind once in 60 blocks:
    // size 1 comes with kind 0 in block 0 and with kind 2 in block 12.
    TEST_F (HostedMirrowell, PassesEveryBitThroughUnchanged)
    {
        const auto plugin = createInstance();
        ASSERT_NE (plugin, nullptr);

        constexpr int maxBlock = 4096;
        // maxBlock is also the largest entry in blockSizes. A larger entry would break the promise
        // made to the plug-in here.
        plugin->prepareToPlay (48000.0, maxBlock);
        EXPECT_EQ (plugin->getLatencySamples(), 0);

        // The transport starts and stops now and then, so the blocks run through
        // both the stopped and the playing paths of the playback capture.
        Transport transport;
        // The instance keeps the pointer, so later changes to transport show up in the next
        // processBlock without another call.
        plugin->setPlayHead (&transport);

        constexpr std::array<int, 12> blockSizes { 1, 7, 64, 511, 512, 4096, 13, 4095, 2, 1000, 3, 256 };

        // Values that even harmless-looking arithmetic would change: adding zero turns -0.0f into
        // 0.0f, flushing denormals clears the smallest ones, and an operation on a signalling NaN
        // makes it quiet.
        const std::array<float, 16> special {
            std::numeric_limits<float>::quiet_NaN(),
            -std::numeric_limits<float>::quiet_NaN(),
            floatFromBits (0x7fc12345),                             // NaN with a payload
            floatFromBits (0x7f800001),                             // signalling NaN
            std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(),
            std::numeric_limits<float>::denorm_min(),
            -std::numeric_limits<float>::denorm_min(),
            floatFromBits (0x007fffff),                             // largest denormal
            std::numeric_limits<float>::min(),
            std::numeric_limits<float>::max(),
            std::numeric_limits<float>::lowest(),
            -0.0f, 0.0f, 1.0f, -1.0f
        };

        // The seed is fixed, so a block number in a failure message leads to the same samples on
        // the next run.
        juce::Random random (0x4d525731);
        std::vector<float> expected[2];
        juce::AudioBuffer<float> block (2, maxBlock);
        juce::MidiBuffer midi;

        for (int blockIndex = 0; blockIndex < 30 * (int) blockSizes.size(); ++blockIndex)
        {
            const auto n = blockSizes[(size_t) blockIndex % blockSizes.size()];
            // The last argument keeps the memory allocated for maxBlock. The old contents are not
            // kept or cleared, which is fine because both channels are filled completely below.
            block.setSize (2, n, false, false, true);

            for (int ch = 0; ch < 2; ++ch)
            {
                expected[ch].resize ((size_t) n);

                for (int i = 0; i < n; ++i)
                {
                    float x;

                    switch (blockIndex % 5)
                    {
                        // nextFloat gives 0 up to but not including 1, which becomes -1 up to but
                        // not including 1.
                        case 0:  x = random.nextFloat() * 2.0f - 1.0f; break;                    // music
                        case 1:  x = floatFromBits ((juce::uint32) random.nextInt());  break;    // any bit pattern
                        case 2:  x = 0.0f; break;                                                // digital silence
                        // Stays within 5.0e-7 of zero on either side.
                        case 3:  x = (random.nextFloat() - 0.5f) * 1.0e-6f; break;               // below every threshold
                        default: x = special[(size_t) random.nextInt ((int) special.size())]; break;
                    }

                    // Specials land inside ordinary blocks too.
                    if (random.nextInt (50) == 0)
                        x = special[(size_t) random.nextInt ((int) special.size())];

                    expected[ch][(size_t) i] = x;
                }

                // processBlock works in place, so expected keeps the only copy of what was sent.
                // Copying bytes carries NaN bits over untouched.
                std::memcpy (block.getWritePointer (ch), expected[ch].data(), (size_t) n * sizeof (float));
            }

            // Block 0 already flips it, so blocks 0 to 6 run playing, 7 to 13 stopped, and so on.
            if (blockIndex % 7 == 0)
                transport.playing = ! transport.playing;

            plugin->processBlock (block, midi);
            // Moved on after the call, so the plug-in sees the time of a block's first sample: 0,
            // 1, 8 and 72 for the first four blocks.
            transport.time += n;

            ASSERT_EQ (block.getNumChannels(), 2);
            ASSERT_EQ (block.getNumSamples(), n);

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto* out = block.getReadPointer (ch);

                if (std::memcmp (out, expected[ch].data(), (size_t) n * sizeof (float)) == 0)
                    continue;

                int i = 0;

                // Needs no bound, because memcmp has already found a difference within the n
                // samples.
                while (bitsOf (out[i]) == bitsOf (expected[ch][(size_t) i]))
                    ++i;

                FAIL() << "block " << blockIndex << " (" << n << " samples), channel " << ch
                       << ", sample " << i << ": sent 0x" << std::hex << bitsOf (expected[ch][(size_t) i])
                       << ", got 0x" << bitsOf (out[i]);
            }
        }

        plugin->releaseResources();
    }

    // The values go from saved into the first instance, out through its state, into the second
    // instance and out again. Both ends must agree with what went in.
    TEST_F (HostedMirrowell, StateSurvivesTheHostsRoundTrip)
    {
        // Both exist before either is given state, so the second cannot pick the
        // values up from the settings file the first one writes.
        const auto first = createInstance();
        const auto second = createInstance();
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);

        // Values away from every default, exact in binary, bufferSeconds on a snap.
        juce::XmlElement saved ("MirrowellState");
        saved.setAttribute ("editorWidth", 1234);
        saved.setAttribute ("editorHeight", 567);
        saved.setAttribute ("zoomFactor", 2.5);
        saved.setAttribute ("ampScale", 0.375);
        saved.setAttribute ("hueOffset", 0.25);
        saved.setAttribute ("showGrid", 1);
        saved.setAttribute ("bufferSeconds", 300.0);

        // The first instance's own state supplies the host's wrapper, into which the saved values
        // are then put.
        juce::MemoryBlock initial;
        first->getStateInformation (initial);
        const auto project = withPluginState (initial, saved);
        ASSERT_GT (project.getSize(), 0u) << "the host's state has no IComponent part";

        first->setStateInformation (project.getData(), (int) project.getSize());

        juce::MemoryBlock fromFirst;
        first->getStateInformation (fromFirst);

        const auto state = pluginStateOf (fromFirst);
        ASSERT_NE (state, nullptr);
        EXPECT_TRUE (state->hasTagName ("MirrowellState")) << state->getTagName();

        const juce::StringArray expectedNames { "editorWidth", "editorHeight", "zoomFactor", "ampScale",
                                                "hueOffset", "showGrid", "bufferSeconds" };
        juce::StringArray names;

        for (int i = 0; i < state->getNumAttributes(); ++i)
            names.add (state->getAttributeName (i));

        // Comparing the joined names checks their order too, and catches a missing or an extra
        // attribute.
        EXPECT_EQ (names.joinIntoString (" "), expectedNames.joinIntoString (" "));

        // A missing attribute reads as 0, and none of the saved values is 0, so it cannot pass
        // unnoticed.
        for (const auto& name : expectedNames)
            EXPECT_EQ (state->getDoubleAttribute (name), saved.getDoubleAttribute (name)) << name;

        second->setStateInformation (fromFirst.getData(), (int) fromFirst.getSize());

        juce::MemoryBlock fromSecond;
        second->getStateInformation (fromSecond);

        const auto secondState = pluginStateOf (fromSecond);
        ASSERT_NE (secondState, nullptr);
        // The false makes the order of the attributes count. This comes before the byte comparison
        // because it can print both trees when they differ.
        EXPECT_TRUE (secondState->isEquivalentTo (state.get(), false))
            << secondState->toString() << "\nis not\n" << state->toString();
        EXPECT_TRUE (fromSecond == fromFirst);
    }

    // JUCE's hosted instance lists programs only when the plug-in has a program
    // parameter, which JUCE gives a plug-in with more than one program. Hosts read
    // the list from the plug-in's IUnitInfo, so that is where it is checked.
    struct ProgramList
    {
        // The zeros and the empty name stay when the plug-in has no IUnitInfo or a call fails, so
        // the test sees those cases as wrong counts.
        int lists = 0, programs = 0;
        juce::String firstName;
    };

    // getExtensions calls the visitor back before it returns, so result is complete when it is
    // read.
    ProgramList programListOf (juce::AudioPluginInstance& instance)
    {
        struct Visitor final : public juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                Steinberg::Vst::IUnitInfo* units = nullptr;
                // Only borrowed from the client, so it is not released here. A successful
                // queryInterface, by contrast, adds a reference to units that has to be given
                // back.
                auto* component = client.getIComponentPtr();

                if (component == nullptr
                    || component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units) != Steinberg::kResultOk
                    || units == nullptr)
                    return;

                result.lists = (int) units->getProgramListCount();
                Steinberg::Vst::ProgramListInfo info {};

                // Only the first list is looked into. Its id, filled in by this call, is what
                // getProgramName needs.
                if (result.lists > 0 && units->getProgramListInfo (0, info) == Steinberg::kResultOk)
                {
                    result.programs = (int) info.programCount;
                    Steinberg::Vst::String128 name {};

                    if (result.programs > 0 && units->getProgramName (info.id, 0, name) == Steinberg::kResultOk)
                        result.firstName = juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)));
                }

                // Every path after a successful query ends here, including those where a list or a
                // name could not be read.
                units->release();
            }

            ProgramList result;
        };

        Visitor visitor;
        instance.getExtensions (visitor);
        return visitor.result;
    }

    TEST_F (HostedMirrowell, OffersOneProgramNamedDefault)
    {
        const auto plugin = createInstance();
        ASSERT_NE (plugin, nullptr);

        const auto programs = programListOf (*plugin);
        EXPECT_EQ (programs.lists, 1);
        EXPECT_EQ (programs.programs, 1);
        EXPECT_EQ (programs.firstName, juce::String ("Default"));
    }
}
