#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Controls and frames that can be created by their class name ("TOstraDevPanelControl",
// "TFRAME_KundenstammdatenEx"). Names compare without regard to case. The library's own
// creatable controls are registered before the first lookup.
using TControlFactory = std::function<QWidget*(QWidget* parent)>;

// Registers or replaces the factory of a class name.
void RegisterClass(const QString& className, TControlFactory factory);
template <class T> void RegisterClass(const QString& className)
{
    RegisterClass(className, [](QWidget* parent) -> QWidget* { return new T(parent); });
}
void UnRegisterClass(const QString& className);
bool IsClassRegistered(const QString& className);
QStringList RegisteredClasses();

// A new instance of the class with the given parent, or nullptr for a name not registered.
QWidget* CreateByClassName(const QString& className, QWidget* parent = nullptr);
