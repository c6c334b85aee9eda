/*
 * Serves the web view's resource requests from the embedded resource table by exact path match.
 * Each answer copies the bytes into a new vector and pairs them with a MIME type. Every request
 * and every miss is written to the diagnostic log.
 */
#include "EmbeddedResourceProvider.h"

#include "DiagnosticLog.h"

#include <BinaryData.h>

namespace
{
    juce::WebBrowserComponent::Resource copyOf (const char* data, int size, const char* mimeType)
    {
        const auto* bytes = reinterpret_cast<const std::byte*> (data);
        // The bytes are copied, so the returned resource owns its data whatever the caller does
        // with it.
        return { std::vector<std::byte> (bytes, bytes + size), mimeType };
    }
}

std::optional<juce::WebBrowserComponent::Resource> EmbeddedResourceProvider::getResource (const juce::String& path)
{
    DiagnosticLog::writeLine ("Voltbloom: Resource request for: " + path);

    // Both the root path and the page's own name serve the same page.
    if (path == "/" || path == "/index.html")
    {
        DiagnosticLog::writeLine ("Voltbloom: Serving index.html, size: " + juce::String (BinaryData::index_htmlSize));
        return copyOf (BinaryData::index_html, BinaryData::index_htmlSize, "text/html");
    }

    if (path == "/js/juce/index.js")
        return copyOf (BinaryData::index_js, BinaryData::index_jsSize, "text/javascript");

    if (path == "/js/juce/check_native_interop.js")
        return copyOf (BinaryData::check_native_interop_js, BinaryData::check_native_interop_jsSize, "text/javascript");

    if (path == "/orvel-audio-logo.png")
        return copyOf (BinaryData::orvelaudiologo_png, BinaryData::orvelaudiologo_pngSize, "image/png");

    // Any other path, including one with a query string, is logged and answered as not found.
    DiagnosticLog::writeLine ("Voltbloom: ERROR - Resource not found: " + path);
    DiagnosticLog::writeLine ("Voltbloom: BinaryData check - index.html size: " + juce::String (BinaryData::index_htmlSize));
    return std::nullopt;
}

std::optional<juce::String> EmbeddedResourceProvider::getAllowedOrigin()
{
   #if VOLTBLOOM_DEVELOPMENT
    // A page server on this machine (e.g. a live-reloading dev server) may then fetch the
    // embedded resources too. Released builds accept no origin but the web view's own.
    return juce::String ("http://localhost:5173");
   #else
    // Released builds name no extra origin.
    return std::nullopt;
   #endif
}
