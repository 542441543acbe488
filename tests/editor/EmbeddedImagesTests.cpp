/*
 * Checks the two images compiled into EmbeddedImages at three levels: their bytes against the
 * files on disk and through the lookup functions, the element structure of the parsed SVG, and the
 * pixels that juce::Drawable paints. Helpers in the anonymous namespace do the parsing, tag
 * counting and rendering, and the tests compare the results with literal expectations. Tests parse
 * or render afresh from the embedded bytes, so no state passes between them. The byte comparison
 * also needs MIRROWELL_RESOURCES_DIR to be readable at run time.
 */
#include "editor/EmbeddedImages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace
{
    const char* const logoName = "mirrowelllogo_svg";
    const char* const iconName = "refresh_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24_svg";

    struct Resource
    {
        const char* name;
        const char* fileName;
        const char* data;
        int size;
    };

    // The order matters: the byte-for-byte test compares row i with entry i of resourceNames and
    // resourceFileNames, so a new image needs its row at the same position here.
    std::vector<Resource> resources()
    {
        return { { logoName, "mirrowelllogo.svg",
                   EmbeddedImages::mirrowelllogo_svg, EmbeddedImages::mirrowelllogo_svgSize },
                 { iconName, "refresh_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg",
                   EmbeddedImages::refresh_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24_svg,
                   EmbeddedImages::refresh_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24_svgSize } };
    }

    std::unique_ptr<juce::XmlElement> parseXml (const char* data, int size)
    {
        return juce::XmlDocument::parse (juce::String::fromUTF8 (data, size));
    }

    // Walks the tree depth first and adds to the caller's map. The element passed in is not
    // counted itself, so the logo's expected counts have no svg entry.
    void countTags (const juce::XmlElement& element, std::map<juce::String, int>& counts)
    {
        for (auto* child : element.getChildIterator())
        {
            ++counts[child->getTagName()];
            countTags (*child, counts);
        }
    }

    std::vector<juce::String> childTags (const juce::XmlElement& element)
    {
        std::vector<juce::String> tags;

        for (auto* child : element.getChildIterator())
            tags.push_back (child->getTagName());

        return tags;
    }

    // Cuts the value out of the style text: "stroke:none;fill:#c9c9c9;" gives "#c9c9c9". Without a
    // "fill:" the first cut is already empty, so an empty result means that the style names no
    // fill; "fill-rule:" does not match because of its hyphen. A fill that ends the style needs no
    // semicolon.
    juce::String fillOf (const juce::XmlElement& path)
    {
        return path.getStringAttribute ("style").fromFirstOccurrenceOf ("fill:", false, false)
                                                .upToFirstOccurrenceOf (";", false, false);
    }

    // One pixel to one view-box unit. (drawWithin would fit the drawn shapes'
    // bounds instead, which are smaller than the view box.)
    juce::Image render (const char* data, int size, int width, int height, float scale = 1.0f)
    {
        auto drawable = juce::Drawable::createFromImageData (data, (size_t) size);

        if (drawable == nullptr)
            return {};

        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        drawable->draw (g, 1.0f, juce::AffineTransform::scale (scale));
        return image;
    }
}

