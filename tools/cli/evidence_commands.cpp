/*
 * Routes evidence commands by argv[0]: hash and verify go to their own runners, and anything else,
 * including an empty argv, goes to clock.
 */
#include "tools/cli/evidence_commands.h"

namespace cli {

bool is_evidence_command(const std::string& command)
{
    return command == "hash" || command == "verify" || command == "clock";
}

int run_evidence_command(int argc, char** argv, FILE* out, FILE* err)
{
    const std::string command = argc > 0 ? argv[0] : "";
    if (command == "hash")
        return run_hash_command(argc, argv, out, err);
    if (command == "verify")
        return run_verify_command(argc, argv, out, err);
    return run_clock_command(argc, argv, out, err);
}

}  // namespace cli
