#pragma once

#include <QString>

#include <memory>

class QTranslator;

// Qt's own dialogs and buttons (print and page setup, file chooser, "Cancel" of a standard
// button box) speak German through Qt's German catalogue. Loads it from Folder (empty: Qt's
// translations folder) and installs it on the application; freeing the translator takes it off
// again. Null when the catalogue is not installed: Qt's texts then stay English.
std::unique_ptr<QTranslator> InstallQtTranslations(const QString& Folder = QString());
