#pragma once

// A development aid built into quorvel_screenshot only: on a developer workstation (the developer
// login file fills user and password) it logs in as soon as the login dialog waits for the user,
// saves a picture of the main window to the file named by QV_SCREENSHOT once the start page
// shows, and ends the program. It fails after QV_SCREENSHOT_TIMEOUT seconds (default 90).
void InstallScreenshotDriver();
// Whether the picture was saved.
bool ScreenshotSaved();
