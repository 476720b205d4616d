#pragma once

// How storage's own failures become the MemoError it throws, in one place so
// that every step gives its reason by the same rule.

#include "MemoError.h"
#include "Platform.h"

#include <filesystem>
#include <functional>

namespace kobunote {

// The failure's step and code, and the system's reason in its own words;
// none for NotOrdinary, NoHomeFolder, TooLarge and ReadOnly, whose steps say
// all there is. The path is the failure's own file where it names one (a
// link's target).
MemoError memoErrorFrom(MemoError::Operation operation, std::filesystem::path path,
                        const platform::Failure &failure);

// Asks where a file or folder is. A failure to say is thrown as MemoError:
// one the source threw itself, for the operation asked; otherwise without a
// path, a platform::Failure at its own step, any other std::system_error at
// FileStep::FindFolder.
std::filesystem::path locate(const std::function<std::filesystem::path()> &where,
                             MemoError::Operation operation);

} // namespace kobunote
