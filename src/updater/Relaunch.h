#pragma once
// The swap after the program has quit: a small shell script, given the process id and the
// paths as its positional arguments (never inside its text), waits for the process to end,
// moves the install aside, moves the staged version into its place (putting the old one back
// when that fails), removes the backup and starts the program from the install folder.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace kestrova::updater {

// The script: sh -c <script> sh <pid> <install folder> <staged folder> <program file name>.
extern const char* const kRelaunchScript;

// Starts the script in a session of its own, so that it outlives this process; returns its
// process id. Throws KestrovaError when the shell cannot be started.
pid_t startRelaunch(pid_t waitFor, const std::filesystem::path& installDir,
                    const std::filesystem::path& staged, const std::string& program);

} // namespace kestrova::updater
