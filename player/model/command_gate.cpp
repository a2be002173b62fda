/*
 * Decides, command by command, whether it runs, waits or is refused while an open or an export
 * holds the media. The queued commands are handed back by whichever end_ call leaves the gate
 * idle.
 */
#include "player/model/command_gate.h"

#include <algorithm>

#include "player/model/commands.h"

namespace player::model {

bool releases_media(uint32_t command)
{
    return command == kCmdCloseMedia || command == kCmdExit || command == kCmdClose;
}

bool window_only(uint32_t command)
{
    return command == kCmdMinimize || command == kCmdMenu || command == kCmdAbout || command == kCmdContact;
}

Admission CommandGate::admit(uint32_t command)
{
    if (!busy() || window_only(command))
        return Admission::kRun;
    if (releases_media(command)) {
        // A repeated Close or Exit is queued only once.
        if (std::find(queued_.begin(), queued_.end(), command) == queued_.end())
            queued_.push_back(command);
        return Admission::kQueued;
    }
    return Admission::kRefused;
}

std::vector<uint32_t> CommandGate::end_open()
{
    opening_ = false;
    std::vector<uint32_t> queued;
    // If an export still runs when the open ends, the queue stays until end_export hands it back.
    if (!busy())
        queued.swap(queued_);
    return queued;
}

std::vector<uint32_t> CommandGate::end_export()
{
    exporting_ = false;
    std::vector<uint32_t> queued;
    if (!busy())
        queued.swap(queued_);
    return queued;
}

}  // namespace player::model
