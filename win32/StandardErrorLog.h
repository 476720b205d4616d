#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace kobunote::win32 {

// Where a system end reports what it could not show: the standard error
// handle when the program has one (started with its output redirected), else
// the debugger's output. Takes UTF-8 and passes it on a line at a time.
// Carries none of the standard streams, which would double the program.
class StandardErrorLog : public std::ostream {
public:
    StandardErrorLog();

private:
    class Buffer : public std::streambuf {
    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char *text, std::streamsize count) override;
        int sync() override;

    private:
        void flushLine();
        std::string m_line;
    };

    Buffer m_buffer;
};

} // namespace kobunote::win32
