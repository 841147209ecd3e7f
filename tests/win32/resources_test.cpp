// The resources this test program links the way the Windows program does:
// its icon, the manifest and the version information.
#include <string>
#include <vector>

#include "win32_fixture.h"
#include "zembrul_version.h"

namespace {

// Passing -1 makes the call read up to the terminating NUL and count it too: for "1.2" it returns
// 4, so the buffer first holds four characters and the resize drops the last. Without that trim
// the result would never equal a plain literal, since std::wstring compares the embedded NUL as
// well.
std::wstring fromUtf8(const char* text) {
    std::wstring out(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), static_cast<int>(out.size()));
    out.resize(out.size() - 1);
    return out;
}

// The path must match the string block's key in the resource exactly. A missing entry gives an
// empty text, so the caller's comparison fails instead of a null pointer being read. The value
// found lies inside info and is copied on return.
std::wstring versionString(const std::vector<char>& info, const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value) return L"";
    return value;
}

}  // namespace

TEST(ResourcesTest, TheIconLoads) {
    // The module handle matters: with a null one, LoadIconW would look among the system's
    // predefined icons instead of this program's.
    EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)), nullptr);
}

TEST(ResourcesTest, TheManifestAsksForCommonControls6NoElevationPerMonitorDpiAndNamesItsSystems) {
    const HMODULE self = GetModuleHandleW(nullptr);
    const HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    // Resource data carries no terminating NUL, so the length comes from SizeofResource. The
    // locked memory belongs to the module and is not freed.
    const std::string manifest(static_cast<const char*>(LockResource(LoadResource(self, found))),
                               SizeofResource(self, found));
    // These are literal searches: reordering the attributes or changing the spacing in the
    // manifest fails them, even where the XML means the same.
    EXPECT_NE(manifest.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"), std::string::npos);
    EXPECT_NE(manifest.find(R"(level="asInvoker")"), std::string::npos);
    EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
    EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos);
    // Windows 7, 8, 8.1, and 10 and 11.
    for (const char* id : {"35138b9a-5d96-4fbd-8e2d-a2440225f93a", "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",
                           "1f676c76-80e1-4239-95bb-83d0f6d0da78", "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"})
        EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"{") + id + "}\"/>"), std::string::npos) << id;

    // What the system made of it: this process works in physical pixels.
    using Context = HANDLE(WINAPI*)();
    using Awareness = int(WINAPI*)(HANDLE);
    // Looked up at run time, so that the test program still starts where user32 lacks these
    // functions. The handle adds no reference and needs no release.
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto context = reinterpret_cast<Context>(reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
    const auto awareness =
        reinterpret_cast<Awareness>(reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    if (!context || !awareness) GTEST_SKIP() << "this system cannot say how DPI-aware a process is";
    EXPECT_EQ(awareness(context()), 2);  // DPI_AWARENESS_PER_MONITOR_AWARE
}

// The project's version and names (CMakeLists.txt), the ones the packages
// carry; the publisher's Chinese name survives the resource compiler.
TEST(ResourcesTest, TheVersionInformationIsTheProjects) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
    ASSERT_NE(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, info.data()));

    // Points into info, which must stay alive and unresized while it is read.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each DWORD packs two 16-bit numbers: version 1.2 is 0x00010002, high word 1, low word 2. The
    // patch number is the high word of the second DWORD.
    EXPECT_EQ(HIWORD(fixed->dwProductVersionMS), ZEMBRUL_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwProductVersionMS), ZEMBRUL_VERSION_MINOR);
    EXPECT_EQ(HIWORD(fixed->dwProductVersionLS), ZEMBRUL_VERSION_PATCH);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), ZEMBRUL_VERSION_MAJOR);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    EXPECT_EQ(versionString(info, L"ProductName"), L"Zembrul");
    EXPECT_EQ(versionString(info, L"ProductVersion"), fromUtf8(ZEMBRUL_VERSION_TEXT));
    EXPECT_EQ(versionString(info, L"FileVersion"), fromUtf8(ZEMBRUL_VERSION_TEXT));
    EXPECT_EQ(versionString(info, L"CompanyName"), L"Oskelde\u7F51\u7EDC");  // Oskelde网络
}
