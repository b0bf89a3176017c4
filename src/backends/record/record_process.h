// The recorder's child processes (its encoders) are the OS layer's: started from an argument
// vector (never a shell), with an optional pipe to their standard input and their standard
// error kept for the recorder to read. Every wait can be cut short, so that an interrupt is
// acted on whatever the child does.
#pragma once
#include "os/os.h"

namespace zb {

using os::ChildLog;
using os::ChildProcess;
using os::CloseChildLog;
using os::ClosePipe;
using os::FindExecutable;
using os::FinishChild;
using os::KillChild;
using os::kWaitStopped;
using os::Piece;
using os::PipeWriter;
using os::StartChild;
using os::StopWaiting;
using os::WriteAll;
using os::WritePieces;

}  // namespace zb
