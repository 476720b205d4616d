#include "MemoError.h"

namespace kobunote {

namespace {
std::string describe(MemoError::Operation operation, const std::filesystem::path &path,
                     const std::string &reason)
{
    const char *what = operation == MemoError::Operation::Read ? "reading" : "writing";
    const std::u8string name = path.u8string();
    return std::string(what) + " the memo " + std::string(name.begin(), name.end()) + ": " + reason;
}
} // namespace

MemoError::MemoError(Operation operation, FileStep step, std::filesystem::path path, std::error_code code,
                     std::string reason)
    : std::runtime_error(describe(operation, path, reason)),
      m_operation(operation),
      m_step(step),
      m_path(std::move(path)),
      m_code(code),
      m_reason(std::move(reason))
{
}

} // namespace kobunote
