#pragma once

// Registers the check-in and course screens by class name and fills the hooks the lower layers
// call (the navigation's frame hooks).
void RegisterCheckinModules();
