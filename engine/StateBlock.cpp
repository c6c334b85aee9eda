// The processor's saved state: parameters, cables and the user impulse response, in JUCE's
// binary XML envelope. The "Routing" element written and read here is shared with user presets.
#include "VoltbloomAudioProcessor.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
    constexpr juce::uint32 stateMagic = 0x21324356;
    constexpr int envelopeHeaderBytes = 8;

    /** Our blocks and presets hold at most about 150 tags. JUCE's XML reader and writer and
        ValueTree recurse once per level of nesting, and a document nested some tens of
        thousands of levels deep overflows the stack. */
    constexpr int maxSavedXmlTags = 1024;

    /** JUCE's own check only looks at the values of the bytes taken together, so it passes a run
        of lead bytes without continuation bytes, which JUCE's readers then step through in
        different strides, and one of them past the end. */
    bool isWellFormedUtf8 (const char* text, size_t numBytes)
    {
        for (size_t i = 0; i < numBytes;)
        {
            const auto lead = (juce::uint8) text[i++];
            const auto continuationBytes = lead < 0x80 ? 0 : lead < 0xc2 ? -1 : lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : lead < 0xf5 ? 3 : -1;

            if (continuationBytes < 0 || numBytes - i < (size_t) continuationBytes)
                return false;

            for (int k = 0; k < continuationBytes; ++k)
                if (((juce::uint8) text[i++] & 0xc0) != 0x80)
                    return false;
        }

        return true;
    }

    bool hasParamChild (const juce::ValueTree& tree, const juce::String& id)
    {
        for (const auto& child : tree)
            if (child.getType().toString().equalsIgnoreCase ("PARAM") && child.getProperty ("id").toString() == id)
                return true;

        return false;
    }

    bool hasParamChild (const juce::XmlElement& xml, const juce::String& id)
    {
        for (auto* child : xml.getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == id)
                return true;

        return false;
    }

    /** JUCE reads an attribute written twice (or once more as "base64:" + its name) without
        complaint, but the tree then applies the first value and writes the last one back. */
    bool hasRepeatedProperty (const juce::ValueTree& tree)
    {
        std::vector<juce::Identifier> names;
        for (int i = 0; i < tree.getNumProperties(); ++i)
            names.push_back (tree.getPropertyName (i));

        std::sort (names.begin(), names.end(), [] (const juce::Identifier& a, const juce::Identifier& b)
                   { return std::less<const char*>() (a.getCharPointer().getAddress(), b.getCharPointer().getAddress()); });

        if (std::adjacent_find (names.begin(), names.end()) != names.end())
            return true;

        for (const auto& child : tree)
            if (hasRepeatedProperty (child))
                return true;

        return false;
    }
}

//==============================================================================
std::unique_ptr<juce::XmlElement> VoltbloomAudioProcessor::parseSavedXml (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = std::strlen (bytes);

    // JUCE steps over the trailing bytes of a multi-byte character without looking at them, so
    // a broken character near the end of the text takes its readers past the end.
    if (! isWellFormedUtf8 (bytes, numBytes))
        return {};

    // Every element (and so every level of nesting) starts at a '<' of the text, so counting them
    // bounds the parser's recursion before it runs.
    int tags = 0;
    for (auto* c = bytes; *c != 0; ++c)
        if (*c == '<' && ++tags > maxSavedXmlTags)
            return {};

    // JUCE's expansion of entities from an inline DTD can recurse without end on a
    // self-referring entity; our files never carry a DTD.
    if (text.contains ("<!DOCTYPE"))
        return {};

    // JUCE's reader loops for ever on a processing instruction followed by text inside an
    // element. The only one our files have is the declaration they open with.
    const auto declaration = text.trimStart().startsWith ("<?") ? text.indexOf ("<?") : -1;
    if (text.indexOf (declaration + 1, "<?") >= 0)
        return {};

    auto xml = juce::parseXML (text);

    if (xml == nullptr || hasRepeatedProperty (juce::ValueTree::fromXml (*xml)))
        return {};

    return xml;
}

int VoltbloomAudioProcessor::getSavedIntAttribute (const juce::XmlElement& element, juce::StringRef name, int defaultValue)
{
    if (! element.hasAttribute (name))
        return defaultValue;

    // The same digits, sign and wrap-around as String::getIntValue, done in unsigned arithmetic.
    auto text = element.getStringAttribute (name).getCharPointer().findEndOfWhitespace();
    const auto negative = *text == '-';
    if (negative)
        ++text;

    juce::uint32 value = 0;
    for (auto c = text.getAndAdvance(); c >= '0' && c <= '9'; c = text.getAndAdvance())
        value = value * 10u + (juce::uint32) (c - '0');

    return (int) (negative ? 0u - value : value);
}

