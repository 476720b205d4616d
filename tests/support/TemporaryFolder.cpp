/*
 * Makes a randomly named folder in the system's temporary directory and deletes its tree on
 * destruction; the free functions read and write whole files byte for byte.
 */
#include "TemporaryFolder.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder()
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("kobunote-test-" + std::to_string(random()));
        // False means the name is already taken, so an existing folder is never adopted and
        // another number is tried; other errors throw.
        if (fs::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be made");
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    // The root comes first, since it must be readable to be walked; each folder below gets its
    // rights before increment descends into it.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    // Tests may leave parts read-only; give them back before removing.
    for (auto it = fs::recursive_directory_iterator(m_path, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow,
                        ignored);
    fs::remove_all(m_path, ignored);
}

std::string readBytes(const fs::path &path)
{
    // Binary mode keeps CR LF from being turned into LF on Windows.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path &path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}
