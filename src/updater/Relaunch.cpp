#include "Relaunch.h"

#include "core/KestrovaError.h"
#include "core/Log.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <cstring>
#include <vector>

extern char** environ;

namespace kestrova::updater {

// "mv -T" never moves a folder into one that appeared at the target meanwhile. A backup is
// removed only once the new version stands in its place.
const char* const kRelaunchScript = R"(pid=$1 app=$2 staged=$3 program=$4
while kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
backup=$app.old
if rm -rf -- "$backup" && mv -T -- "$app" "$backup"; then
    if mv -T -- "$staged" "$app"; then
        rm -rf -- "$backup"
    else
        rm -rf -- "$app"
        mv -T -- "$backup" "$app"
    fi
fi
exec "$app/$program" </dev/null
)";

pid_t startRelaunch(pid_t waitFor, const std::filesystem::path& installDir,
                    const std::filesystem::path& staged, const std::string& program) {
    const std::string pid = std::to_string(waitFor);
    std::vector<std::string> arguments = {
        "/bin/sh", "-c", kRelaunchScript, "sh", pid, installDir.string(), staged.string(), program};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attributes);
    // A session of its own, no blocked or ignored signals inherited from the program.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = -1;
    const int error = posix_spawn(&child, "/bin/sh", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        Log::warning(std::string("relaunch: /bin/sh: ") + std::strerror(error));
        throw KestrovaError("The system refused to start the restart script.");
    }
    return child;
}

} // namespace kestrova::updater
