/*
 * Checks how the seven view settings travel between the processor, the settings file on disk and
 * the state block that a host saves. A test puts the file into a known condition, builds a
 * processor, which reads it on construction, and then compares maps of field names and values.
 * Restore tests first give the processor distinct current values, so that overwritten, kept and
 * reset fields can be told apart. The settings file is shared by the instances and tests of a run,
 * so it is deleted around each test, and tests that write it do so before they build the processor
 * that should read it.
 */
#include "ProcessorTestAccess.h"
#include "processor/SettingsFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Samples per channel that the constructor's ring has before any prepare, at 44,100 Hz: 120 x
    // 44,100 = 5,292,000, and likewise for 300 s and 600 s.
    constexpr int ringFor120 = 5'292'000;
    constexpr int ringFor300 = 13'230'000;
    constexpr int ringFor600 = 26'460'000;

    // The seven view settings by the names that the state block and the settings file share.
    using Fields = std::map<juce::String, double>;

    // Reads the live values into one map of doubles. Float and int values widen without loss, and
    // the grid becomes 1 or 0, so one comparison serves the four types.
    Fields fieldsOf (const MirrowellAudioProcessor& p)
    {
        return { { "editorWidth",   p.editorWidth.load() },
                 { "editorHeight",  p.editorHeight.load() },
                 { "zoomFactor",    p.zoomFactor.load() },
                 { "ampScale",      p.ampScale.load() },
                 { "hueOffset",     p.hueOffset.load() },
                 { "showGrid",      p.showGrid.load() ? 1.0 : 0.0 },
                 { "bufferSeconds", p.getBufferSeconds() } };
    }

    // What a processor holds when nothing is stored. Tests copy this map and change single
    // entries, so the other fields are checked as well.
    const Fields defaults { { "editorWidth", 900 }, { "editorHeight", 420 }, { "zoomFactor", 1 }, { "ampScale", 1 },
                            { "hueOffset", 0 }, { "showGrid", 0 }, { "bufferSeconds", 120 } };

    // The other fields are ints, a bool and a double, which hold the expected values of these
    // tests without rounding.
    bool isFloatField (const juce::String& name)
    {
        return name == "zoomFactor" || name == "ampScale" || name == "hueOffset";
    }

    // NaN is unequal to itself, so two NaNs need a case of their own to count as the same.
    bool sameValue (double a, double b)
    {
        return (std::isnan (a) && std::isnan (b)) || a == b;
    }

    // Expected values are written as doubles; the float fields can only hold them rounded.
    void expectFields (const Fields& actual, const Fields& expected, const juce::String& label)
    {
        // Only the expected names are looked up, and a name that is absent from the actual map
        // makes at() throw.
        for (const auto& [name, value] : expected)
        {
            // An expected 0.3 becomes 0.3f, about 0.300000012 as a double. Without this step it
            // would never equal what the float field returns.
            const auto want = isFloatField (name) ? (double) (float) value : value;
            EXPECT_TRUE (sameValue (actual.at (name), want))
                << label << ": " << name << " is " << actual.at (name) << ", expected " << want;
        }
    }

    // Wraps the XML as JUCE does for hosts: a four-byte marker, a four-byte text length, then the
    // text and a zero byte.
    juce::MemoryBlock blockOf (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    // Builds a block by hand. The header words are written as given and not derived from the
    // bytes, so a test can state a wrong marker or length, or pass no header at all.
    juce::MemoryBlock rawBlock (std::initializer_list<juce::uint32> header, const std::string& bytes)
    {
        juce::MemoryOutputStream out;

        // writeInt stores little-endian, the order in which the marker is read from a real block
        // further down, so the marker comes out with the same bytes.
        for (auto word : header)
            out.writeInt ((int) word);

        // Writes the string's own length, which includes zero bytes inside it but no terminator.
        out.write (bytes.data(), bytes.size());
        return out.getMemoryBlock();
    }

    // The caller owns the generator and seeds it with a fixed number, so the bytes are the same in
    // each run.
    juce::MemoryBlock randomBlock (juce::Random& random, size_t numBytes)
    {
        juce::MemoryBlock block (numBytes);
        random.fillBitsRandomly (block.getData(), numBytes);
        return block;
    }

    // Ends with the zero byte that a real block has, so that only the text is random.
    std::string randomText (juce::Random& random, size_t numBytes)
    {
        // The explicit length keeps zero bytes inside the text. 600 random bytes give a string of
        // 601, the length that the caller states in its header.
        const auto block = randomBlock (random, numBytes);
        return std::string (static_cast<const char*> (block.getData()), numBytes) + '\0';
    }

    // What a host would hand back after saving zoom 8, amp 2, hue -0.25, grid on,
    // 600 s and a 1200 x 600 window.
    juce::XmlElement savedState (const juce::String& tag = "MirrowellState")
    {
        // The tag can be changed so that the same attributes can be offered under a name that must
        // be refused.
        juce::XmlElement state (tag);
        state.setAttribute ("editorWidth", "1200");
        state.setAttribute ("editorHeight", "600");
        state.setAttribute ("zoomFactor", "8.0");
        state.setAttribute ("ampScale", "2.0");
        state.setAttribute ("hueOffset", "-0.25");
        state.setAttribute ("showGrid", "1");
        state.setAttribute ("bufferSeconds", "600.0");
        return state;
    }

    // The same values as savedState() in numbers. The two must be changed together.
    const Fields savedFields { { "editorWidth", 1200 }, { "editorHeight", 600 }, { "zoomFactor", 8 }, { "ampScale", 2 },
                               { "hueOffset", -0.25 }, { "showGrid", 1 }, { "bufferSeconds", 600 } };

    // Values a restore must overwrite, keep or reset; all but the grid differ from
    // both the saved values and the defaults.
    void giveCurrentValues (MirrowellAudioProcessor& p)
    {
        // This setter and the next also write the settings file, so from here on it holds a 1000 x
        // 500 window. Restore tests rely on finding that size there afterwards.
        p.setEditorSize (1000, 500);
        p.setHueAndGrid (0.5f, true);
        p.zoomFactor = 3.0f;
        p.ampScale = 4.0f;
        // Sets the bare field. setBufferSeconds would also resize the ring, and tests that expect
        // the ring to stay at 120 s would fail.
        MirrowellProcessorTestAccess (p).setBufferSecondsField (300.0);
    }

    // The counterpart of giveCurrentValues(), to be kept in step with it. The grid is on here and
    // in the saved values, so it cannot show whether a restore took place.
    const Fields currentFields { { "editorWidth", 1000 }, { "editorHeight", 500 }, { "zoomFactor", 3 }, { "ampScale", 4 },
                                 { "hueOffset", 0.5 }, { "showGrid", 1 }, { "bufferSeconds", 300 } };
}

