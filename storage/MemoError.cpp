#include "MemoError.h"

#include "MemoErrorFrom.h"
#include "Platform.h"
#include "Utf8.h"

namespace kobunote {

namespace {
std::string describe(MemoError::Operation operation, const std::filesystem::path &path,
                     const std::string &reason)
{
    const char *what = operation == MemoError::Operation::Read ? "reading" : "writing";
    return std::string(what) + " the memo " + MemoError::pathText(path) + ": " + reason;
}
} // namespace

std::string MemoError::pathText(const std::filesystem::path &path)
{
    // Never through the library's own conversion, which throws for a name
    // that is not valid in the system's encoding.
    const auto &native = path.native();
    if constexpr (sizeof(native[0]) == 1)
        return Utf8::encode(Utf8::decode(std::string_view(reinterpret_cast<const char *>(native.data()), native.size())));
    else
        return Utf8::encode(std::u16string(native.begin(), native.end()));
}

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

MemoError memoErrorFrom(MemoError::Operation operation, std::filesystem::path path,
                        const platform::Failure &failure)
{
    // The system would only say "access denied" for a read-only memo.
    const bool saidByStep = failure.step() == FileStep::NotOrdinary || failure.step() == FileStep::NoHomeFolder ||
                            failure.step() == FileStep::TooLarge || failure.step() == FileStep::ReadOnly;
    std::string reason = saidByStep ? std::string() : platform::describeError(failure.code());
    // Past a link, the file it leads to.
    if (!failure.file().empty())
        path = failure.file();
    return MemoError(operation, failure.step(), std::move(path), failure.code(), std::move(reason));
}

std::filesystem::path locate(const std::function<std::filesystem::path()> &where, MemoError::Operation operation)
{
    try {
        return where();
    } catch (const MemoError &error) {
        // Named by the source, which cannot know what it was asked for.
        throw MemoError(operation, error.step(), error.path(), error.code(), error.reason());
    } catch (const platform::Failure &failure) {
        throw memoErrorFrom(operation, {}, failure);
    } catch (const std::system_error &error) {
        throw memoErrorFrom(operation, {}, platform::Failure(FileStep::FindFolder, error.code(), "find folder"));
    }
}

} // namespace kobunote
