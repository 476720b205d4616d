// Windows: a save keeps the memo's attributes and security descriptor (the
// new memo takes them, the copy of another version is that version's own
// file), and a link is followed only where that is safe.

#include "MemoFile.h"
#include "MemoRescue.h"
#include "Platform.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace fs = std::filesystem;
using kobunote::MemoFile;

namespace {

// Saves memos in a temporary folder and checks what Windows then reports about the files: bytes,
// attributes, access list and whether a link is still a link. The helpers turn access lists into
// SDDL text and back, so that a test can set one, read it before the save and compare it as a
// string afterwards. Tests that expect a kept copy read the memo first, put another version in its
// place, then write. The link tests are skipped where no link can be made.
std::wstring userSid()
{
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    // The first call has no buffer and only reports the size needed; the second fills a buffer of
    // that size. The SID lies inside that buffer, so the buffer must outlive the conversion to
    // text.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    ::CloseHandle(token);
    wchar_t *text = nullptr;
    ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text);
    std::wstring sid = text ? text : L"";
    ::LocalFree(text);
    return sid;
}

// The file's access list, as text.
std::wstring daclOf(const fs::path &path)
{
    // Points into descriptor, so only descriptor is freed.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &descriptor) != ERROR_SUCCESS)
        return L"?";
    wchar_t *text = nullptr;
    ::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                           &text, nullptr);
    std::wstring sddl = text ? text : L"";
    ::LocalFree(text);
    ::LocalFree(descriptor);
    return sddl;
}

// Replaces the file's whole access list with the one in sddl. The protected flag keeps the parent
// folder's inheritable entries from being merged in, so the file ends up with just the entries
// given.
bool setDacl(const fs::path &path, const std::wstring &sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    // Also a pointer into descriptor, which therefore has to live until SetNamedSecurityInfoW has
    // returned.
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    const DWORD result = ::SetNamedSecurityInfoW(const_cast<wchar_t *>(path.c_str()), SE_FILE_OBJECT,
                                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                 nullptr, nullptr, dacl, nullptr);
    ::LocalFree(descriptor);
    return result == ERROR_SUCCESS;
}

