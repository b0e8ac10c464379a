#pragma once
// What the service commands share: options that take a value, the service code as the
// service screen forms it, and entering the lamp's service settings.

#include "cli/Session.h"

#include <optional>
#include <string>

// Takes "--name VALUE" out of ctx.Args; nothing when absent. False (with a message) when
// the option is given without a value or twice.
bool TakeOption(CliContext& ctx, const char* command, const char* name,
                std::optional<std::string>& value);

// The connected lamp's service settings (state 7) behind `serviceCode` as typed: empty, or
// starting with a space, means the default service code. The code is never printed.
bool OpenService(Session& session, CliContext& ctx, const std::optional<std::string>& serviceCode);