void VoltbloomAudioProcessor::replaceParameterTree (const juce::XmlElement& root)
{
    auto tree = juce::ValueTree::fromXml (root);

    // The tree takes every parameter it has no "PARAM" for back to its default; one left out of
    // a saved state or preset keeps its current value instead. Appended last, the new child is
    // the one the tree ties the parameter to.
    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& id = ranged->getParameterID();

            if (! hasParamChild (tree, id))
                tree.appendChild (juce::ValueTree ("PARAM", { { "id", id },
                                                              { "value", parameters.getRawParameterValue (id)->load() } }),
                                  nullptr);
        }
    }

    parameters.replaceState (tree);
}

std::unique_ptr<juce::XmlElement> VoltbloomAudioProcessor::createParameterXml()
{
    auto xml = parameters.copyState().createXml();
    if (xml == nullptr)
        return {};

    // The tree only updates the one child it ties a parameter to, and keeps a value the
    // parameter could not take as it was read; a restored tree may also hold a parameter twice,
    // or tie it to a child that the writers drop. What is written says what each parameter holds.
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        if (auto* value = parameters.getRawParameterValue (child->getStringAttribute ("id")))
            child->setAttribute ("value", juce::var (value->load()).toString());

    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& id = ranged->getParameterID();

            if (! hasParamChild (*xml, id))
            {
                auto* param = xml->createNewChildElement ("PARAM");
                param->setAttribute ("id", id);
                param->setAttribute ("value", juce::var (parameters.getRawParameterValue (id)->load()).toString());
            }
        }
    }

    return xml;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> VoltbloomAudioProcessor::createRoutingElement() const
{
    auto routing = std::make_unique<juce::XmlElement> ("Routing");

    for (int source = 0; source < numNodes; ++source)
    {
        for (int destination = 0; destination < numNodes; ++destination)
        {
            if (! routingMatrix[(size_t) source][(size_t) destination].load (std::memory_order_acquire))
                continue;

            auto* connection = routing->createNewChildElement ("Connection");
            connection->setAttribute ("src", source);
            connection->setAttribute ("dst", destination);
            connection->setAttribute ("enabled", 1);
        }
    }

    routing->setAttribute ("isValid", routingValid.load (std::memory_order_acquire) ? 1 : 0);
    routing->setAttribute ("hasFeedback", hasFeedback.load (std::memory_order_acquire) ? 1 : 0);
    return routing;
}

void VoltbloomAudioProcessor::applyRoutingElement (const juce::XmlElement& routing)
{
    const auto isNode = [] (int index) { return index >= 0 && index < numNodes; };
    RoutingGraph::Matrix cells {};

    for (auto* connection : routing.getChildWithTagNameIterator ("Connection"))
    {
        const auto source = getSavedIntAttribute (*connection, "src", -1);
        const auto destination = getSavedIntAttribute (*connection, "dst", -1);

        if (isNode (source) && isNode (destination) && getSavedIntAttribute (*connection, "enabled", 0) != 0)
            cells[(size_t) source][(size_t) destination] = true;
    }

    setRoutingMatrix (cells);
}

//==============================================================================
void VoltbloomAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto xml = createParameterXml();
    if (xml == nullptr)
        return;

    // A restored tree still holds the "Routing" and "IRLoader" it was read with.
    xml->deleteAllChildElementsWithTagName ("Routing");
    xml->deleteAllChildElementsWithTagName ("IRLoader");

    xml->addChildElement (createRoutingElement().release());

    if (irLoaded.load() && irFilePath.isNotEmpty())
    {
        auto* irLoader = xml->createNewChildElement ("IRLoader");
        irLoader->setAttribute ("filePath", irFilePath);
        irLoader->setAttribute ("fileName", irFileName);
    }

    copyXmlToBinary (*xml, destData);
}

void VoltbloomAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Every check comes before the first change: a block that fails one leaves everything as it was.
    if (data == nullptr || sizeInBytes < envelopeHeaderBytes + 1 || juce::ByteOrder::littleEndianInt (data) != stateMagic)
        return;

    const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (textLength < 1)
        return;

    const auto xml = parseSavedXml (juce::String::fromUTF8 (static_cast<const char*> (data) + envelopeHeaderBytes,
                                                            juce::jmin (sizeInBytes - envelopeHeaderBytes, textLength)));

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType().toString()))
        return;

    replaceParameterTree (*xml);

    if (auto* routing = xml->getChildByName ("Routing"))
    {
        applyRoutingElement (*routing);
    }
    else
    {
        clearRoutingMatrix();
        hasFeedback.store (false);
    }

    routingValid.store (true);

    if (auto* irLoader = xml->getChildByName ("IRLoader"))
    {
        const auto path = irLoader->getStringAttribute ("filePath");

        if (path.isEmpty())
            return;

        const juce::File file (path);

        if (file.existsAsFile())
            loadImpulseResponse (file);
        else
            clearImpulseResponse();
    }
    else
    {
        clearImpulseResponse();
    }
}
