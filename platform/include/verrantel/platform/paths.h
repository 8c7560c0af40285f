// Per-application directories.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "verrantel/support/expected.h"

namespace verrantel::platform {

// The per-application data directory: $XDG_DATA_HOME (or ~/.local/share when
// it is unset, empty or not absolute) joined with the application identifier.
// An error when no home directory can be found. Nothing is created.
Expected<std::filesystem::path, std::string> app_data_dir(std::string_view identifier);

// What ensure_private_directory could not do.
struct PrivateDirectoryError {
    enum class Step {
        create,   // the folder is missing and could not be made, or the path is no folder
        tighten,  // the folder exists, but group or others keep access to it
    };
    Step step;
    std::string message;  // why, e.g. the system's error text
};

// Makes `dir` a folder that only its owner can use, before anything private
// is written in it. A missing folder is created with mode 0700 (whatever the
// umask); the missing parents are created with the usual mode (0777 less the
// umask), since they are not the program's own. An existing folder loses the
// permission bits of group and others and keeps everything else.
Expected<void, PrivateDirectoryError> ensure_private_directory(const std::filesystem::path& dir);

// Takes the permission bits of group and others from an existing file or
// folder; its owner's bits, its contents, owner and times stay. A missing
// path is no error. A symbolic link is not followed: when what it points to
// is not private already, that is an error and nothing is changed.
Expected<void, std::string> restrict_to_owner(const std::filesystem::path& path);

}  // namespace verrantel::platform
