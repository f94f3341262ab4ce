#pragma once

#include <QKeySequence>
#include <QString>

#include <functional>
#include <vector>

class TFORM_HF;

// An entry of the main window's navigation that a module above core provides: the window
// creates an action of that name at construction and, when the entry names a folder, a node
// in the navigation tree. Modules register their entries before the window is created.
struct TModuleEntry
{
    QString ActionName; // component name of the window's action ("Action_Load_Kundenuebersicht")
    QString Caption;
    QString Hint;
    QKeySequence ShortCut;
    QString NodeCode;            // rights code of the tree node ("KDU"); empty: no node
    QString Folder;              // caption of the folder node ("Kunden"); empty: no node
    bool Administration = false; // the node goes into the administration tree
    std::function<void(TFORM_HF& Window)> Execute;
};

// Adds the entry or replaces the one with the same action name.
void RegisterModuleEntry(const TModuleEntry& entry);
void UnRegisterModuleEntry(const QString& actionName);
const std::vector<TModuleEntry>& ModuleEntries();
const TModuleEntry* FindModuleEntry(const QString& actionName);
