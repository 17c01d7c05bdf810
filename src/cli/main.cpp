#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/system_filesystem.h"

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    const int status = rv2::cli::runCli(words, rv2::systemFileSystem(), std::cout, std::cerr);
    // Output that cannot be written (a full disk, a closed pipe) is a failure too.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "ravelin2-cli: the output could not be written\n";
        return 1;
    }
    return status;
}
