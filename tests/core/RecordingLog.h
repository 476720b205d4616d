#pragma once

#include "Log.h"

#include <mutex>
#include <string>

// A log that keeps every line it is given, for the rules' tests. The
// journal's worker writes to it too.
class RecordingLog : public kobunote::Log {
public:
    void write(std::string_view text) override
    {
        const std::lock_guard lock(m_mutex);
        m_text += text;
    }
    void flush() override {}
    std::string str() const
    {
        const std::lock_guard lock(m_mutex);
        return m_text;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_text;
};
