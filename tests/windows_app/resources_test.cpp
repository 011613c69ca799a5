// Reads a built Windows program back the way Windows does: its version
// information, manifest, icon and headers through the system's own loader
// and parsers, so what Explorer, the properties dialog and the loader see is
// what is checked.
//
//   nimbo_windows_app_tests [gtest flags] <program.exe> [--with-webview2-loader]
//
// With --with-webview2-loader the program must also have the x64
// WebView2Loader.dll beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Filled in by wmain from the command line before the tests run; the tests just read it.
struct CheckedProgram {
    std::wstring path;
    bool with_webview2_loader = false;
};

CheckedProgram& checked_program() {
    static CheckedProgram program;
    return program;
}

// Lets unique_ptr own a module handle, so a mapping is released even when a failed ASSERT leaves
// the test early.
struct ModuleFree {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFree>;

// Mapped as an image but never run: no code of the program executes.
Module load_as_image(const std::wstring& path) {
    // The image flag lays sections out at their virtual addresses. On failure the result is a null
    // Module, which callers must check.
    return Module(LoadLibraryExW(path.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

// Takes the type before the id, the reverse of FindResourceW. The span points into the mapping, so
// it is valid only while the module stays loaded; a resource that is not found gives an empty
// span.
std::span<const std::byte> find_resource(HMODULE module, LPCWSTR type, WORD id) {
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (info == nullptr) {
        return {};
    }
    HGLOBAL loaded = LoadResource(module, info);
    if (loaded == nullptr) {
        return {};
    }
    return {static_cast<const std::byte*>(LockResource(loaded)), SizeofResource(module, info)};
}

// The module handle of a resource mapping is its base address with flag bits.
const IMAGE_NT_HEADERS64* nt_headers(HMODULE module) {
    // Images are mapped on 64 KB boundaries, which leaves the low bits free for the loader's
    // marks. Clearing the lowest two turns a handle ending in 2 back into an address ending in 0.
    auto base = reinterpret_cast<const std::byte*>(reinterpret_cast<std::uintptr_t>(module) &
                                                   ~std::uintptr_t{3});
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
        return nullptr;
    }
    // e_lfanew is a byte offset from the base. The signature and file header lie at the same place
    // in 32-bit and 64-bit images, so the machine field can be read before the bitness is known.
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    return nt->Signature == IMAGE_NT_SIGNATURE ? nt : nullptr;
}

// Turns wide text into UTF-8 for failure messages and comparisons. The first call measures and the
// second fills; lengths are passed explicitly, so no terminator is counted. Empty text measures 0
// and stays empty.
std::string narrow(const std::wstring& text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// The project's version as Windows' four numbers; a missing part is 0.
std::array<WORD, 4> version_numbers(std::string_view version) {
    std::array<WORD, 4> numbers{};
    std::size_t index = 0;
    for (char c : version) {
        if (c == '.') {
            ++index;
        } else if (index < numbers.size()) {
            // Builds each part digit by digit: "1.0.11" gives {1, 0, 11, 0}, with 11 as 1 * 10 +
            // 1. Parts after the fourth are dropped. The text must hold nothing but digits and
            // dots, because no other character is filtered out.
            numbers[index] = static_cast<WORD>(numbers[index] * 10 + (c - '0'));
        }
    }
    return numbers;
}

// "1.0.11.0": the four numbers as Windows writes a file version.
std::string dotted(const std::array<WORD, 4>& numbers) {
    std::string text;
    for (WORD number : numbers) {
        if (!text.empty()) {
            text += '.';
        }
        text += std::to_string(number);
    }
    return text;
}

// Each char becomes one wchar_t, which is right for ASCII but would garble multi-byte UTF-8.
std::wstring widen_ascii(std::string_view text) {
    return {text.begin(), text.end()};
}

// Maps the checked program afresh for each test and unmaps it afterwards. The aliases below reuse
// this fixture under suite names that say which part of the program is tested.
class ProgramTest : public testing::Test {
  protected:
    void SetUp() override {
        const std::wstring& path = checked_program().path;
        module_ = load_as_image(path);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // module() without a null check.
        ASSERT_NE(module_, nullptr)
            << "cannot map " << narrow(path) << " (error " << GetLastError() << ")";
    }

    HMODULE module() const { return module_.get(); }

  private:
    Module module_;
};

TEST(ProgramVersionInfo, NamesTheLauncherAndTheProjectVersion) {
    const std::wstring& path = checked_program().path;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_NE(size, 0u) << "no version information (error " << GetLastError() << ")";
    // VerQueryValueW hands back pointers into this block rather than copies, so it must outlive
    // every value read below.
    std::vector<std::byte> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    const auto numbers = version_numbers(NIMBO_PROJECT_VERSION);
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwFileVersionMS, MAKELONG(numbers[1], numbers[0]));
    EXPECT_EQ(fixed.dwFileVersionLS, MAKELONG(numbers[3], numbers[2]));
    EXPECT_EQ(fixed.dwProductVersionMS, fixed.dwFileVersionMS);
    EXPECT_EQ(fixed.dwProductVersionLS, fixed.dwFileVersionLS);
    EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed.dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    // The mask tells which flag bits are meaningful, so bits outside it are left out of the check.
    EXPECT_EQ(fixed.dwFileFlags & fixed.dwFileFlagsMask, 0u)
        << "no debug, pre-release or patch flag";

    // Explorer looks the strings up under the first translation listed.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
    // The length is in bytes here, and one translation is a pair of WORDs: language, then code
    // page.
    ASSERT_GE(length, 2 * sizeof(WORD));
    const auto* translation = static_cast<const WORD*>(value);
    EXPECT_EQ(translation[0], 0x0409);
    // 1200 is 0x04b0, the UTF-16 code page. Together with language 0x0409 it forms the "040904b0"
    // key used in the string queries below, so these values and that key have to change together.
    EXPECT_EQ(translation[1], 1200);

    const std::pair<const wchar_t*, std::wstring> strings[] = {
        {L"FileVersion", widen_ascii(dotted(numbers))},
        {L"ProductVersion", widen_ascii(NIMBO_PROJECT_VERSION)},
        {L"ProductName", L"Nimbo RP Launcher"},
        {L"FileDescription", L"Nimbo RP Launcher"},
        {L"CompanyName", L"nimborp"},
        {L"OriginalFilename", L"nimbo-launcher.exe"},
        {L"InternalName", L"nimbo-launcher"},
        {L"LegalCopyright", L"\u00a9 nimborp"},
    };
    for (const auto& [name, expected] : strings) {
        std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
        ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), &value, &length))
            << narrow(name) << " is missing";
        // The value is read up to its terminator. Both sides are narrowed so that a mismatch
        // prints as readable text.
        EXPECT_EQ(narrow(static_cast<const wchar_t*>(value)), narrow(expected)) << narrow(name);
    }
}

