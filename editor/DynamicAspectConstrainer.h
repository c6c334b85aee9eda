#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's bounds constrainer: a fixed aspect ratio that follows the page's natural size. */
class DynamicAspectConstrainer final : public juce::ComponentBoundsConstrainer
{
public:
    /** Starts with the page's natural aspect with both side panels collapsed, 604 / 722. */
    DynamicAspectConstrainer();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicAspectConstrainer)
};
