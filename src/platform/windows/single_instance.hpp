#pragma once
// The Windows single-instance guard: a named mutex per user decides who is
// first; the first listens on a named pipe for later starts.
#include <string>
#include <string_view>

namespace nimbo::platform::windows_edition {

// The text that tells this user's objects from other users': the SID, or the
// user name where the SID cannot be read.
std::wstring user_identity();

// The guard's mutex and pipe as SDDL: this user and SYSTEM alone, at medium
// integrity. An elevated launcher's own defaults would shut the same user's
// normal starts out, and they would start a second launcher beside it.
// Empty where the user's SID cannot be read.
std::wstring instance_object_security();

// "\\.\pipe\<identifier>-<user>", where the running instance listens.
std::wstring instance_pipe_name(std::string_view identifier);

}  // namespace nimbo::platform::windows_edition