using ProgramManifest = ProgramTest;

TEST_F(ProgramManifest, TextAsksForTheLauncherSettings) {
    auto bytes = find_resource(module(), RT_MANIFEST, 1);
    ASSERT_FALSE(bytes.empty()) << "no manifest with id 1";
    // Resource bytes carry no terminator, so the view needs the explicit size.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The assembly version needs four parts, so the project version is padded with zeros through
    // dotted().
    std::string identity = "name=\"nimborp.NimboRPLauncher\" version=\"";
    identity += dotted(version_numbers(NIMBO_PROJECT_VERSION));
    identity += '"';
    // These are literal searches: attribute order, spacing and quoting in the manifest must match
    // exactly, even where XML would treat a different spelling as equal.
    for (std::string_view needle : {
             std::string_view(identity),
             std::string_view(R"(processorArchitecture="amd64")"),
             std::string_view(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"),
             std::string_view(R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)"),
             std::string_view(">PerMonitorV2</dpiAwareness>"),
             std::string_view(">true/pm</dpiAware>"),
             std::string_view(">UTF-8</activeCodePage>"),
             std::string_view(R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)"),
         }) {
        EXPECT_NE(text.find(needle), std::string_view::npos) << "manifest lacks " << needle;
    }
}

// The answer to CompatibilityInformationInActivationContext as Windows 10
// 1903 and later (and Wine) write it: mingw-w64's header still has the older
// element without MaxVersionTested, which puts the elements 4 bytes too early.
struct CompatibilityElement {
    // The 8-byte maximum version raises the alignment to 8. An element is then 16 + 4 + 4 padding
    // + 8 = 32 bytes, and the first one starts at offset 8 after the count instead of 4.
    GUID id;
    ACTCTX_COMPATIBILITY_ELEMENT_TYPE type;
    ULONGLONG max_version_tested;
};
struct CompatibilityInformation {
    DWORD element_count;
    // There is room for more than the one element expected, so a few extra entries show up as a
    // wrong count instead of a buffer that is too small.
    CompatibilityElement elements[4];
};

// The system's own side-by-side parser reads the manifest, resolves its
// dependencies and reports the settings a started program would get.
TEST(ProgramActivationContext, SystemReadsTheManifestSettings) {
    const std::wstring& path = checked_program().path;
    ACTCTXW request{};
    request.cbSize = sizeof(request);
    // Without this flag lpResourceName would be ignored; with it the manifest is taken from
    // resource 1 of the file in lpSource.
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE context = CreateActCtxW(&request);
    // CreateActCtxW reports failure with INVALID_HANDLE_VALUE, so a null check would miss it.
    ASSERT_NE(context, INVALID_HANDLE_VALUE)
        << "the system refuses the manifest or cannot resolve a dependency (error "
        << GetLastError() << ")";
    // Releases the context on every way out, including failed ASSERTs. It is never activated; the
    // queries below name it by handle.
    std::unique_ptr<void, decltype(&ReleaseActCtx)> release(context, &ReleaseActCtx);

    // A setting is looked up by namespace and name together. Each of these was introduced under a
    // different year's namespace, so the pairs cannot be mixed.
    const struct {
        const wchar_t* name_space;
        const wchar_t* name;
        const wchar_t* expected;
    } settings[] = {
        {L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware", L"true/pm"},
        {L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness",
         L"PerMonitorV2"},
        {L"http://schemas.microsoft.com/SMI/2019/WindowsSettings", L"activeCodePage", L"UTF-8"},
    };
    for (const auto& setting : settings) {
        std::array<wchar_t, 64> value{};
        SIZE_T written = 0;
        // The buffer size is given in characters, not bytes. The array starts zeroed, and the
        // value is then read up to its terminator.
        ASSERT_TRUE(QueryActCtxSettingsW(0, context, setting.name_space, setting.name, value.data(),
                                         value.size(), &written))
            << narrow(setting.name) << " is not set (error " << GetLastError() << ")";
        EXPECT_EQ(narrow(value.data()), narrow(setting.expected)) << narrow(setting.name);
    }

    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION run_level{};
    ASSERT_TRUE(QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext,
                             &run_level, sizeof(run_level), nullptr));
    // The parsed counterpart of the requestedExecutionLevel text: run with the caller's rights and
    // without UI access.
    EXPECT_EQ(run_level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(run_level.UiAccess, 0u);

    CompatibilityInformation compatibility{};
    ASSERT_TRUE(QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext,
                             &compatibility, sizeof(compatibility), nullptr));
    // Fatal, because elements[0] means nothing unless an entry was written. Exactly one is
    // allowed, so declaring another Windows version in the manifest fails here.
    ASSERT_EQ(compatibility.element_count, 1u);
    // The same id as in the manifest's supportedOS element; the last two groups of its text form
    // become the eight single bytes.
    const GUID windows_10 = {
        0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}};
    EXPECT_EQ(compatibility.elements[0].type, ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS);
    EXPECT_TRUE(IsEqualGUID(compatibility.elements[0].id, windows_10));
}

