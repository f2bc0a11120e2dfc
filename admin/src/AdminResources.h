// The administrator's resources: every dialog template, string, menu and
// picture the program shows, built once from constant tables.
#pragma once

#include "resources/resources.h"

// The module that the program hands to the GUI layer at start-up. Built on
// first use; immutable afterwards and safe to read from any thread.
const res::ResourceModule& AdminResources();
