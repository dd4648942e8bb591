// What Windows shows in the properties of the files we ship: each carries the project's version.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "host/plugin_locator.h"

namespace tamrix::test {
namespace {

// One text of the resource's English (United States), Unicode string table.
std::wstring VersionString(const std::vector<char>& resource, const wchar_t* key) {
    // A key of "FileVersion" gives \StringFileInfo\040904B0\FileVersion; strings stored only under
    // another language or code page are not found.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
    wchar_t* value = nullptr;
    UINT length = 0;
    // On success value points into resource, so it is not freed here. An empty length is caught
    // before the subtraction below, which would wrap around.
    if (!VerQueryValueW(resource.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || length == 0) {
        return L"<none>";
    }
    return std::wstring(value, length - 1);  // the length counts the terminating NUL
}

TEST(VersionResource, TamrixAndEveryPluginCarryTheProjectVersion) {
    std::vector<std::filesystem::path> files = host::ListPlugins({host::ExecutableDirectory()});
    // Checked before tamrix.exe is added, since after that the list could not be empty and a
    // folder with no plug-ins would pass.
    ASSERT_FALSE(files.empty());
    files.push_back(host::ExecutableDirectory() / "tamrix.exe");
    // The path conversion widens the narrow macro for comparison with the resource's wide strings.
    const std::wstring version = std::filesystem::path(TAMRIX_VERSION).wstring();
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const DWORD size = GetFileVersionInfoSizeW(file.c_str(), nullptr);
        ASSERT_GT(size, 0u) << "no version resource";
        std::vector<char> resource(size);
        ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, resource.data()));

        EXPECT_EQ(VersionString(resource, L"FileVersion"), version);
        EXPECT_EQ(VersionString(resource, L"ProductVersion"), version);
        EXPECT_EQ(VersionString(resource, L"ProductName"), L"Tamrix");
        // An exact comparison, case included, so renaming a built file means changing its resource
        // too.
        EXPECT_EQ(VersionString(resource, L"OriginalFilename"), file.filename().wstring());
        EXPECT_NE(VersionString(resource, L"FileDescription").find(L"Tamrix"), std::wstring::npos);

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        // The root block holds the version as binary numbers, stored apart from the strings above,
        // so the two can disagree.
        ASSERT_TRUE(VerQueryValueW(resource.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        // Major and minor share one DWORD: 0x00010002 with 0x00030000 in the other gives "1.2.3".
        // The fourth number is not compared.
        const std::wstring numbers = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                                     std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                                     std::to_wstring(HIWORD(fixed->dwFileVersionLS));
        EXPECT_EQ(numbers, version);
    }
}

}  // namespace
}  // namespace tamrix::test
