// The processor's saved state: parameters, cables and the user impulse response, in JUCE's
// binary XML envelope. The "Routing" element written and read here is shared with user presets.
#include "VoltbloomAudioProcessor.h"

#include "SavedXml.h"

namespace
{
    constexpr juce::uint32 stateMagic = 0x21324356;
    constexpr int envelopeHeaderBytes = 8;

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
}

//==============================================================================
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
        const auto source = SavedXml::getIntAttribute (*connection, "src", -1);
        const auto destination = SavedXml::getIntAttribute (*connection, "dst", -1);

        if (isNode (source) && isNode (destination) && SavedXml::getIntAttribute (*connection, "enabled", 0) != 0)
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

    const auto xml = SavedXml::parse (juce::String::fromUTF8 (static_cast<const char*> (data) + envelopeHeaderBytes,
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
