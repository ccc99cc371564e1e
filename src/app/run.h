// The program's assembly on the GTK backend.
#pragma once

namespace app {

// Assembles the application and runs it until its last window closes or the
// user quits. A failure to start prints the fatal message on standard error
// and ends the process with a non-zero status.
void run(int argc, char** argv);

}  // namespace app
