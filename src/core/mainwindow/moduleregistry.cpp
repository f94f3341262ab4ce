/*
 * Keeps the registered module entries in one list, in order of registration and with action names
 * compared regardless of case.
 */
#include "core/mainwindow/moduleregistry.h"

namespace {

// Created on first use, so entries can be registered even during static initialisation.
std::vector<TModuleEntry>& entries()
{
    static std::vector<TModuleEntry> list;
    return list;
}

} // namespace

void RegisterModuleEntry(const TModuleEntry& entry)
{
    for (TModuleEntry& existing : entries()) {
        if (existing.ActionName.compare(entry.ActionName, Qt::CaseInsensitive) == 0) {
            // Replacing in place keeps the entry's position.
            existing = entry;
            return;
        }
    }
    entries().push_back(entry);
}

void UnRegisterModuleEntry(const QString& actionName)
{
    std::erase_if(entries(), [&](const TModuleEntry& e) {
        return e.ActionName.compare(actionName, Qt::CaseInsensitive) == 0;
    });
}

const std::vector<TModuleEntry>& ModuleEntries()
{
    return entries();
}

// The pointer leads into the list; registering or removing entries can invalidate it.
const TModuleEntry* FindModuleEntry(const QString& actionName)
{
    for (const TModuleEntry& e : entries())
        if (e.ActionName.compare(actionName, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}
