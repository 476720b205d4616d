/*
 * Reads from the process token who runs the program, once, and keeps the answer in a User that the
 * rest of the code draws on. isUsers() compares a SID with the kept SID bytes, while
 * UserOnlySecurity builds an access list from the kept text form. Whatever could not be read stays
 * empty: an empty SID matches nothing, and an empty text leaves get() null.
 */
#include "UserSecurity.h"

#include "Handle.h"

#include <sddl.h>

namespace kobunote::platform {

namespace {

// A SID varies in length, so GetLengthSid measures it; sid must be a valid one.
std::vector<unsigned char> copyOf(PSID sid)
{
    return std::vector<unsigned char>(static_cast<unsigned char *>(sid),
                                      static_cast<unsigned char *>(sid) + ::GetLengthSid(sid));
}

// A token's information of one class, in a buffer of the size it takes.
std::vector<unsigned char> tokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS what)
{
    // The first call passes no buffer and is expected to fail, leaving the needed size behind;
    // size stays 0 if there is nothing to fetch.
    DWORD size = 0;
    ::GetTokenInformation(token, what, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (!size || !::GetTokenInformation(token, what, buffer.data(), size, &size))
        buffer.clear();
    return buffer;
}

} // namespace

const User &currentUser()
{
    // Runs on the first call alone, so an answer left empty by a failure also stays for the life
    // of the process.
    static const User user = [] {
        User found;
        HANDLE opened = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened))
            return found;
        const Handle token(opened);
        if (const auto information = tokenInformation(token.get(), TokenUser); !information.empty()) {
            const PSID sid = reinterpret_cast<const TOKEN_USER *>(information.data())->User.Sid;
            // sid points into information, which ends with this block, hence the copy.
            found.sid = copyOf(sid);
            wchar_t *text = nullptr;
            if (::ConvertSidToStringSidW(sid, &text)) {
                found.text = text;
                ::LocalFree(text);
            }
        }
        if (const auto information = tokenInformation(token.get(), TokenOwner); !information.empty())
            found.owner = copyOf(reinterpret_cast<const TOKEN_OWNER *>(information.data())->Owner);
        return found;
    }();
    return user;
}

bool isUsers(PSID sid)
{
    if (!sid || !::IsValidSid(sid))
        return false;
    const User &user = currentUser();
    for (const auto *own : {&user.sid, &user.owner})
        if (!own->empty() && ::EqualSid(sid, const_cast<unsigned char *>(own->data())))
            return true;
    return false;
}

UserOnlySecurity::UserOnlySecurity(const wchar_t *rights, bool inherited)
{
    const std::wstring &sid = currentUser().text;
    if (sid.empty())
        return;
    const std::wstring inherit = inherited ? L"OICI" : L"";
    // With rights FA and inherited set, each entry reads (A;OICI;FA;;;SID), one for the user and
    // one for SY, the system. The P stops entries of a parent folder from being added.
    const std::wstring sddl =
        L"D:P(A;" + inherit + L";" + rights + L";;;" + sid + L")(A;" + inherit + L";" + rights + L";;;SY)";
    if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &m_descriptor,
                                                               nullptr)) {
        m_attributes.nLength = sizeof m_attributes;
        m_attributes.lpSecurityDescriptor = m_descriptor;
        m_attributes.bInheritHandle = FALSE;
    }
}

UserOnlySecurity::~UserOnlySecurity()
{
    // The conversion allocated the descriptor, and m_attributes points to it, so what get() gave
    // must not outlive this object.
    if (m_descriptor)
        ::LocalFree(m_descriptor);
}

} // namespace kobunote::platform