// A symbolic link, where the system makes one: Wine's call says it did and
// makes nothing.
bool makeLink(const fs::path &link, const wchar_t *target)
{
    // GetFileAttributesW looks at the link itself, not its target, so it fails only if no link was
    // made.
    return ::CreateSymbolicLinkW(link.c_str(), target, 0x2 /* unprivileged create */) &&
           ::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A newly created file does not normally have the not-content-indexed bit, so finding it after a
// save shows that the attributes were carried over.
constexpr DWORD kAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

TEST(MemoFileSecurityTest, ASaveKeepsTheMemosAttributesAndAccessList)
{
    TemporaryFolder folder;
    const fs::path memo = folder.memoFile();
    writeBytes(memo, "\"locked down\"\r\n");
    // A protected list with one entry: full access for the current user. A file newly made in the
    // folder would normally inherit a different list.
    const std::wstring locked = L"D:P(A;;FA;;;" + userSid() + L")";
    ASSERT_TRUE(setDacl(memo, locked));
    // Read back rather than compared with locked, since the system may write the same list
    // differently.
    const std::wstring before = daclOf(memo);
    ASSERT_TRUE(::SetFileAttributesW(memo.c_str(), kAttributes));
    // What the file system really stored is the yardstick, not kAttributes itself.
    const DWORD attributes = ::GetFileAttributesW(memo.c_str());

    MemoFile file = MemoFile::at(memo);
    file.read();
    file.write(u"saved");
    EXPECT_EQ(readBytes(memo), "\"saved\"\r\n");
    EXPECT_EQ(::GetFileAttributesW(memo.c_str()), attributes);
    EXPECT_EQ(daclOf(memo), before);
}

TEST(MemoFileSecurityTest, TheCopyOfAnotherVersionKeepsItsOwnAccessList)
{
    TemporaryFolder folder;
    const fs::path memo = folder.memoFile();
    writeBytes(memo, "\"ours\"\r\n");
    MemoFile file = MemoFile::at(memo);
    file.read();
    // Prepared under another name and then renamed over the memo: a rename within a volume keeps
    // the file's own access list, so the list read here is the one the copy must show.
    const fs::path theirs = folder.path() / "theirs";
    writeBytes(theirs, "\"theirs\"\r\n");
    ASSERT_TRUE(setDacl(theirs, L"D:P(A;;FA;;;" + userSid() + L")"));
    const std::wstring before = daclOf(theirs);
    ASSERT_TRUE(::MoveFileExW(theirs.c_str(), memo.c_str(), MOVEFILE_REPLACE_EXISTING));
    const kobunote::MemoWrite written = file.write(u"new");
    ASSERT_FALSE(written.keptCopy.empty());
    EXPECT_EQ(readBytes(written.keptCopy), "\"theirs\"\r\n");
    EXPECT_EQ(daclOf(written.keptCopy), before);
}

// Renamed over the memo between the write of the new memo and its swap into
// place: ReplaceFileW takes it out to its backup name, and it is kept.
TEST(MemoFileSecurityTest, AVersionRenamedOverTheMemoMidSaveIsKept)
{
    TemporaryFolder folder;
    const fs::path memo = folder.memoFile();
    writeBytes(memo, "\"ours\"\r\n");
    MemoFile file = MemoFile::at(memo);
    file.read();
    // Runs inside write, after the look at the old memo. The lambda holds references to this
    // test's locals, so it is cleared once the save is done.
    kobunote::platform::testing::setBeforeSwap([&] {
        writeBytes(folder.path() / "synced", "\"theirs\"\r\n");
        ::MoveFileExW((folder.path() / "synced").c_str(), memo.c_str(), MOVEFILE_REPLACE_EXISTING);
    });
    const kobunote::MemoWrite written = file.write(u"new");
    kobunote::platform::testing::setBeforeSwap({});
    EXPECT_EQ(readBytes(memo), "\"new\"\r\n");
    ASSERT_FALSE(written.keptCopy.empty());
    EXPECT_EQ(readBytes(written.keptCopy), "\"theirs\"\r\n");
    std::size_t files = 0;
    for (const auto &entry : fs::directory_iterator(folder.path()))
        files += entry.is_regular_file() ? 1 : 0;
    // The new memo and the kept copy: no temporary or backup file may remain, and "synced" was
    // renamed away.
    EXPECT_EQ(files, 2u);
}

TEST(MemoFileSecurityTest, RescuedMemosAreTheUsersAlone)
{
    TemporaryFolder folder;
    const fs::path rescued = kobunote::MemoRescue::at(folder.path() / "rescue").keep(u"rescued");
    const std::wstring dacl = daclOf(rescued);
    EXPECT_NE(dacl.find(userSid()), std::wstring::npos) << dacl;
    // Nobody else is let in: no world, no users group.
    EXPECT_EQ(dacl.find(L";WD)"), std::wstring::npos) << dacl;
    // The account is the last field of an entry, as in (A;;FA;;;BU), so the leading semicolon and
    // closing bracket match a whole account field and not letters elsewhere.
    EXPECT_EQ(dacl.find(L";BU)"), std::wstring::npos) << dacl;
}

TEST(MemoFileSecurityTest, ALinkAtTheMemosPlaceIsNotFollowedWhereOthersMayWrite)
{
    TemporaryFolder folder;
    const fs::path secret = folder.path() / "secret";
    writeBytes(secret, "SECRET\n");
    const fs::path memo = folder.memoFile();
    // Everyone may write the folder, so anyone could have made the link.
    ASSERT_TRUE(setDacl(folder.path(), L"D:P(A;OICI;FA;;;WD)"));
    if (!makeLink(memo, secret.c_str()))
        GTEST_SKIP() << "this system makes no symbolic links here (Wine's CreateSymbolicLinkW makes none)";
    // The link counts as no memo: the read gives empty text instead of the secret, and the save
    // puts a plain file where the link was.
    MemoFile file = MemoFile::at(memo);
    EXPECT_EQ(file.read(), u"");
    file.write(u"new");
    EXPECT_EQ(readBytes(secret), "SECRET\n");
    EXPECT_EQ(readBytes(memo), "\"new\"\r\n");
    EXPECT_FALSE(::GetFileAttributesW(memo.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST(MemoFileSecurityTest, TheUsersOwnLinkInAFolderOfTheirOwnIsFollowed)
{
    TemporaryFolder folder;
    const fs::path real = folder.path() / "real.mem";
    writeBytes(real, "\"real\"\r\n");
    const fs::path memo = folder.memoFile();
    // Only the user and the system account may write here, unlike the folder open to everyone in
    // the test above; that difference decides whether the link is followed.
    ASSERT_TRUE(setDacl(folder.path(), L"D:P(A;OICI;FA;;;" + userSid() + L")(A;OICI;FA;;;SY)"));
    // The relative target is resolved from the link's own folder, so it names real.
    if (!makeLink(memo, L"real.mem"))
        GTEST_SKIP() << "this system makes no symbolic links here (Wine's CreateSymbolicLinkW makes none)";
    MemoFile file = MemoFile::at(memo);
    EXPECT_EQ(file.read(), u"real");
    file.write(u"through");
    EXPECT_EQ(readBytes(real), "\"through\"\r\n");
    // The save went to the target, and the link itself must still be there, not replaced by a
    // plain file.
    EXPECT_TRUE(::GetFileAttributesW(memo.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
}

} // namespace
