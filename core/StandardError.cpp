#include "Log.h"

#include <cstdio>

namespace kobunote {

namespace {

// C's stream, not std::cerr: the standard streams would be set up, with
// their locales, at every start of a program that uses this.
class StandardErrorStream final : public Log {
public:
    void write(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stderr); }
    void flush() override { std::fflush(stderr); }
};

} // namespace

Log &standardError()
{
    static StandardErrorStream log;
    return log;
}

} // namespace kobunote
