// The commands of romfiles-inspect, one front-end file each: its help text,
// its option table and the printing of its operation's result. Each takes
// argv with argv[0] its name and gives the exit status (cli.hpp).
#pragma once

namespace unpack::inspect {

int IdentifyCommand(int argc, char** argv);
int CheckCommand(int argc, char** argv);
int RenderCommand(int argc, char** argv);
int ExportCommand(int argc, char** argv);
int ImportCommand(int argc, char** argv);
int DiffCommand(int argc, char** argv);
int BrowseCommand(int argc, char** argv);

}  // namespace unpack::inspect
