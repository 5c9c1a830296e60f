// The floor for the agent benchmark: a stdio server that answers each line with the line.
#include <cstdio>

int main() {
    char* line = nullptr;
    size_t size = 0;
    ssize_t n = 0;
    while ((n = ::getline(&line, &size, stdin)) > 0) {
        std::fwrite(line, 1, size_t(n), stdout);
        std::fflush(stdout);
    }
    return 0;
}