TEST (EmbeddedImages, NoNameFindsNothing)
{
    // The cast gives both list elements the type const char*; a bare nullptr beside a string
    // literal would leave the list's type undeducible.
    for (const char* name : { (const char*) nullptr, "" })
    {
        // Starts at -1 so that the 0 expected below proves the lookup wrote the size on a miss.
        int size = -1;
        EXPECT_EQ (EmbeddedImages::findResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (EmbeddedImages, EachResourceIsItsFileByteForByteAndZeroTerminated)
{
    const auto all = resources();
    ASSERT_EQ (std::size (EmbeddedImages::resourceNames), all.size());
    ASSERT_EQ (std::size (EmbeddedImages::resourceFileNames), all.size());

    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto& r = all[i];
        SCOPED_TRACE (r.fileName);

        EXPECT_STREQ (EmbeddedImages::resourceNames[i], r.name);
        EXPECT_STREQ (EmbeddedImages::resourceFileNames[i], r.fileName);

        juce::MemoryBlock onDisk;
        ASSERT_TRUE (juce::File (MIRROWELL_RESOURCES_DIR).getChildFile (r.fileName).loadFileAsData (onDisk));

        // Asserted, not just expected, because memcmp below reads that many bytes from both
        // buffers.
        ASSERT_EQ ((size_t) r.size, onDisk.getSize());
        EXPECT_EQ (std::memcmp (r.data, onDisk.getData(), onDisk.getSize()), 0);
        // The byte just past the counted size is the terminator, which lets the lookup test below
        // measure the data with strlen.
        EXPECT_EQ (r.data[r.size], 0);

        int size = -1;
        // On const char* EXPECT_EQ compares addresses: the lookup must hand back the embedded
        // array itself, not equal text elsewhere.
        EXPECT_EQ (EmbeddedImages::findResource (r.name, size), r.data);
        EXPECT_EQ (size, r.size);
    }
}

TEST (EmbeddedImages, ResourceLookupGoesByHashAndFileNameLookupByExactName)
{
    // h * 31 + c keeps its value when one byte goes up by k and the next down by
    // 31 * k: "vg" -> "wH" (k = 1) collides; "vg" -> "z\xeb" (k = 4, 103 - 124 =
    // -21) collides only when bytes count as signed, "vg" -> "u\x86" only when
    // they count as unsigned.
    struct Case { const char* name; const char* expectedData; const char* expectedFileName; };
    // The last two bytes decide the collisions: 'v' * 31 + 'g' is 118 * 31 + 103 = 3761, and "wH"
    // gives 119 * 31 + 72 = 3761 too. The byte 0xeb read as -21 after 'z' gives 122 * 31 - 21 =
    // 3761; 0x86 read as -122 after 'u' gives 3505, so that row expects a miss. The remaining
    // misses vary the dot, the letter case and the length.
    const Case cases[] = {
        { logoName, EmbeddedImages::mirrowelllogo_svg, "mirrowelllogo.svg" },
        { iconName, EmbeddedImages::refresh_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24_svg,
          "refresh_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg" },
        { "mirrowelllogo_swH", EmbeddedImages::mirrowelllogo_svg, nullptr },
        { "refresh_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24_swH",
          EmbeddedImages::refresh_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24_svg, nullptr },
        { "mirrowelllogo_sz\xeb", EmbeddedImages::mirrowelllogo_svg, nullptr },
        { "mirrowelllogo_su\x86", nullptr, nullptr },
        { "mirrowelllogo.svg", nullptr, nullptr },
        { "MirrowellLogo_svg", nullptr, nullptr },
        { "REFRESH_24DP_1F1F1F_FILL0_WGHT400_GRAD0_OPSZ24_SVG", nullptr, nullptr },
        { "mirrowelllogo_sv", nullptr, nullptr },
        { "", nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        int size = -1;
        const auto* data = EmbeddedImages::findResource (c.name, size);
        EXPECT_EQ (data, c.expectedData);
        EXPECT_EQ (size, data == nullptr ? 0 : (int) std::strlen (data));

        const auto* fileName = EmbeddedImages::findResourceFileName (c.name);

        if (c.expectedFileName == nullptr)
            EXPECT_EQ (fileName, nullptr);
        else
            EXPECT_STREQ (fileName, c.expectedFileName);
    }
}

TEST (EmbeddedImages, RefreshIconIsOneFilledPathInItsViewBox)
{
    const auto xml = parseXml (EmbeddedImages::refresh_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24_svg,
                               EmbeddedImages::refresh_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24_svgSize);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "svg");
    EXPECT_EQ (xml->getStringAttribute ("viewBox"), "0 0 67 67");

    // The editor recolours the icon by refilling this one path.
    ASSERT_EQ (childTags (*xml), std::vector<juce::String> { "path" });
    EXPECT_EQ (xml->getFirstChildElement()->getNumChildElements(), 0);
    EXPECT_EQ (fillOf (*xml->getFirstChildElement()), "#c9c9c9");

    const auto image = render (EmbeddedImages::refresh_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24_svg,
                               EmbeddedImages::refresh_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24_svgSize, 67, 67);
    ASSERT_TRUE (image.isValid());

    // A probe marked as not filled expects a fully transparent pixel. It has to lie inside the
    // image, since getPixelAt also answers transparent black outside it.
    struct Probe { int x, y; bool filled; const char* where; };
    const Probe probes[] = {
        { 4, 33, true, "ring, left" },
        { 33, 62, true, "ring, bottom" },
        { 33, 4, true, "ring, top" },
        { 61, 45, true, "ring, just below the opening" },
        { 63, 26, true, "arrowhead, by its corner" },
        { 64, 4, true, "arrowhead, top of its upright leg" },
        { 33, 33, false, "centre" },
        { 62, 35, false, "opening on the right" },
        { 45, 15, false, "inside the ring, above the arrowhead" },
        { 58, 4, false, "outside the ring, beside the arrowhead" },
        { 64, 64, false, "bottom right corner" },
    };

    for (const auto& p : probes)
    {
        // The comparison is exact, so filled probes must sit well inside the shape; an antialiased
        // edge pixel would carry a lower alpha and fail.
        const auto pixel = image.getPixelAt (p.x, p.y);
        EXPECT_EQ (pixel.getARGB(), p.filled ? 0xffc9c9c9u : 0u) << p.where;
    }
}

TEST (EmbeddedImages, LogoIsTheWordmarkWithATrademarkSignAndShading)
{
    const auto xml = parseXml (EmbeddedImages::mirrowelllogo_svg, EmbeddedImages::mirrowelllogo_svgSize);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "svg");
    EXPECT_EQ (xml->getStringAttribute ("viewBox"), "0 0 2408 439");

    std::map<juce::String, int> tags;
    countTags (*xml, tags);
    // The 20 paths are the 4 directly under the letters group, the 14 glyph paths and the 2 of the
    // trademark sign; the three groups are the letters, the glyphs inside them and the trademark.
    EXPECT_EQ (tags, (std::map<juce::String, int> { { "path", 20 }, { "g", 3 }, { "use", 1 }, { "defs", 1 }, { "image", 1 } }));

    using Tags = std::vector<juce::String>;
    // These list comparisons are assertions because the lines after them pick children by index
    // and dereference them unchecked.
    ASSERT_EQ (childTags (*xml), (Tags { "g", "g", "defs" }));

    // The closing glyph with its accent, the other glyphs, then the shading over them.
    const auto* letters = xml->getChildElement (0);
    ASSERT_EQ (childTags (*letters), (Tags { "path", "path", "path", "path", "g", "use" }));

    std::vector<juce::String> fills;

    for (int i = 0; i < 4; ++i)
        fills.push_back (fillOf (*letters->getChildElement (i)));

    EXPECT_EQ (fills, (Tags { "", "#00fdff", "#ff00ef", "" }));

    // Each of the other glyphs is a black outline shape under its cyan fill.
    const auto* glyphs = letters->getChildElement (4);
    ASSERT_EQ (glyphs->getNumChildElements(), 14);

    for (int i = 0; i < 14; ++i)
    {
        EXPECT_EQ (glyphs->getChildElement (i)->getTagName(), "path");
        EXPECT_EQ (fillOf (*glyphs->getChildElement (i)), i % 2 == 0 ? "" : "#00fdff") << i;
    }

    const auto* trademark = xml->getChildElement (1);
    ASSERT_EQ (childTags (*trademark), (Tags { "path", "path" }));
    EXPECT_EQ (fillOf (*trademark->getChildElement (0)), "");
    EXPECT_EQ (fillOf (*trademark->getChildElement (1)), "");

    const auto* use = letters->getChildElement (5);
    const auto* image = xml->getChildElement (2)->getChildByName ("image");
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (use->getStringAttribute ("xlink:href"), "#" + image->getStringAttribute ("id"));
}

TEST (EmbeddedImages, LogoShadingIsABlackTranslucentPng)
{
    const auto xml = parseXml (EmbeddedImages::mirrowelllogo_svg, EmbeddedImages::mirrowelllogo_svgSize);
    ASSERT_NE (xml, nullptr);
    const auto* image = xml->getChildByName ("defs")->getChildByName ("image");
    ASSERT_NE (image, nullptr);

    const juce::String prefix ("data:image/png;base64,");
    const auto href = image->getStringAttribute ("xlink:href");
    ASSERT_TRUE (href.startsWith (prefix));

    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (png, href.substring (prefix.length())));

    // IHDR: 8 bits a channel, colour type 6 (RGBA).
    ASSERT_GT (png.getDataSize(), 26u);
    // A PNG starts with an 8-byte signature, then IHDR's 4-byte length and 4-byte type, then 4
    // bytes each of width and height: 8 + 8 + 8 = 24 puts the bit depth at index 24 and the colour
    // type at 25.
    const auto* header = static_cast<const juce::uint8*> (png.getData());
    EXPECT_EQ (header[24], 8);
    EXPECT_EQ (header[25], 6);

    juce::MemoryInputStream stream (png.getData(), png.getDataSize(), false);
    juce::PNGImageFormat format;
    ASSERT_TRUE (format.canUnderstand (stream));
    // canUnderstand has consumed bytes of the stream; decoding needs it back at the start.
    stream.setPosition (0);

    const auto bitmap = format.decodeImage (stream);
    ASSERT_TRUE (bitmap.isValid());
    EXPECT_EQ (bitmap.getWidth(), 1625);
    EXPECT_EQ (bitmap.getHeight(), 208);
    EXPECT_EQ (image->getStringAttribute ("width").getIntValue(), 1625);
    EXPECT_EQ (image->getStringAttribute ("height").getIntValue(), 208);

    int coloured = 0, clear = 0, maxAlpha = 0;
    const juce::Image::BitmapData pixels (bitmap, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < bitmap.getHeight(); ++y)
    {
        for (int x = 0; x < bitmap.getWidth(); ++x)
        {
            const auto colour = pixels.getPixelColour (x, y);
            const auto alpha = (int) colour.getAlpha();
            maxAlpha = juce::jmax (maxAlpha, alpha);
            clear += alpha == 0 ? 1 : 0;
            // Fully transparent pixels are skipped, as their colour is not seen. A pixel of alpha
            // 80 with red, green and blue 0 adds nothing, one with blue 1 counts as coloured.
            coloured += (alpha > 0 && (colour.getRed() | colour.getGreen() | colour.getBlue()) != 0) ? 1 : 0;
        }
    }

    EXPECT_EQ (coloured, 0);
    EXPECT_GT (clear, 0);
    EXPECT_GT (maxAlpha, 0);
    EXPECT_LT (maxAlpha, 255);
}

