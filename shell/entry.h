#pragma once

// The whole program: start-up, the frame loop and the end. Returns the exit
// code, which is 0 on every path.
int RunShow(int argc, char** argv);
