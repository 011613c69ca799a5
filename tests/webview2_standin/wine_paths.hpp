#pragma once
// Paths between the two sides of Wine: the browser is a Linux program and
// takes Linux paths; the host and the tests' settings speak either.
#include <optional>
#include <string>

namespace nimbo::standin {

// The Linux path of a Windows path, through Wine's own mapping.
std::optional<std::string> unix_path_of(const std::wstring& windows_path);

// The Windows path of a Linux path ("/tmp/x" -> "Z:\tmp\x"), or the text as
// it is when it is not absolute on Linux.
std::wstring windows_path_of(const std::string& path);

// Creates `folder` and any missing parents; whether it exists afterwards.
bool make_folders(const std::wstring& folder);

// A UTF-8 environment variable, or nothing when unset.
std::optional<std::string> environment(const wchar_t* name);

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);

}  // namespace nimbo::standin
