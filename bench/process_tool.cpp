// Helpers of the whole-process benchmarks (process_bench.sh):
//   process_tool generate N FILE      writes a generated list of N campaigns
//   process_tool measure CMD ARG...   runs CMD with its output to /dev/null and prints
//                                     "<wall nanoseconds> <peak resident KiB> <exit status>"
//   process_tool durable-copy SRC DST the floor of every write: read SRC, write a temporary
//                                     file beside DST, fsync it, rename it over DST, fsync
//                                     the folder
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "generated_campaigns.h"

namespace {

// Prints the text for errno, so it has to be called before another library call can change that.
// It returns 1 so that callers can pass it on as the exit status.
int fail(const std::string& what) {
    std::fprintf(stderr, "process_tool: %s: %s\n", what.c_str(), std::strerror(errno));
    return 1;
}

int generate(int campaigns, const char* path) {
    std::ofstream out(path, std::ios::binary);
    out << generatedCampaignFile(campaigns);
    return out ? 0 : fail(path);
}

int measure(char** command) {
    // Taken before the fork, so the time covers creating the process, loading the command, running
    // it and collecting it.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        return fail("fork");
    }
    if (child == 0) {
        // Only standard output is redirected; the command's error messages still reach the
        // caller's terminal or log.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execvp(command[0], command);
        // execvp returns only when it fails. 127 is the status shells give for a command not
        // found, and _exit leaves without running the parent's exit handlers in the child.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the resource usage of this one child along with its status.
    if (wait4(child, &status, 0, &usage) < 0) {
        return fail("wait4");
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // A command ended by a signal is shown as 128 plus the signal number, so signal 9 gives 137.
    // The command's failure appears only in this output, as the tool itself still returns 0.
    std::printf("%lld %ld %d\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()),
                usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}

int durableCopy(const std::string& source, const std::string& target) {
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (in < 0 || fstat(in, &info) != 0) {
        return fail(source);
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    std::unique_ptr<char[]> bytes(new char[size]);
    for (std::size_t done = 0; done < size;) {
        const ssize_t got = read(in, bytes.get() + done, size - done);
        if (got <= 0) {
            return fail(source);
        }
        done += static_cast<std::size_t>(got);
    }
    close(in);
    // The temporary file is in the target's folder because rename cannot move a file between file
    // systems.
    const std::string temporary = target + ".copy-tmp";
    const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The order matters: the data is synced before the rename, so the target's name never leads to
    // content that is not yet on disk. The chain stops at the first failure, and until the rename
    // the old target is untouched.
    if (out < 0 || write(out, bytes.get(), size) != static_cast<ssize_t>(size) || fsync(out) != 0 ||
        close(out) != 0 || rename(temporary.c_str(), target.c_str()) != 0) {
        return fail(temporary);
    }
    const std::string::size_type slash = target.rfind('/');
    // The slash is kept, so "/a.ini" gives "/" and not an empty name; a target without a slash
    // gives the current folder.
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The rename is a change to the folder, so it is durable only once the folder is synced too.
    if (dir < 0 || fsync(dir) != 0) {
        return fail(folder);
    }
    close(dir);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "generate" && argc == 4) {
        return generate(std::stoi(argv[2]), argv[3]);
    }
    if (verb == "measure" && argc > 2) {
        return measure(argv + 2);
    }
    if (verb == "durable-copy" && argc == 4) {
        return durableCopy(argv[2], argv[3]);
    }
    // An unknown verb or a wrong number of arguments ends here with 2, apart from the 1 of a
    // failed operation.
    std::fprintf(stderr,
                 "usage: process_tool generate N FILE | measure CMD [ARG...] | "
                 "durable-copy SRC DST\n");
    return 2;
}
