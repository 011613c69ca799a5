#include "updater/payload.hpp"

#include <gtest/gtest.h>

#include "base/utf8_path.hpp"
#include "support/host_tools.hpp"
#include "support/temp_dir.hpp"
#include "updater/zip_entry.hpp"

namespace nimbo::updater {
namespace {

std::span<const std::byte> bytes_of(const std::string& text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

std::string text_of(const std::vector<std::byte>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// An archive stand-in holding the named entries, each containing its own name.
ZipEntryReader archive_of(std::vector<std::string> names) {
    return [names](auto, const auto& wanted) -> std::expected<ArchiveEntry, std::string> {
        for (const auto& name : names) {
            if (wanted(name)) {
                auto content = bytes_of(name);
                return ArchiveEntry{name, {content.begin(), content.end()}};
            }
        }
        return std::unexpected("no such entry");
    };
}

TEST(RecognisePayload, TellsInstallersByTheirFirstBytes) {
    const std::string cfb("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    auto no_archive = archive_of({});
    auto exe = recognise_payload(bytes_of("MZ\x90"), "nimbo-1.0.12", no_archive);
    ASSERT_TRUE(exe);
    EXPECT_EQ(exe->kind, InstallerKind::executable);
    EXPECT_EQ(exe->file_name, "nimbo-1.0.12.exe");
    EXPECT_EQ(text_of(exe->content), "MZ\x90");

    auto msi = recognise_payload(bytes_of(cfb + "rest"), "n", no_archive);
    ASSERT_TRUE(msi);
    EXPECT_EQ(msi->kind, InstallerKind::msi_package);
    EXPECT_EQ(msi->file_name, "n.msi");

    const std::string deb_start =
        "!<arch>\ndebian-binary   1700000000  0     0     100644  4     `\n";
    auto deb = recognise_payload(bytes_of(deb_start + "2.0\n"), "n", no_archive);
    ASSERT_TRUE(deb);
    EXPECT_EQ(deb->kind, InstallerKind::debian_package);
    EXPECT_EQ(deb->file_name, "n.deb");

    // An ar archive that is not a Debian package, and a package cut short.
    for (const std::string& other :
         std::vector<std::string>{"", "M", "ZM..", "PK\x01\x02", cfb.substr(0, 7), "#!/bin/sh",
                                  "!<arch>\nlibfoo.o/       ", "!<arch>\ndebian-bin"}) {
        EXPECT_FALSE(recognise_payload(bytes_of(other), "n", no_archive)) << other;
    }
}

TEST(RecognisePayload, TakesTheFirstInstallerOutOfAZipArchive) {
    auto reader = archive_of({"README.txt", "docs/.exe", "bin/Nimbo Setup.EXE", "other.msi"});
    for (std::string magic : {"PK\x03\x04", "PK\x05\x06", "PK\x07\x08"}) {
        auto installer = recognise_payload(bytes_of(magic + "..."), "n", reader);
        ASSERT_TRUE(installer) << installer.error();
        EXPECT_EQ(installer->kind, InstallerKind::executable);
        EXPECT_EQ(installer->file_name, "Nimbo Setup.EXE");
        EXPECT_EQ(text_of(installer->content), "bin/Nimbo Setup.EXE");
    }
    auto msi = recognise_payload(bytes_of("PK\x03\x04"), "n", archive_of({"..\\..\\evil.msi"}));
    ASSERT_TRUE(msi);
    EXPECT_EQ(msi->kind, InstallerKind::msi_package);
    EXPECT_EQ(msi->file_name, "evil.msi");
    EXPECT_FALSE(
        recognise_payload(bytes_of("PK\x03\x04"), "n", archive_of({"a.txt", "b.exe.txt"})));
}

TEST(RecognisePayload, ReadsARealZipArchive) {
    testing::TempDir dir;
    testing::write_file(dir / "README.txt", "read me");
    testing::write_file(dir / "bin/Setup.exe", "MZ setup");
    testing::write_file(dir / "other.msi", "msi");
    testing::run_shell("cd " + testing::shell_path(dir.path()) +
                       " && zip -q -r update.zip README.txt bin other.msi");
    const std::string archive = testing::read_file(dir / "update.zip");
    auto installer = recognise_payload(bytes_of(archive), "n", read_first_zip_entry);
    ASSERT_TRUE(installer) << installer.error();
    EXPECT_EQ(installer->file_name, "Setup.exe");
    EXPECT_EQ(text_of(installer->content), "MZ setup");
    EXPECT_FALSE(recognise_payload(bytes_of(archive.substr(0, archive.size() / 2)), "n",
                                   read_first_zip_entry));
}

TEST(WriteInstaller, WritesIntoANewFolderEachTime) {
    testing::TempDir dir;
    const std::string content = "MZ installer";
    auto bytes = bytes_of(content);
    const Installer installer{InstallerKind::executable, "setup.exe", {bytes.begin(), bytes.end()}};
    auto first = write_installer(installer, dir.path());
    auto second = write_installer(installer, dir.path());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->parent_path(), second->parent_path());
    EXPECT_EQ(first->parent_path().parent_path(), dir.path());
    EXPECT_EQ(first->filename(), "setup.exe");
    EXPECT_EQ(testing::read_file(*first), content);
    const auto mode = std::filesystem::status(*first).permissions();
    EXPECT_NE(mode & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
    EXPECT_FALSE(write_installer(installer, dir / "missing"));
}

TEST(WriteInstaller, KeepsNamesThatAreNotAscii) {
    testing::TempDir dir;
    const std::string content = "MZ installer";
    auto bytes = bytes_of(content);
    const Installer installer{
        InstallerKind::executable, "Німбо Setup.exe", {bytes.begin(), bytes.end()}};
    const auto temp = dir / "Тимчасові файли";
    std::filesystem::create_directories(temp);
    auto written = write_installer(installer, temp);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(base::path_utf8(written->filename()), "Німбо Setup.exe");
    EXPECT_EQ(written->parent_path().parent_path(), temp);
    EXPECT_EQ(testing::read_file(*written), content);

    auto refused = write_installer(installer, dir / "Немає");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find(base::path_utf8(dir / "Немає")), std::string::npos)
        << refused.error();
}

}  // namespace
}  // namespace nimbo::updater