#pragma pack(push, 2)
struct GroupIconHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
// One directory entry as stored in a resource. It ends in the id of the RT_ICON resource holding
// the image, where an .ico file has a file offset instead.
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE color_count;
    BYTE reserved;
    WORD planes;
    WORD bit_count;
    DWORD bytes_in_resource;
    WORD id;
};
#pragma pack(pop)
// Without the packing the DWORD would round the size up to 16, and each entry after the first
// would be read from the wrong offset.
static_assert(sizeof(GroupIconEntry) == 14);

constexpr std::array<std::uint8_t, 8> png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Width from the PNG's IHDR chunk, which follows the signature.
std::uint32_t png_width(std::span<const std::byte> png) {
    // The signature takes 8 bytes, then the chunk length and type 4 each, so the width is at 16 to
    // 19 and the height at 20 to 23. Shorter data gives 0, which matches no expected size.
    if (png.size() < 24) {
        return 0;
    }
    std::uint32_t width = 0;
    for (std::size_t i = 16; i < 20; ++i) {
        // PNG numbers are big-endian: bytes 00 00 01 00 build up to 256.
        width = (width << 8) | std::to_integer<std::uint32_t>(png[i]);
    }
    return width;
}

using ProgramIcon = ProgramTest;

TEST_F(ProgramIcon, GroupOneHoldsTheSixPngImages) {
    auto group = find_resource(module(), RT_GROUP_ICON, 1);
    ASSERT_GE(group.size(), sizeof(GroupIconHeader)) << "no icon group with id 1";
    GroupIconHeader header;
    // Copied out rather than cast, so nothing depends on how the resource bytes are aligned.
    std::memcpy(&header, group.data(), sizeof(header));
    EXPECT_EQ(header.reserved, 0);
    EXPECT_EQ(header.type, 1) << "an icon group, not a cursor group";
    // The size must fit exactly, which also keeps the entry reads below inside the group: six
    // images take 6 + 6 * 14 = 90 bytes.
    ASSERT_EQ(group.size(), sizeof(header) + header.count * sizeof(GroupIconEntry));

    // A width byte of 0 means 256.
    const std::array<unsigned, 6> sizes = {16, 24, 32, 48, 64, 256};
    ASSERT_EQ(header.count, sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        GroupIconEntry entry;
        std::memcpy(&entry, group.data() + sizeof(header) + i * sizeof(entry), sizeof(entry));
        unsigned size = sizes[i];
        SCOPED_TRACE(testing::Message() << size << "x" << size << " image, icon " << entry.id);
        // The remainder turns 256 into the stored 0 and leaves smaller sizes alone, 48 staying 48.
        // Entries must come in the order of the sizes array.
        EXPECT_EQ(entry.width, size % 256);
        EXPECT_EQ(entry.height, size % 256);
        EXPECT_EQ(entry.bit_count, 32);

        auto image = find_resource(module(), RT_ICON, entry.id);
        // The directory repeats each image's byte count, and the two must agree.
        ASSERT_EQ(image.size(), entry.bytes_in_resource);
        ASSERT_GE(image.size(), png_signature.size());
        EXPECT_TRUE(std::equal(png_signature.begin(), png_signature.end(), image.begin(),
                               [](std::uint8_t a, std::byte b) { return std::byte{a} == b; }))
            << "not stored as PNG";
        // Reads the size from the image itself, since the directory entry could claim one size and
        // point at another picture.
        EXPECT_EQ(png_width(image), size);
    }
}

