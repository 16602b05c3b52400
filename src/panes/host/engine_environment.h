#pragma once

#include <QByteArray>

#include <vector>

namespace kuvra {

// True for a Chromium switch ("--name" or "--name=value") that would open the engine to other
// programs (remote debugging) or take its protection away (the sandbox, web security).
bool weakensEngine(const QByteArray& argument);

// `flags` (blank-separated Chromium switches) without the switches that weaken the engine.
QByteArray withoutWeakeningSwitches(const QByteArray& flags);

// The program's arguments without the switches that weaken the engine (the engine reads them
// too); the program's name stays first. The pointers are those of `argv`.
std::vector<char*> withoutWeakeningArguments(int argc, char* argv[]);

// Sets this process's environment up for the engine before it starts: no remote debugging, no
// weakening switch, and the sandbox off only for the superuser, under whom Chromium cannot
// start it.
void hardenEngineEnvironment(bool superuser);

}  // namespace kuvra
