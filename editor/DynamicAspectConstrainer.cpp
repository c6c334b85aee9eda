/*
 * Gives the editor's constrainer its starting aspect, 302 by 361.
 */
#include "DynamicAspectConstrainer.h"

DynamicAspectConstrainer::DynamicAspectConstrainer()
{
    setFixedAspectRatio (302.0 / 361.0);
}
