#pragma once
// fw-update for many lamps.

#include "cli/Fleet.h"

// fw-update FILE SERIAL...|--all [options]; ctx.Args as typed after the command name.
int FleetFwUpdate(CliContext& ctx);