//==============================================================================
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder is deleted below: it must be the test run's, never the user's.
        ASSERT_TRUE (home().isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)))
            << home().getFullPathName();

        resetSettings();
    }

    // Tests elsewhere expect a first run.
    void TearDown() override { resetSettings(); }

    static juce::File home()           { return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {})); }
    // The path is spelled out instead of taken from settingsFileLocation(), so a change of
    // location there makes these tests fail.
    static juce::File settingsFolder() { return home().getChildFile (".config/Tervanek Audio"); }
    static juce::File settingsFile()   { return settingsFolder().getChildFile ("Mirrowell.settings"); }

    static void resetSettings()
    {
        // Also removes a plain file that stands in the folder's place, which one of the spoiled
        // cases leaves behind. The result is judged by what exists afterwards, so a folder that
        // was never there is fine.
        settingsFolder().deleteRecursively();
        ASSERT_FALSE (settingsFolder().exists());
    }

    // Writes the XML layout of a JUCE PropertiesFile by hand. The values are plain text, so
    // entries such as "nan" or "1e300" reach the file exactly as listed. Call it before building
    // the processor that should read them.
    static void writeSettings (const std::map<juce::String, juce::String>& values)
    {
        juce::XmlElement xml ("PROPERTIES");

        for (const auto& [name, value] : values)
        {
            auto* e = xml.createNewChildElement ("VALUE");
            e->setAttribute ("name", name);
            e->setAttribute ("val", value);
        }

        // Needed because resetSettings() removes the folder itself.
        ASSERT_TRUE (settingsFolder().createDirectory());
        ASSERT_TRUE (xml.writeTo (settingsFile()));
    }

    // Parses the file directly, without PropertiesFile, and returns the raw text of each value, so
    // tests can check the exact spelling, such as "120.0".
    static std::map<juce::String, juce::String> settingsOnDisk()
    {
        std::map<juce::String, juce::String> values;
        const auto xml = juce::XmlDocument::parse (settingsFile());

        if (xml == nullptr || xml->getTagName() != "PROPERTIES")
        {
            // A fatal assertion cannot be used in a function that returns a value. The failure is
            // recorded and the empty map lets the caller carry on.
            ADD_FAILURE() << "no settings XML at " << settingsFile().getFullPathName();
            return values;
        }

        // If a name occurred twice, the later entry would win.
        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            values[e->getStringAttribute ("name")] = e->getStringAttribute ("val");

        return values;
    }
};

class StateTest : public SettingsTest {};

//==============================================================================
TEST_F (SettingsTest, FirstRunCreatesTheFileHoldingOnlyBufferSeconds)
{
    MirrowellAudioProcessor p;
    MirrowellProcessorTestAccess t (p);

    expectFields (fieldsOf (p), defaults, "first run");
    EXPECT_EQ (t.ring().getNumChannels(), 2);
    EXPECT_EQ (t.ring().getNumSamples(), ringFor120);

    // Written at once, not when the processor goes away.
    ASSERT_TRUE (settingsFile().existsAsFile());
    // The whole map is compared, so an additional key in the file fails the test too.
    EXPECT_EQ (settingsOnDisk(), (std::map<juce::String, juce::String> { { "bufferSeconds", "120.0" } }));
}

