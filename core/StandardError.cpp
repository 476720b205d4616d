/*
 * Returns std::cerr itself by reference, so callers share one stream.
 */
#include "MemoCommands.h"

#include <iostream>

namespace kobunote {

std::ostream &standardError()
{
    return std::cerr;
}

} // namespace kobunote
