#pragma once

// Windows only: who the user is, and access lists that let only the user
// in, for the files and the claim objects the program keeps to the user.

#include <string>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kobunote::platform {

struct User {
    std::vector<unsigned char> sid;   // the user's SID
    std::wstring text;                // the same as text, S-1-5-21-…
    std::vector<unsigned char> owner; // the owner the system gives what the user makes
};
// Empty fields where the system would not say.
const User &currentUser();
// The user's own SID, or the owner the system gives what the user makes.
bool isUsers(PSID sid);

// An access list that lets the user (and the system) in and nobody else:
// rights as a security descriptor names them (FA: a file's all, GA: all of
// an object), inherited by what a folder holds when inherited.
class UserOnlySecurity {
public:
    UserOnlySecurity(const wchar_t *rights, bool inherited);
    UserOnlySecurity(const UserOnlySecurity &) = delete;
    UserOnlySecurity &operator=(const UserOnlySecurity &) = delete;
    ~UserOnlySecurity();
    // Null where no access list could be made.
    SECURITY_ATTRIBUTES *get() { return m_descriptor ? &m_attributes : nullptr; }

private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes{};
};

} // namespace kobunote::platform
