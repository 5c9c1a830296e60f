// A parent for the parent-death test: prints its own pid, then starts a long sleep through
// Process::run and passes on the sleep's pid, then waits for it.
#include "core/Process.h"

#include <iostream>
#include <unistd.h>

int main() {
    std::cout << ::getpid() << std::endl;
    kestrova::Process::Options options;
    options.onStdout = [](const std::string& line) { std::cout << line << std::endl; };
    // A fixed command line: the shell only reports the pid of the program it becomes.
    kestrova::Process::run({"sh", "-c", "echo $$; exec sleep 30"}, options);
    return 0;
}
