#pragma once

// Registers every module of the program: its forms and frames by class name, and what the
// modules hand to the layers below them. Called once at start-up, before the first window.
void RegisterProgramModules();
