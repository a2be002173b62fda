// Runs a lumbra-cli command function with its stdout and stderr captured.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace cli_test {

struct Captured {
    int code = 0;
    std::string out, err;
};

// f(out, err) returns the exit code.
template <typename F>
Captured capture(F f)
{
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    Captured r;
    r.code = f(out, err);
    for (auto [file, text] : {std::pair{out, &r.out}, std::pair{err, &r.err}}) {
        std::rewind(file);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file)) > 0)
            text->append(buf, n);
        std::fclose(file);
    }
    return r;
}

// A command line ("search", path, ...) through a dispatcher taking argc/argv.
template <typename Dispatch>
Captured run_command(Dispatch dispatch, std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return capture(
        [&](FILE* out, FILE* err) { return dispatch(static_cast<int>(argv.size()), argv.data(), out, err); });
}

}  // namespace cli_test
