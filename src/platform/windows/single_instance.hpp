#pragma once
// The Windows single-instance guard: a named mutex per user decides who is
// first; the first listens on a named pipe for later starts.
#include <string>
#include <string_view>

namespace nimbo::platform::windows_edition {

// The text that tells this user's objects from other users': the SID, or the
// user name where the SID cannot be read.
std::wstring user_identity();

// "\\.\pipe\<identifier>-<user>", where the running instance listens.
std::wstring instance_pipe_name(std::string_view identifier);

}  // namespace nimbo::platform::windows_edition