TEST_F (SettingsTest, BufferSecondsAreClampedSnappedAndWrittenBack)
{
    struct Case { const char* stored; double seconds; const char* rewritten; int ringLength; };
    // Values are limited to 30 to 600 and then snapped: "1e300" becomes 600, and "250" goes to 300
    // because it lies between the borders 210 and 450. Text without a number reads as 0, which
    // ends at 120 by way of the lower limit.
    const Case cases[] = {
        { "120",   120, "120.0", ringFor120 },
        { "250",   300, "300.0", ringFor300 },
        { "10",    120, "120.0", ringFor120 },
        { "30",    120, "120.0", ringFor120 },
        { "209.9", 120, "120.0", ringFor120 },
        { "210",   300, "300.0", ringFor300 },
        { "449.9", 300, "300.0", ringFor300 },
        { "450",   600, "600.0", ringFor600 },
        { "600",   600, "600.0", ringFor600 },
        { "1000",  600, "600.0", ringFor600 },
        { "1e300", 600, "600.0", ringFor600 },
        { "-5",    120, "120.0", ringFor120 },
        { "",      120, "120.0", ringFor120 },
        { "abc",   120, "120.0", ringFor120 },
        { "nan",   120, "120.0", ringFor120 },   // not finite: as if missing, not the longest ring
        { "inf",   120, "120.0", ringFor120 },
        { "-inf",  120, "120.0", ringFor120 },
    };

    for (const auto& c : cases)
    {
        resetSettings();
        // The hue is stored alongside to show that writing the corrected length back leaves other
        // keys as they were.
        writeSettings ({ { "bufferSeconds", c.stored }, { "hueOffset", "0.5" } });

        MirrowellAudioProcessor p;
        MirrowellProcessorTestAccess t (p);

        EXPECT_EQ (p.getBufferSeconds(), c.seconds) << "stored " << c.stored;
        EXPECT_EQ (t.ring().getNumChannels(), 2) << "stored " << c.stored;
        // No prepare has run, so the constructor alone has sized the ring from the corrected
        // length.
        EXPECT_EQ (t.ring().getNumSamples(), c.ringLength) << "stored " << c.stored;
        EXPECT_EQ (p.getCapacity(), c.ringLength) << "stored " << c.stored;

        const auto onDisk = settingsOnDisk();
        EXPECT_EQ (onDisk, (std::map<juce::String, juce::String> { { "bufferSeconds", c.rewritten }, { "hueOffset", "0.5" } }))
            << "stored " << c.stored;
    }
}

TEST_F (SettingsTest, StoredViewSettingsAreReadWithoutLimits)
{
    struct Case { const char* key; const char* stored; double expected; };
    // Text without a number reads as 0 even where the default is another value, so a width of
    // "abc" gives 0 and not 900. The wrapped width is 99,999,999,999 - 23 x 4,294,967,296 =
    // 1,215,752,191, and 2,147,483,648 wraps to the lowest int. For the grid, a number other than
    // 0 means on, negative ones included.
    const Case cases[] = {
        { "hueOffset",    "3.5",         3.5 },
        { "hueOffset",    "-0.25",       -0.25 },
        { "hueOffset",    "0.3",         0.3 },
        { "hueOffset",    "3e38",        3e38 },
        { "hueOffset",    "1e300",       0 },   // beyond float: as if missing
        { "hueOffset",    "nan",         0 },
        { "hueOffset",    "-inf",        0 },
        { "hueOffset",    "-3e-99999999999", 0 },
        { "hueOffset",    "1E+1234567890", 0 },
        { "hueOffset",    "abc",         0 },
        { "hueOffset",    "",            0 },
        { "showGrid",     "1",           1 },
        { "showGrid",     "0",           0 },
        { "showGrid",     "7",           1 },
        { "showGrid",     "abc",         0 },
        { "editorWidth",  "1200",        1200 },
        { "editorWidth",  "-5",          -5 },
        { "editorWidth",  "abc",         0 },
        { "editorWidth",  "99999999999", 1215752191 },   // JUCE's integer parse wraps
        { "editorWidth",  "-2147483648", std::numeric_limits<int>::min() },
        { "editorWidth",  "2147483648",  std::numeric_limits<int>::min() },
        { "showGrid",     "-2147483648", 1 },
        { "editorHeight", "600",         600 },
        { "editorHeight", "",            0 },
    };

    for (const auto& c : cases)
    {
        resetSettings();
        writeSettings ({ { c.key, c.stored } });

        MirrowellAudioProcessor p;

        // One entry differs from the defaults, so the comparison also shows that an odd value
        // leaves the other six fields alone.
        auto expected = defaults;
        expected[c.key] = c.expected;
        expectFields (fieldsOf (p), expected, juce::String (c.key) + " = \"" + c.stored + "\"");

        // Reading a key never rewrites it.
        EXPECT_EQ (settingsOnDisk()[c.key], c.stored) << c.key;
    }
}

