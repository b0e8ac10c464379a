#pragma once
// Logging for the three programs: the core's categories as Qt logging categories
// (doroz.radio, doroz.worker, doroz.sim, doroz.firmware; info level, off by default, on
// with QT_LOGGING_RULES) or turned on by a --log option.

#include <string>

namespace platform {

// Routes the core's log lines to the Qt categories and turns on the core categories
// that the Qt logging rules enable.
void InstallQtLogging();
// "radio,worker", "all": turns those categories on. False with a message for an unknown name.
bool EnableLogCategories(const std::string& list, std::string& error);
// Undoes EnableLogCategories (the environment's rules stay).
void ResetLogCategories();

} // namespace platform
