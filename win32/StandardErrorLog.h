#pragma once

#include "Log.h"

#include <string>

namespace kobunote::win32 {

// Where a system end reports what it could not show: the standard error
// handle when the program has one (started with its output redirected), else
// the debugger's output. Takes UTF-8 and passes it on a line at a time.
class StandardErrorLog final : public Log {
public:
    void write(std::string_view text) override;
    void flush() override;

private:
    void flushLine();
    std::string m_line;
};

} // namespace kobunote::win32
