/*
 * Checks what the embedded resource provider answers for each request path: the bytes, the MIME
 * type, and exactly what it writes to std::cerr. Each test swaps std::cerr's buffer through a
 * scoped capture object, so the log can be compared as one string, and the object restores the old
 * buffer when it goes out of scope. Served paths are compared byte for byte against the BinaryData
 * arrays. Near misses must fail and write a three-line error log. A last test ties the allowed
 * origin to the build flag.
 */
#include <gtest/gtest.h>

#include "EmbeddedResourceProvider.h"

#include <BinaryData.h>

#include <cstring>
#include <iostream>
#include <sstream>

namespace
{
    /** Collects what the provider writes to std::cerr, line by line. */
    class ProviderLogCapture
    {
    public:
        // Members are initialized in declaration order, so buffer exists before its stream buffer
        // is installed into std::cerr and the old one is kept in previous.
        ProviderLogCapture() : previous (std::cerr.rdbuf (buffer.rdbuf())) {}
        // The destructor body runs before buffer is destroyed, so std::cerr gets its own buffer
        // back even when an ASSERT leaves the test early.
        ~ProviderLogCapture() { std::cerr.rdbuf (previous); }

        /** The lines written, each followed by a line feed. */
        juce::String text() const { return juce::String (buffer.str()); }

    private:
        std::ostringstream buffer;
        std::streambuf* previous;
    };

    // Built once through juce::String so the expected log lines format the size the same way the
    // provider's text does.
    const juce::String indexSize (BinaryData::index_htmlSize);

    // One row per answered path; writesServingLine marks rows whose request line is followed by a
    // second line giving the page size.
    struct Served
    {
        const char* path;
        const char* data;
        int size;
        const char* mimeType;
        bool writesServingLine;
    };

    const Served servedPaths[] = {
        { "/", BinaryData::index_html, BinaryData::index_htmlSize, "text/html", true },
        { "/index.html", BinaryData::index_html, BinaryData::index_htmlSize, "text/html", true },
        { "/js/juce/index.js", BinaryData::index_js, BinaryData::index_jsSize, "text/javascript", false },
        { "/js/juce/check_native_interop.js", BinaryData::check_native_interop_js, BinaryData::check_native_interop_jsSize, "text/javascript", false },
        { "/orvel-audio-logo.png", BinaryData::orvelaudiologo_png, BinaryData::orvelaudiologo_pngSize, "image/png", false },
    };

    // Each entry differs from a served path in case, slashes, length or form, or is a resource
    // identifier or file name that exists in BinaryData; all must miss, so matching is exact.
    const char* const missingPaths[] = {
        "",
        "index.html",                        // no leading slash
        "/INDEX.HTML",                       // other letter case
        "/Index.html",
        "/index.htm",                        // one character less
        "/index.htmlx",                      // one character more
        "//",
        "/js/juce/index.js/",
        "/js/juce/Index.js",
        "js/juce/check_native_interop.js",
        "/orvel-audio-logo.PNG",
        "/VB icon logo sm.png",              // never served: the product icon
        "/VB_icon_logo_sm_png",
        "/2 x 12 CABINET.WAV",               // never served: the built-in impulse response
        "/_2_x_12_CABINET_WAV",
        "/index_html",
        "/../index.html",
    };
}

TEST (ResourceProviderTest, ServesEachPathOfTheTableWithItsTypeAndLogLines)
{
    for (const auto& c : servedPaths)
    {
        // One loop covers every row, so each failure is tagged with its path.
        SCOPED_TRACE (c.path);
        // A fresh capture per row keeps each path's log lines apart.
        ProviderLogCapture log;

        const auto resource = EmbeddedResourceProvider::getResource (c.path);

        // ASSERT ends the test at the first missing resource, so the dereferences below never
        // touch an empty optional.
        ASSERT_TRUE (resource.has_value());
        EXPECT_EQ (resource->mimeType, c.mimeType);
        // The size is asserted before memcmp so that memcmp never reads past the end of a shorter
        // reply.
        ASSERT_EQ (resource->data.size(), (size_t) c.size);
        EXPECT_EQ (std::memcmp (resource->data.data(), c.data, (size_t) c.size), 0);

        // For "/" this expects the request line ending in "/" and then the serving line with
        // indexSize.
        auto expected = "Voltbloom: Resource request for: " + juce::String (c.path) + "\n";
        if (c.writesServingLine)
            expected << "Voltbloom: Serving index.html, size: " << indexSize << "\n";
        EXPECT_EQ (log.text(), expected);
    }
}

TEST (ResourceProviderTest, AnyOtherPathIsNotFoundAndLogged)
{
    for (const auto* path : missingPaths)
    {
        SCOPED_TRACE (path);
        ProviderLogCapture log;

        EXPECT_FALSE (EmbeddedResourceProvider::getResource (path).has_value());

        // Every miss, the empty path included, yields exactly these three lines, the last one
        // repeating index.html's size.
        EXPECT_EQ (log.text(), "Voltbloom: Resource request for: " + juce::String (path) + "\n"
                               + "Voltbloom: ERROR - Resource not found: " + juce::String (path) + "\n"
                               + "Voltbloom: BinaryData check - index.html size: " + indexSize + "\n");
    }
}

TEST (ResourceProviderTest, EveryReplyIsItsOwnCopyOfTheBytes)
{
    ProviderLogCapture log;

    auto first = EmbeddedResourceProvider::getResource ("/");
    auto second = EmbeddedResourceProvider::getResource ("/index.html");
    ASSERT_TRUE (first.has_value() && second.has_value());

    // The reply must not point into the embedded array, and two requests for the same page must
    // not share storage.
    EXPECT_NE (static_cast<const void*> (first->data.data()), static_cast<const void*> (BinaryData::index_html));
    EXPECT_NE (first->data.data(), second->data.data());
    EXPECT_EQ (first->data, second->data);

    // Writing into the first copy must leave both the second copy and the embedded page unchanged,
    // with '<' still as the first byte.
    first->data[0] = std::byte { 'X' };
    EXPECT_EQ (second->data[0], std::byte { '<' });
    EXPECT_EQ (BinaryData::index_html[0], '<');
}

TEST (ResourceProviderTest, OnlyDevelopmentBuildsAllowAnotherOrigin)
{
    const auto origin = EmbeddedResourceProvider::getAllowedOrigin();

   #if VOLTBLOOM_DEVELOPMENT
    ASSERT_TRUE (origin.has_value());
    // A development origin must be a loopback http address followed by a port, and must not end in
    // a slash.
    EXPECT_TRUE (origin->startsWith ("http://localhost:") || origin->startsWith ("http://127.0.0.1:")) << *origin;
    EXPECT_FALSE (origin->endsWith ("/"));
   #else
    EXPECT_FALSE (origin.has_value());
   #endif
}
