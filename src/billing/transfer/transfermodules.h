#pragma once

// Registers the transfer's dialogs by class name.
void RegisterTransferModules();
