#include "Log.h"

#include <iostream>

namespace kobunote {

namespace {

class StandardErrorStream final : public Log {
public:
    void write(std::string_view text) override { std::cerr.write(text.data(), std::streamsize(text.size())); }
    void flush() override { std::cerr.flush(); }
};

} // namespace

Log &standardError()
{
    static StandardErrorStream log;
    return log;
}

} // namespace kobunote
