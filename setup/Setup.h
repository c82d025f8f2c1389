#pragma once

#include "ComSetupChoice.h"
#include "PlotSettings.h"
#include "PublishSetup.h"
#include "TriggerSettings.h"

#include <optional>

// What a setup file holds, as plain values: the port as the setup dialog's
// OK applies it, the main chart's settings as its Properties editor's OK
// applies them, its trigger, and where to publish (none until the user has
// chosen one).
struct Setup {
    ComSetupChoice port;
    PlotSettings plot; // its channels' sources are not kept
    TriggerSettings trigger;
    std::optional<PublishSetup> publish;
};
