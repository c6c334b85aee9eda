#pragma once

/**
    Real pointer input through the X server's test extension: the events reach the web view's
    window exactly as a mouse's would. Coordinates are X screen pixels.
*/
namespace PointerInput
{
    /** True when the current display offers the test extension. */
    bool isAvailable();

    /** Moves the pointer there, presses and releases the left button. */
    bool clickAt (int screenX, int screenY);
}