// What the shell does to draw the icon at a size: pick the group's entry
// with the system's own rule, then decode it.
TEST_F(ProgramIcon, SystemPicksAndDecodesTheImageOfEachSize) {
    auto group = find_resource(module(), RT_GROUP_ICON, 1);
    ASSERT_FALSE(group.empty());
    // The system calls below take non-const pointers, so they get private copies instead of the
    // mapped resource.
    std::vector<BYTE> directory(group.size());
    std::memcpy(directory.data(), group.data(), group.size());
    for (int size : {16, 24, 32, 48, 64, 256}) {
        SCOPED_TRACE(testing::Message() << size << "x" << size);
        // TRUE asks for an icon rather than a cursor. The result is an RT_ICON id, or 0 when
        // nothing suits.
        int id = LookupIconIdFromDirectoryEx(directory.data(), TRUE, size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(id, 0);
        auto image = find_resource(module(), RT_ICON, static_cast<WORD>(id));
        ASSERT_FALSE(image.empty());
        // This has to be checked before decoding: CreateIconFromResourceEx scales to the requested
        // size, so the bitmap checks below would pass for a wrongly picked image too.
        EXPECT_EQ(png_width(image), static_cast<std::uint32_t>(size)) << "picked another size";

        std::vector<BYTE> bits(image.size());
        std::memcpy(bits.data(), image.data(), image.size());
        HICON icon = CreateIconFromResourceEx(bits.data(), static_cast<DWORD>(bits.size()), TRUE,
                                              0x00030000, size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr) << "the system cannot decode it (error " << GetLastError() << ")";
        ICONINFO info{};
        // GetIconInfo creates new copies of both bitmaps, which the caller must delete separately
        // from the icon.
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bitmap{};
        GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        EXPECT_EQ(bitmap.bmHeight, size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

using ProgramHeaders = ProgramTest;

TEST_F(ProgramHeaders, AreThoseOfAnX64GuiProgram) {
    const IMAGE_NT_HEADERS64* nt = nt_headers(module());
    ASSERT_NE(nt, nullptr) << "no PE headers";
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    // Programs and DLLs share the same header format; this bit tells them apart.
    EXPECT_EQ(nt->FileHeader.Characteristics & IMAGE_FILE_DLL, 0) << "a DLL, not a program";
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI)
        << "a console program would open a console window";
}

TEST(ProgramFolder, HoldsTheX64WebView2LoaderBesideTheProgram) {
    // Skipping instead of passing keeps it visible in the results that the loader was not checked.
    if (!checked_program().with_webview2_loader) {
        GTEST_SKIP() << "built without the WebView2 SDK";
    }
    const std::wstring& program = checked_program().path;
    // Adding 1 keeps the separator: for "C:\out\app.exe" the last one is at 6, so the first 7
    // characters, "C:\out\", stay in front of the DLL name.
    std::wstring loader =
        program.substr(0, program.find_last_of(L"\\/") + 1) + L"WebView2Loader.dll";
    // Checked before mapping, so a missing file is reported as such and not as a failed load.
    ASSERT_NE(GetFileAttributesW(loader.c_str()), INVALID_FILE_ATTRIBUTES)
        << narrow(loader) << " is missing";
    Module module = load_as_image(loader);
    ASSERT_NE(module, nullptr) << "cannot map " << narrow(loader) << " (error " << GetLastError()
                               << ")";
    const IMAGE_NT_HEADERS64* nt = nt_headers(module.get());
    ASSERT_NE(nt, nullptr) << "no PE headers";
    // The DLL is mapped as data, which works for other architectures as well, so the machine has
    // to be compared explicitly.
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_NE(nt->FileHeader.Characteristics & IMAGE_FILE_DLL, 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Removes the flags GoogleTest recognises from argv, so the loop below sees what is left. It
    // must therefore run first.
    testing::InitGoogleTest(&argc, argv);
    std::vector<std::wstring> programs;
    for (int i = 1; i < argc; ++i) {
        // The option may stand before or after the program path.
        if (std::wcscmp(argv[i], L"--with-webview2-loader") == 0) {
            checked_program().with_webview2_loader = true;
        } else {
            programs.emplace_back(argv[i]);
        }
    }
    if (programs.size() != 1) {
        std::fputws(
            L"usage: nimbo_windows_app_tests [gtest flags] <program.exe> "
            L"[--with-webview2-loader]\n",
            stderr);
        // 2 sets a wrong call apart from failed tests, for which RUN_ALL_TESTS returns 1.
        return 2;
    }
    // Whole Windows paths, so the loader and the version API name one file.
    std::array<wchar_t, 32768> full{};
    DWORD length = GetFullPathNameW(programs[0].c_str(), static_cast<DWORD>(full.size()),
                                    full.data(), nullptr);
    // On success the length leaves out the terminator. If the buffer is too small, the call
    // returns the size needed instead, which the second comparison catches.
    if (length == 0 || length >= full.size()) {
        std::fwprintf(stderr, L"cannot resolve %ls (error %lu)\n", programs[0].c_str(),
                      GetLastError());
        return 2;
    }
    // Must happen before RUN_ALL_TESTS, as the tests read the path from checked_program().
    checked_program().path.assign(full.data(), length);
    return RUN_ALL_TESTS();
}