TEST_F (SettingsTest, UnusableFileGivesDefaultsAndNothingBreaks)
{
    // Each spoil function starts with no settings folder and builds its own kind of damage.
    struct Case { const char* name; std::function<void()> spoil; };
    const Case cases[] = {
        { "random bytes", []
          {
              juce::Random random (17);
              ASSERT_TRUE (settingsFolder().createDirectory());
              ASSERT_TRUE (settingsFile().replaceWithData (randomBlock (random, 2048).getData(), 2048));
          } },
        { "empty file", []
          {
              ASSERT_TRUE (settingsFolder().createDirectory());
              ASSERT_TRUE (settingsFile().create());
          } },
        { "plain text", []
          {
              ASSERT_TRUE (settingsFolder().createDirectory());
              ASSERT_TRUE (settingsFile().replaceWithText ("hueOffset=0.5\nshowGrid=1\n"));
          } },
        { "XML of another kind", []
          {
              ASSERT_TRUE (settingsFolder().createDirectory());
              // The entry inside is well formed, so only the root tag keeps the hue of 0.5 from
              // being taken.
              ASSERT_TRUE (settingsFile().replaceWithText ("<SETTINGS><VALUE name=\"hueOffset\" val=\"0.5\"/></SETTINGS>"));
          } },
        { "XML that ends inside a character", []
          {
              ASSERT_TRUE (settingsFolder().createDirectory());
              // In UTF-8, 0xf0 opens a four-byte character. None of the other three bytes follow,
              // so a decoder that trusts it would step past the end of the text.
              const std::string text = "<PROPERTIES><VALUE name=\"hueOffset\" val=\"0.5\"/>\xf0";
              ASSERT_TRUE (settingsFile().replaceWithData (text.data(), text.size()));
          } },
        { "binary form", []
          {
              ASSERT_TRUE (settingsFolder().createDirectory());
              // A correct file with a hue of 0.5, but in JUCE's binary format. The test expects
              // the default hue, so even an intact binary file counts as unusable.
              auto options = mirrowell::settingsFileOptions();
              options.storageFormat = juce::PropertiesFile::storeAsBinary;
              juce::PropertiesFile file (settingsFile(), options);
              file.setValue ("hueOffset", 0.5);
              ASSERT_TRUE (file.saveIfNeeded());
          } },
        // JUCE's binary form, which it tries first, with a count its reader cannot step down from.
        { "binary form with the lowest count", []
          {
              ASSERT_TRUE (settingsFolder().createDirectory());
              // The last four bytes, read little-endian, are 0x80000000, or -2,147,483,648 as an
              // int. The length is passed because the text contains zero bytes.
              ASSERT_TRUE (settingsFile().replaceWithData ("PROP\0\0\0\x80", 8));
          } },
        { "compressed binary form with the lowest count", []
          {
              juce::MemoryOutputStream bytes;
              bytes.writeInt ((int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
              {
                  // The compressor writes out its remaining data when it is destroyed, so this
                  // inner scope must end before the bytes are saved below.
                  juce::GZIPCompressorOutputStream zipped (bytes);
                  zipped.writeInt (std::numeric_limits<int>::min());
              }
              ASSERT_TRUE (settingsFolder().createDirectory());
              ASSERT_TRUE (settingsFile().replaceWithData (bytes.getData(), bytes.getDataSize()));
          } },
        { "settings path is a folder", []
          {
              // Creates the missing parents too. A folder at this path can be neither read nor
              // written as a file, not even by root.
              ASSERT_TRUE (settingsFile().createDirectory());
          } },
        { "settings folder is a file", []
          {
              // The parent is needed first, since the file takes the settings folder's place. No
              // settings file can then be created beneath it.
              ASSERT_TRUE (settingsFolder().getParentDirectory().createDirectory());
              ASSERT_TRUE (settingsFolder().replaceWithText ("not a folder"));
          } },
        { "file without read permission", []
          {
              // Root reads it anyway; the folder case covers root.
              if (geteuid() == 0)
                  return;

              // Run as root, the case has returned by now without creating anything, and the
              // checks below see an ordinary first run.
              ASSERT_TRUE (settingsFolder().createDirectory());
              ASSERT_TRUE (settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"hueOffset\" val=\"0.5\"/></PROPERTIES>"));
              ASSERT_EQ (chmod (settingsFile().getFullPathName().toRawUTF8(), 0), 0);
          } },
    };

    for (const auto& c : cases)
    {
        resetSettings();
        c.spoil();

        // A failed assertion in a spoil function ends only that function, so the loop has to look
        // for it here.
        if (HasFatalFailure())
            return;

        {
            MirrowellAudioProcessor p;

            expectFields (fieldsOf (p), defaults, c.name);
            EXPECT_EQ (p.getCapacity(), ringFor120) << c.name;

            // In some of these cases the file cannot be written either. The setters must still
            // change the processor's own values, and those must survive the round trip through a
            // state block.
            p.setHueAndGrid (0.75f, true);
            p.setEditorSize (800, 300);

            juce::MemoryBlock block;
            p.getStateInformation (block);
            p.setStateInformation (block.getData(), (int) block.getSize());

            auto expected = defaults;
            expected["hueOffset"] = 0.75;
            expected["showGrid"] = 1;
            expected["editorWidth"] = 800;
            expected["editorHeight"] = 300;
            expectFields (fieldsOf (p), expected, c.name);
        }
    }
}

TEST_F (SettingsTest, SettersWriteTheFileAtOnceForTheNextInstance)
{
    MirrowellAudioProcessor p;

    p.setHueAndGrid (0.3f, true);
    p.setEditorSize (1234, 567);

    auto onDisk = settingsOnDisk();
    // Compared as float, because the text may carry the digits of 0.3f widened to double rather
    // than "0.3".
    EXPECT_EQ ((float) onDisk["hueOffset"].getDoubleValue(), 0.3f);
    EXPECT_EQ (onDisk["showGrid"], "1");
    EXPECT_EQ (onDisk["editorWidth"], "1234");
    EXPECT_EQ (onDisk["editorHeight"], "567");
    EXPECT_EQ (onDisk["bufferSeconds"], "120.0");
    // Four values from the setters plus the length that the constructor wrote. Zoom and amplitude
    // are not among them.
    EXPECT_EQ (onDisk.size(), 5u);

    p.setHueAndGrid (-1.5f, false);
    onDisk = settingsOnDisk();
    // -1.5 is exact in binary, so its text can be compared directly.
    EXPECT_EQ (onDisk["hueOffset"], "-1.5");
    EXPECT_EQ (onDisk["showGrid"], "0");

    auto expected = defaults;
    // The grid is off again, which is the default, so it needs no entry of its own.
    expected["hueOffset"] = -1.5;
    expected["editorWidth"] = 1234;
    expected["editorHeight"] = 567;
    expectFields (fieldsOf (p), expected, "the instance that set them");

    // Built while the first instance is still alive, so what it reads must have been written by
    // the setters and not during destruction.
    MirrowellAudioProcessor next;
    expectFields (fieldsOf (next), expected, "the next instance");
}

//==============================================================================
TEST_F (StateTest, BlockHoldsTheSevenAttributesInOrderAndSavesOnlyTheWindowSize)
{
    struct Case { const char* name; std::function<void (MirrowellAudioProcessor&)> setUp; std::vector<const char*> texts; };
    // The texts are in attribute order. The first two, width and height, serve again below as the
    // values expected in the file.
    const Case cases[] = {
        { "defaults", [] (MirrowellAudioProcessor&) {},
          { "900", "420", "1.0", "1.0", "0.0", "0", "120.0" } },
        { "changed", [] (MirrowellAudioProcessor& p)
          {
              // The fields are assigned directly, without the setters that write the file. A
              // window size found on disk afterwards can therefore only come from
              // getStateInformation.
              p.editorWidth = 1200;
              p.editorHeight = 600;
              p.zoomFactor = 8.0f;
              p.ampScale = 2.0f;
              p.hueOffset = -0.25f;
              p.showGrid = true;
              // The block must say 600 while the file keeps the constructor's "120.0", which shows
              // that saving a state does not persist the length.
              MirrowellProcessorTestAccess (p).setBufferSecondsField (600.0);
          },
          { "1200", "600", "8.0", "2.0", "-0.25", "1", "600.0" } },
    };

    // The order matters: attributes are compared by position, so a reordered block fails even if
    // its values are right.
    const char* const names[] = { "editorWidth", "editorHeight", "zoomFactor", "ampScale", "hueOffset", "showGrid", "bufferSeconds" };

    for (const auto& c : cases)
    {
        resetSettings();
        MirrowellAudioProcessor p;
        c.setUp (p);

        juce::MemoryBlock block;
        p.getStateInformation (block);

        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (xml, nullptr) << c.name;
        EXPECT_EQ (xml->getTagName(), "MirrowellState") << c.name;
        // Must hold before the loop, which reads seven attributes by index.
        ASSERT_EQ (xml->getNumAttributes(), 7) << c.name;

        for (int i = 0; i < 7; ++i)
        {
            EXPECT_EQ (xml->getAttributeName (i), names[i]) << c.name;
            EXPECT_EQ (xml->getAttributeValue (i), c.texts[(size_t) i]) << c.name << ": " << names[i];
        }

        // The window size goes to the file for the next instance; nothing else does.
        EXPECT_EQ (settingsOnDisk(), (std::map<juce::String, juce::String> {
                                         { "bufferSeconds", "120.0" },
                                         { "editorWidth", c.texts[0] },
                                         { "editorHeight", c.texts[1] } }))
            << c.name;
    }
}

TEST_F (StateTest, SavedStateComesBackExactly)
{
    MirrowellAudioProcessor p;
    p.setEditorSize (1357, 246);
    // 1.7, 0.3 and 0.1 have no exact binary form, so they come back equal only if the text carries
    // enough digits to give the same float.
    p.zoomFactor = 1.7f;
    p.ampScale = 0.3f;
    p.setHueAndGrid (0.1f, true);
    MirrowellProcessorTestAccess (p).setBufferSecondsField (600.0);

    // Taken from the processor before saving, so the expected numbers are the rounded floats that
    // it really held.
    const auto saved = fieldsOf (p);

    juce::MemoryBlock block;
    p.getStateInformation (block);

    giveCurrentValues (p);
    p.setEditorSize (10, 20);
    // giveCurrentValues() leaves the grid on, as in the saved state. Turning it off here makes a
    // restore that skips the grid visible.
    p.setHueAndGrid (2.0f, false);

    p.setStateInformation (block.getData(), (int) block.getSize());
    expectFields (fieldsOf (p), saved, "round trip");
}

TEST_F (StateTest, RestoreSetsAllSevenAndPersistsAllButTheWindowSize)
{
    MirrowellAudioProcessor p;
    MirrowellProcessorTestAccess t (p);
    giveCurrentValues (p);

    // The bytes are built from XML here and not by getStateInformation, so the restore is tested
    // independently of the saving side.
    const auto block = blockOf (savedState());
    p.setStateInformation (block.getData(), (int) block.getSize());

    expectFields (fieldsOf (p), savedFields, "restored");

    // Hue, grid and length now come from the block, while the window size is still the 1000 x 500
    // that giveCurrentValues() stored.
    const auto onDisk = settingsOnDisk();
    EXPECT_EQ (onDisk.at ("hueOffset"), "-0.25");
    EXPECT_EQ (onDisk.at ("showGrid"), "1");
    EXPECT_EQ (onDisk.at ("bufferSeconds"), "600.0");
    EXPECT_EQ (onDisk.at ("editorWidth"), "1000");
    EXPECT_EQ (onDisk.at ("editorHeight"), "500");

    // The ring keeps its size until the host prepares again.
    EXPECT_EQ (p.getCapacity(), ringFor120);
    EXPECT_EQ (t.ring().getNumSamples(), ringFor120);

    // Only this call brings the ring to the restored length: 600 x 8000 = 4,800,000 samples. The
    // rate may change along with it.
    p.prepareToPlay (8000.0, 512);
    EXPECT_EQ (p.getCapacity(), 600 * 8000);
    EXPECT_EQ (t.ring().getNumSamples(), 600 * 8000);
}

TEST_F (StateTest, TagIsMatchedIgnoringCase)
{
    struct Case { const char* tag; bool restores; };
    const Case cases[] = {
        { "MirrowellState",  true },
        { "mirrowellstate",  true },
        { "MIRROWELLSTATE",  true },
        { "MirrowellState2", false },
        { "Mirrowell",       false },
        { "PROPERTIES",      false },
    };

    MirrowellAudioProcessor p;

    for (const auto& c : cases)
    {
        // One processor serves all the cases, so the previous restore has to be overwritten before
        // each of them.
        giveCurrentValues (p);

        const auto block = blockOf (savedState (c.tag));
        p.setStateInformation (block.getData(), (int) block.getSize());

        // A tag that does not match must leave all seven fields at their current values, not reset
        // them to defaults.
        expectFields (fieldsOf (p), c.restores ? savedFields : currentFields, c.tag);
    }
}

TEST_F (StateTest, OddAttributeTextGivesTheListedValues)
{
    // nullptr: the attribute is left out.
    struct Case { const char* attribute; const char* text; double expected; };
    // A missing attribute has two outcomes: window size and length keep the current 1000, 500 and
    // 300, while zoom, amplitude, hue and grid fall back to 1, 1, 0 and 0. Text without a number
    // gives 0, which the length turns into 120. An integer parse stops at the first character that
    // is no digit, so a width of "1e300" is 1. Leading zeros in an exponent do not count:
    // "4.5e00000000002" is 450 and snaps to 600.
    const Case cases[] = {
        { "editorWidth",   nullptr,       1000 },
        { "editorWidth",   "640",         640 },
        { "editorWidth",   "",            0 },
        { "editorWidth",   "abc",         0 },
        { "editorWidth",   "nan",         0 },
        { "editorWidth",   "-5",          -5 },
        { "editorWidth",   "1e300",       1 },
        { "editorWidth",   "99999999999", 1215752191 },   // JUCE's integer parse wraps
        { "editorWidth",   "-2147483648", std::numeric_limits<int>::min() },
        { "editorHeight",  nullptr,       500 },
        { "editorHeight",  "2147483648",  std::numeric_limits<int>::min() },
        { "editorHeight",  "abc",         0 },
        { "zoomFactor",    nullptr,       1 },
        { "zoomFactor",    "",            0 },
        { "zoomFactor",    "abc",         0 },
        { "zoomFactor",    "nan",         1 },   // not finite, or beyond float: as if missing
        { "zoomFactor",    "inf",         1 },
        { "zoomFactor",    "-inf",        1 },
        { "zoomFactor",    "-3",          -3 },
        { "zoomFactor",    "1e300",       1 },
        { "zoomFactor",    "99999999999", 99999999999.0 },
        { "zoomFactor",    "1e99999999999", 1 },   // an exponent too long for JUCE's int
        { "zoomFactor",    "2e-0000000000000000001", 0.2 },
        { "ampScale",      "5e-99999999999", 0 },
        { "ampScale",      nullptr,       1 },
        { "ampScale",      "-0.5",        -0.5 },
        { "ampScale",      "nan",         1 },
        { "ampScale",      "1e300",       1 },
        { "hueOffset",     nullptr,       0 },
        { "hueOffset",     "",            0 },
        { "hueOffset",     "3.5",         3.5 },
        { "hueOffset",     "nan",         0 },
        { "hueOffset",     "inf",         0 },
        { "hueOffset",     "-inf",        0 },
        { "hueOffset",     "1e300",       0 },
        { "showGrid",      nullptr,       0 },
        { "showGrid",      "0",           0 },
        { "showGrid",      "",            0 },
        { "showGrid",      "abc",         0 },
        { "showGrid",      "nan",         0 },
        { "showGrid",      "true",        1 },
        { "bufferSeconds", nullptr,       300 },
        { "bufferSeconds", "",            120 },
        { "bufferSeconds", "abc",         120 },
        { "bufferSeconds", "10",          120 },
        { "bufferSeconds", "-5",          120 },
        { "bufferSeconds", "209.9",       120 },
        { "bufferSeconds", "250",         300 },
        { "bufferSeconds", "450",         600 },
        { "bufferSeconds", "1000",        600 },
        { "bufferSeconds", "1e300",       600 },
        { "bufferSeconds", "99999999999", 600 },
        { "bufferSeconds", "nan",         300 },   // not finite: as if missing
        { "bufferSeconds", "inf",         300 },
        { "bufferSeconds", "-inf",        300 },
        { "bufferSeconds", "1e99999999999", 300 },
        { "bufferSeconds", "4.5e00000000002", 600 },
    };

    MirrowellAudioProcessor p;

    for (const auto& c : cases)
    {
        const auto label = juce::String (c.attribute) + (c.text == nullptr ? " left out" : " = \"" + juce::String (c.text) + "\"");

        giveCurrentValues (p);

        // Starts from the full saved state each time, so one attribute is odd and the other six
        // must restore normally.
        auto state = savedState();

        if (c.text == nullptr)
            state.removeAttribute (c.attribute);
        else
            state.setAttribute (c.attribute, c.text);

        const auto block = blockOf (state);
        p.setStateInformation (block.getData(), (int) block.getSize());

        auto expected = savedFields;
        // Overrides the single field under test. Float fields are rounded later, in expectFields,
        // so values such as 99999999999.0 can be listed as they are.
        expected[c.attribute] = c.expected;
        const auto restored = fieldsOf (p);
        expectFields (restored, expected, label);
        // A restore changes the length setting alone, and the ring waits for the next prepare.
        EXPECT_EQ (p.getCapacity(), ringFor120) << label;

        // The file gets what the processor now holds, and keeps the window size it had.
        const auto onDisk = settingsOnDisk();
        // The stored text is read back as a float before comparing, since the processor holds the
        // hue as one.
        EXPECT_TRUE (sameValue ((float) onDisk.at ("hueOffset").getDoubleValue(), restored.at ("hueOffset"))) << label;
        EXPECT_EQ (onDisk.at ("showGrid"), restored.at ("showGrid") != 0 ? "1" : "0") << label;
        // The file gets the snapped length and not the text from the block: for "250" both sides
        // are 300.
        EXPECT_EQ (onDisk.at ("bufferSeconds").getDoubleValue(), restored.at ("bufferSeconds")) << label;
        EXPECT_EQ (onDisk.at ("editorWidth"), "1000") << label;
        EXPECT_EQ (onDisk.at ("editorHeight"), "500") << label;
    }
}

TEST_F (StateTest, UnusableBlocksChangeNothing)
{
    const auto valid = blockOf (savedState());
    // The marker is taken from a real block, so the hand-made blocks below pass that check and
    // fail for the reason in their name.
    const auto magic = juce::ByteOrder::littleEndianInt (valid.getData());
    const std::string xmlText = savedState().toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
    juce::Random random (4242);

    // A size of -1 stands for the block's own size. Other sizes are passed along with the full
    // data, which imitates a host that reports fewer bytes than it holds.
    struct Case { const char* name; juce::MemoryBlock bytes; bool nullData = false; int size = -1; };
    // Where the text ends in the middle of a character, the header gives the exact number of
    // bytes, 1, 32 or 33, with no closing zero. The text's end is then marked by the length alone.
    // 0xffffffff is -1 when read as a signed length, and the flipped bit in the marker spoils
    // nothing but the marker.
    const Case cases[] = {
        { "null pointer",               {}, true, 0 },
        { "no bytes",                   valid, false, 0 },
        { "half the header",            valid, false, 4 },
        { "header only",                valid, false, 8 },
        { "random bytes",               randomBlock (random, 4096) },
        { "few random bytes",           randomBlock (random, 7) },
        { "random text behind header",  rawBlock ({ magic, 601 }, randomText (random, 600)) },
        { "XML without the wrapper",    rawBlock ({}, xmlText) },
        { "wrong marker",               rawBlock ({ magic ^ 1u, (juce::uint32) xmlText.size() }, xmlText) },
        { "length zero",                rawBlock ({ magic, 0 }, xmlText) },
        { "negative length",            rawBlock ({ magic, 0xffffffffu }, xmlText) },
        { "empty text",                 rawBlock ({ magic, 1 }, std::string (1, '\0')) },
        { "not XML",                    rawBlock ({ magic, 12 }, "hello world") },
        { "state inside another tag",   blockOf (*juce::parseXML ("<Outer>" + savedState().toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) + "</Outer>")) },
        { "state of another plug-in",   blockOf (savedState ("OtherState")) },
        { "ends inside a character",    rawBlock ({ magic, 1 }, "\xf0") },
        { "element ends inside a character", rawBlock ({ magic, 32 }, "<MirrowellState zoomFactor=\"8\">\xf0") },
        { "value ends inside a character",   rawBlock ({ magic, 33 }, "<MirrowellState zoomFactor=\"8\xf0\"/>") },
    };

    MirrowellAudioProcessor p;

    for (const auto& c : cases)
    {
        giveCurrentValues (p);
        // Read after giveCurrentValues(), whose setters write the file. Taken earlier, it would
        // differ for that reason alone.
        const auto fileBefore = settingsFile().loadFileAsString();

        const void* data = c.nullData ? nullptr : c.bytes.getData();
        const int size = c.size >= 0 ? c.size : (int) c.bytes.getSize();
        p.setStateInformation (data, size);

        expectFields (fieldsOf (p), currentFields, c.name);
        // Compares the file's whole text, so a refused block must not cause a rewrite with
        // different content either.
        EXPECT_EQ (settingsFile().loadFileAsString(), fileBefore) << c.name;
        EXPECT_EQ (p.getCapacity(), ringFor120) << c.name;
    }
}

