#pragma once
// The program's main block as a function: the application object first, then the main window,
// the association data module, and the message loop. The executable's main() only calls it; a
// benchmark runs it in a process of its own to time the program's start-up as the user meets it.

int KovariaMain(int argc, char *argv[]);
