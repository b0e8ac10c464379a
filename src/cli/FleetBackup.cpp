// The backup fw-update takes of each lamp before its upload.

#include "cli/FleetUpdate.h"

bool FleetBackupAvailable() {
    return false;
}

bool FleetBackup(CliContext&, Session&, const LampAddress&, const std::string&, std::string&,
                 std::string& error) {
    error = "no settings file writer in this build";
    return false;
}
