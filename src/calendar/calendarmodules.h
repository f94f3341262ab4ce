#pragma once

// Registers the staff calendar's frame and dialogs by class name. Called once at start-up,
// before the main window is created.
void RegisterCalendarModules();
