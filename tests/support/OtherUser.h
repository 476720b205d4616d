#pragma once

// Runs part of a test as another user, in a child process that drops root's
// rights for good: what it makes belongs to that user, as the kernel sees it.
// Only where the test runs as root; elsewhere the tests that need it skip.

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace other_user {

// nobody:nogroup on Debian.
constexpr uid_t kUid = 65534;
constexpr gid_t kGid = 65534;

// Empty when the test may act as another user; else why not.
std::string unavailable();

// Runs body as uid with primary group gid and the supplementary groups;
// true when it returned true.
bool run(const std::function<bool()> &body, uid_t uid = kUid, gid_t gid = kGid, const std::vector<gid_t> &groups = {});

} // namespace other_user
