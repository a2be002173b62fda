// The export writes through the system's one whole-or-nothing file writer.
#pragma once

#include "platform/output_file.h"

namespace player {

using platform::FileFaultHook;
using platform::FileStep;
using platform::OutputFile;
using platform::set_file_fault_hook;
using platform::system_reason;

}  // namespace player
