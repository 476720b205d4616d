#pragma once

#include "FileStep.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kobunote {

// What failed, at which step, where, and why in the system's own words.
// Storage never shows it; the window decides how.
class MemoError : public std::runtime_error {
public:
    enum class Operation { Read, Write };

    MemoError(Operation operation, FileStep step, std::filesystem::path path, std::error_code code,
              std::string reason);

    Operation operation() const noexcept { return m_operation; }
    FileStep step() const noexcept { return m_step; }
    // Empty when the failure came before the path was known.
    const std::filesystem::path &path() const noexcept { return m_path; }
    std::error_code code() const noexcept { return m_code; }
    // UTF-8 text of the system's reason; empty when the step says it all.
    const std::string &reason() const noexcept { return m_reason; }

    // A path as UTF-8, whatever it holds: bytes or units that are not valid
    // text become U+FFFD. Never throws for a strange name.
    static std::string pathText(const std::filesystem::path &path);

private:
    Operation m_operation;
    FileStep m_step;
    std::filesystem::path m_path;
    std::error_code m_code;
    std::string m_reason;
};

} // namespace kobunote
