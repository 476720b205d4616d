#pragma once

#include <string_view>

namespace kobunote {

// Where a system end reports what nobody can be shown, and where a journal
// that cannot be written says so: UTF-8, whole lines. Not a std::ostream, so
// that the Windows program carries none of the standard streams and their
// locales.
class Log {
public:
    virtual ~Log() = default;
    virtual void write(std::string_view text) = 0;
    // What has been written reaches its reader now.
    virtual void flush() = 0;
};

// Standard error, unless the window names another place. In a file of its
// own, so that a program that names one carries none of the standard
// streams.
Log &standardError();

} // namespace kobunote
