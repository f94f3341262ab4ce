/*
 * Maps class names to factories so that a control can be built from a string at run time. The free
 * functions share one table, which fills itself with the built-in controls on first use and can
 * then be extended, overridden or reduced. Keys are upper-cased names, so storing, removing and
 * looking up must all fold the name the same way.
 */
#include "components/classregistry.h"

#include "components/calendar/ostradevdbmonthcalendar.h"
#include "components/calendar/ostradevmonthcalendar.h"
#include "components/calendar/ostradevmonthcalendarcollection.h"
#include "components/panels/ostradevchevronpanel.h"
#include "components/panels/ostradevdropdownpanel.h"
#include "components/panels/ostradevolbcontrol.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/dbradiogroup.h"
#include "components/scheduler/ostradevscheduler.h"
#include "components/tilegrid/ostradevgridcollection.h"

#include <QMap>

namespace {

struct Entry
{
    // Spelling as registered, kept for listing because the map key holds only the upper-case form.
    QString name;
    TControlFactory factory;
};

class Registry
{
public:
    Registry()
    {
        Add<TOstraDevDropDownPanel>(QStringLiteral("TOstraDevDropDownPanel"));
        Add<TOstraDevOlbPanel>(QStringLiteral("TOstraDevOlbPanel"));
        Add<TOstraDevOLBControl>(QStringLiteral("TOstraDevOLBControl"));
        Add<TOstraDevPCPanel>(QStringLiteral("TOstraDevPCPanel"));
        Add<TOstraDevPanelControl>(QStringLiteral("TOstraDevPanelControl"));
        Add<TOstraDevChevronPanel>(QStringLiteral("TOstraDevChevronPanel"));
        Add<TDBCheckBox>(QStringLiteral("TDBCheckBox"));
        Add<TDBEdit>(QStringLiteral("TDBEdit"));
        Add<TDBMemo>(QStringLiteral("TDBMemo"));
        Add<TDBText>(QStringLiteral("TDBText"));
        Add<TDBComboBox>(QStringLiteral("TDBComboBox"));
        Add<TDBLookupComboBox>(QStringLiteral("TDBLookupComboBox"));
        Add<TDBRadioGroup>(QStringLiteral("TDBRadioGroup"));
        Add<TButtonGroup>(QStringLiteral("TButtonGroup"));
        Add<TOstraDevMonthCalendar>(QStringLiteral("TOstraDevMonthCalendar"));
        Add<TOstraDevMonthCalendarCollection>(QStringLiteral("TOstraDevMonthCalendarCollection"));
        Add<TOstraDevDBMonthCalendar>(QStringLiteral("TOstraDevDBMonthCalendar"));
        Add<TOstraDevGridCollection>(QStringLiteral("TOstraDevGridCollection"));
        Add<TOstraDevScheduler>(QStringLiteral("TOstraDevScheduler"));
    }

    void Set(const QString& name, TControlFactory factory)
    {
        // Replaces an existing entry whole: registering "tdbedit" after "TDBEdit" hits the same
        // key "TDBEDIT", so both the factory and the listed spelling change.
        m_entries.insert(name.toUpper(), Entry{name, std::move(factory)});
    }
    void Remove(const QString& name) { m_entries.remove(name.toUpper()); }
    // The result points into the map, so use it before the next Set or Remove.
    const Entry* Find(const QString& name) const
    {
        const auto it = m_entries.constFind(name.toUpper());
        return it == m_entries.constEnd() ? nullptr : &it.value();
    }
    QStringList Names() const
    {
        QStringList names;
        // QMap iterates in key order, so the names come out sorted by their upper-case form, not
        // in order of registration.
        for (const Entry& e : m_entries)
            names << e.name;
        return names;
    }

private:
    template <class T> void Add(const QString& name)
    {
        Set(name, [](QWidget* parent) -> QWidget* { return new T(parent); });
    }

    QMap<QString, Entry> m_entries;
};

Registry& Instance()
{
    // Constructed on the first call, so the built-ins are already present when a caller's own
    // registration arrives and can override them.
    static Registry registry;
    return registry;
}

} // namespace

void RegisterClass(const QString& className, TControlFactory factory)
{
    // An empty factory is ignored and leaves any earlier entry in place; CreateByClassName relies
    // on this when it calls the stored factory unchecked.
    if (factory)
        Instance().Set(className, std::move(factory));
}

void UnRegisterClass(const QString& className)
{
    // An unknown name is a no-op. A removed built-in stays gone until registered again, since the
    // constructor runs once.
    Instance().Remove(className);
}

bool IsClassRegistered(const QString& className)
{
    return Instance().Find(className) != nullptr;
}

QStringList RegisteredClasses()
{
    return Instance().Names();
}

QWidget* CreateByClassName(const QString& className, QWidget* parent)
{
    const Entry* e = Instance().Find(className);
    return e ? e->factory(parent) : nullptr;
}
