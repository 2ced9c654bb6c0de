// Every field of parleybot::Settings as a command-line flag named after it in
// kebab case (registrationHost -> --registration-host), one per row of the
// settings table (parleybot/settings_fields.h), shared by every subcommand
// that builds a control.
#pragma once

#include <CLI/CLI.hpp>

#include "parleybot/settings.h"

namespace parleybot::cli {

// Adds one flag per setting to `command`, each writing into `settings`
// (which must outlive the parse), with the default shown in --help.
void addSettingsFlags(CLI::App& command, Settings& settings);

}  // namespace parleybot::cli
