#pragma once

// Registers the frame classes and navigation entries of the locations, staff and controlling
// screens. Called once at start-up, before the main window is created.
void RegisterAdminModules();