TEST_F (StateTest, TruncatedBlockRestoresOnlyWhatSurvives)
{
    const auto block = blockOf (savedState());
    // Built with an explicit length because the header and the end of the block may hold zero
    // bytes, at which a plain C string would stop.
    const std::string bytes (static_cast<const char*> (block.getData()), block.getSize());

    // Gives the block size that ends just behind the given text, header included, so the cases can
    // name a place instead of a byte count.
    const auto cutAfter = [&bytes] (const std::string& text)
    {
        const auto position = bytes.find (text);
        // A text that is not found is reported without ending the test, because a fatal assertion
        // cannot be used in a lambda that returns a value.
        EXPECT_NE (position, std::string::npos) << text;
        return (int) (position + text.size());
    };

    // JUCE's parser keeps an element whose end is missing, with the attributes that
    // were complete; a value cut in half spoils the whole element.
    const Fields firstOnly { { "editorWidth", 1200 }, { "editorHeight", 500 }, { "zoomFactor", 1 }, { "ampScale", 1 },
                             { "hueOffset", 0 }, { "showGrid", 0 }, { "bufferSeconds", 300 } };
    // Cut right behind the opening quote, the width counts as present but without text, so it
    // reads as 0 instead of keeping 1000.
    auto emptyWidth = firstOnly;
    emptyWidth["editorWidth"] = 0;
    // The two attributes behind the hue are lost: the grid falls back to its default, off, and the
    // length keeps the current 300.
    auto upToHue = savedFields;
    upToHue["showGrid"] = 0;
    upToHue["bufferSeconds"] = 300;

    struct Case { const char* name; int size; Fields expected; };
    // The header still states the full text length in these cases, so the restore has to go by the
    // size it is given. Six bytes do not even complete the eight-byte header.
    const Case cases[] = {
        { "inside the header",      6,                                          currentFields },
        { "inside the tag",         cutAfter ("<Mirrowell"),                    currentFields },
        { "inside a value",         cutAfter ("editorWidth=\"12"),              currentFields },
        { "after an opening quote", cutAfter ("editorWidth=\""),                emptyWidth },
        { "after the first value",  cutAfter ("editorWidth=\"1200\""),          firstOnly },
        { "after the hue",          cutAfter ("hueOffset=\"-0.25\""),           upToHue },
        { "before the tag's end",   cutAfter ("bufferSeconds=\"600.0\""),       savedFields },
        { "without the last zero",  (int) block.getSize() - 1,                  savedFields },
    };

    MirrowellAudioProcessor p;

    for (const auto& c : cases)
    {
        giveCurrentValues (p);
        // Passes the whole block with a smaller size, so the bytes behind the cut still exist in
        // memory but must not influence the result.
        p.setStateInformation (block.getData(), c.size);
        expectFields (fieldsOf (p), c.expected, c.name);
    }

    // Every cut: no read past the end, and the length stays one of the three.
    for (int size = 0; size <= (int) block.getSize(); ++size)
    {
        // Copies the cut into an allocation of exactly that size. A read past the end then leaves
        // the allocation, where a memory checker can notice it, instead of reaching the rest of
        // the block.
        juce::MemoryBlock cut (block.getData(), (size_t) size);
        giveCurrentValues (p);
        p.setStateInformation (cut.getData(), size);

        const auto seconds = p.getBufferSeconds();
        // Holds for cuts that restore the length and for those that do not: the value is either
        // the current 300 or a snapped one.
        EXPECT_TRUE (seconds == 120.0 || seconds == 300.0 || seconds == 600.0) << "cut at " << size << ": " << seconds;
        EXPECT_EQ (p.getCapacity(), ringFor120) << "cut at " << size;
    }
}
