// The program's version resource, compiled into this test and read back the
// way Explorer reads it, against the project's one version.

#include "FormDesign.h"
#include "Version.h"

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Each test gets a fresh fixture, so SetUp reads the version block of the running test executable
// anew every time. The pointers VerQueryValueW hands out lie inside m_info, so they hold only
// while that buffer is neither resized nor destroyed.
class VersionResourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t self[MAX_PATH];
        ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
        const DWORD size = ::GetFileVersionInfoSizeW(self, nullptr);
        ASSERT_GT(size, 0u);
        m_info.resize(size);
        ASSERT_TRUE(::GetFileVersionInfoW(self, 0, size, m_info.data()));
    }

    std::wstring string(const wchar_t *name)
    {
        void *value = nullptr;
        UINT length = 0;
        // The block's name is the language and code page in hex: 0411, then 04b0, which is 1200 in
        // decimal. LanguageIsJapanese checks the same pair as numbers.
        const std::wstring key = std::wstring(L"\\StringFileInfo\\041104b0\\") + name;
        // A zero length is caught here because length - 1 below would wrap round. The marker makes
        // the failed comparison show which string is absent.
        if (!::VerQueryValueW(m_info.data(), key.c_str(), &value, &length) || length == 0)
            return L"<missing>";
        // For strings the length counts characters with the closing null: "1.2" comes back as 4
        // and gives 3 characters.
        return std::wstring(static_cast<const wchar_t *>(value), length - 1);
    }

    std::vector<char> m_info;
};

std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

TEST_F(VersionResourceTest, FixedVersionIsTheProjectVersion)
{
    using namespace kobunote::version;
    void *value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(m_info.data(), L"\\", &value, &length));
    const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(kMinor, kMajor));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(kTweak, kPatch));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(kMinor, kMajor));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(kTweak, kPatch));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_F(VersionResourceTest, LanguageIsJapanese)
{
    void *value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(m_info.data(), L"\\VarFileInfo\\Translation", &value, &length));
    // One translation is two WORDs, 4 bytes; only the first pair is compared.
    ASSERT_GE(length, 4u);
    const auto *pair = static_cast<const WORD *>(value);
    EXPECT_EQ(pair[0], 0x0411);
    EXPECT_EQ(pair[1], 1200);
}

TEST_F(VersionResourceTest, Strings)
{
    EXPECT_EQ(string(L"FileVersion"), wide(kobunote::version::kText));
    EXPECT_EQ(string(L"ProductVersion"), wide(kobunote::version::kText));
    EXPECT_EQ(string(L"FileDescription"), wide(kobunote::version::kDisplayName));
    EXPECT_EQ(string(L"ProductName"), L"kobunote");
    EXPECT_EQ(string(L"InternalName"), L"kobunote");
    EXPECT_EQ(string(L"OriginalFilename"), L"kobunote.exe");
    EXPECT_EQ(string(L"Comments"), wide(kobunote::version::kComment));
}

TEST_F(VersionResourceTest, CarriesTheIcon)
{
    EXPECT_NE(::FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(3) /* RT_ICON */), nullptr);
    EXPECT_NE(::LoadIconW(::GetModuleHandleW(nullptr), L"IDI_ICON1"), nullptr);
}

// The image the system picks for each size it asks for is that size, with
// alpha, rather than another scaled; the 256 is PNG, as Windows stores it.
TEST_F(VersionResourceTest, IconHoldsEverySizeWithAlpha)
{
    HRSRC group = ::FindResourceW(nullptr, L"IDI_ICON1", MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
    ASSERT_NE(group, nullptr);
    auto *directory = static_cast<BYTE *>(::LockResource(::LoadResource(nullptr, group)));
    ASSERT_NE(directory, nullptr);
    for (int size : kobunote::design::kIconSizesPixels) {
        SCOPED_TRACE(size);
        // Picks the best fit, not necessarily an exact one, so a non-zero id proves nothing about
        // the size; the image's own header is checked for that.
        const int id = ::LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(id, 0);
        HRSRC image = ::FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3) /* RT_ICON */);
        ASSERT_NE(image, nullptr);
        const auto *bytes = static_cast<const BYTE *>(::LockResource(::LoadResource(nullptr, image)));
        ASSERT_NE(bytes, nullptr);
        if (size == 256) {
            // The hex escape ends at P, which is no hex digit, so the literal is the four bytes
            // that open a PNG file.
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes), 4), "\x89PNG");
        } else {
            // The other sizes start with a bitmap header. Its biHeight would count the mask as
            // well, 64 for a 32-pixel icon, so the width is compared.
            const auto *header = reinterpret_cast<const BITMAPINFOHEADER *>(bytes);
            EXPECT_EQ(header->biWidth, size);
            EXPECT_EQ(header->biBitCount, 32);
        }
        // Loaded without LR_SHARED, so the icon is this test's to destroy, as are the two bitmaps
        // GetIconInfo creates.
        HICON icon = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), L"IDI_ICON1", IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(::GetIconInfo(icon, &info));
        BITMAP colour{};
        ::GetObjectW(info.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(colour.bmWidth, size);
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
        ::DestroyIcon(icon);
    }
}

} // namespace
