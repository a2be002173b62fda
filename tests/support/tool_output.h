// Running a tool of the system (ffprobe, sha256sum, ...) from a test and
// reading what it printed, line by line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace test_support {

// The lines command printed on stdout (stderr discarded).
inline std::vector<std::string> tool_lines(const std::string& command)
{
    std::vector<std::string> lines;
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p)
        return lines;
    std::string line;
    for (int c; (c = std::fgetc(p)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty())
        lines.push_back(line);
    ::pclose(p);
    return lines;
}

// Whether a program of that name is on the PATH.
inline bool have_tool(const std::string& name)
{
    return ::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The fields of a comma-separated line.
inline std::vector<std::string> split_csv(const std::string& line)
{
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == ',')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

}  // namespace test_support
