// Where the tool keeps the files it writes for itself (the offline store, the recovery copies of
// rewrites, backups): a folder that no other user can write, since the tool runs as root.
#pragma once

#include <string>

// `preferred` (resolved, ending with "/") when it is private (see private_files.h); otherwise
// the tool's private state folder, made when missing with mode 0700: for root
// "/var/lib/<executable name>/", for an ordinary user "<executable name>/" in $XDG_STATE_HOME
// or ~/.local/state. "" when neither can be had.
std::string ChooseStateFolder(const std::string& preferred);

// ChooseStateFolder for the executable's folder, decided once per process. When that is not the
// executable's folder, standard error says once where the tool's files are kept instead.
const std::string& ToolStateFolder();