TEST (EmbeddedImages, LogoDrawsOutlinedCyanLettersShadedAcrossTheMiddle)
{
    const auto image = render (EmbeddedImages::mirrowelllogo_svg, EmbeddedImages::mirrowelllogo_svgSize, 2408, 439);
    ASSERT_TRUE (image.isValid());

    // Probes in the stem of the "i" (x 450 to 528), the left leg of the "M" and
    // its outline, the "T" of the trademark sign and the empty top left corner.
    const auto cyan = juce::Colour (0xff00fdff);
    EXPECT_EQ (image.getPixelAt (489, 380), cyan) << "below the shading";
    EXPECT_EQ (image.getPixelAt (489, 150), cyan) << "above the shading's horizon";
    EXPECT_EQ (image.getPixelAt (40, 250), cyan) << "left of the shading";
    EXPECT_EQ (image.getPixelAt (17, 250), juce::Colours::black) << "outline";
    EXPECT_EQ (image.getPixelAt (2299, 55), juce::Colours::black) << "trademark sign";
    EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 0) << "background";

    // Same x as the two cyan probes on the stem, so the shading has to account for the difference.
    // Black laid over opaque cyan keeps alpha at 255 and red at 0, and scales green: to fall from
    // 0xfd (253) below 0xd0 (208) it takes a shading alpha of about 46 or more.
    const auto shaded = image.getPixelAt (489, 290);
    EXPECT_EQ (shaded.getAlpha(), 255);
    EXPECT_LT (shaded.getGreen(), 0xd0) << "the shading bitmap darkens the letters";
    EXPECT_EQ (shaded.getRed(), 0);

    int magenta = 0;

    // Starts at x = 1960 to look at the right-hand end only. The exact match leaves out blended
    // edge pixels, so the count covers solid magenta alone.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 1960; x < image.getWidth(); ++x)
            magenta += image.getPixelAt (x, y) == juce::Colour (0xffff00ef) ? 1 : 0;

    EXPECT_GT (magenta, 500) << "the accent on the closing glyph";
}
