#pragma once
// fw-update for many lamps, and the backup it takes of each lamp first.

#include "cli/Fleet.h"

// fw-update FILE SERIAL...|--all [options]; ctx.Args as typed after the command name.
int FleetFwUpdate(CliContext& ctx);

// Whether this build can back a lamp up (the settings file writer).
bool FleetBackupAvailable();
// Writes the opened lamp's settings (state 5 already open) into a new file in `dir`;
// `path` names it. False with a reason in `error`.
bool FleetBackup(CliContext& ctx, Session& session, const LampAddress& address,
                 const std::string& dir, std::string& path, std::string& error);
