#pragma once

// Registers the transfer's dialogs by class name and its methods of the billing run.
void RegisterTransferModules();
