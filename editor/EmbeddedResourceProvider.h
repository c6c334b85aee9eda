#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

/**
    Answers the web view's resource requests from the embedded-resource table: the page, JUCE's
    bridge scripts and the maker logo, each under one fixed path. Everything else is not found.

    Keeps no state and reads only constant data, so it may run on whatever thread the web view
    calls it from.
*/
class EmbeddedResourceProvider final
{
public:
    /** The resource for a request path such as "/" or "/js/juce/index.js", as a fresh copy. */
    static std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path);

    /** The extra origin (a local page server) allowed to fetch resources; development builds only. */
    static std::optional<juce::String> getAllowedOrigin();

private:
    EmbeddedResourceProvider() = delete;
};
