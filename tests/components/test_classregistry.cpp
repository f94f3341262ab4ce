/*
 * Creates widgets from class names given as text and checks how the table of names behaves. The
 * first test registers nothing itself and relies on the library's names being there already; the
 * second takes a name of its own through registering, replacing and removing. Names match whatever
 * their case, and an unknown one gives a null pointer. The registry is reached through free
 * functions, so the second test removes its name again at the end.
 */
#include "components/calendar/ostradevdbmonthcalendar.h"
#include "components/calendar/ostradevmonthcalendarcollection.h"
#include "components/classregistry.h"
#include "components/panels/ostradevchevronpanel.h"
#include "components/panels/ostradevdropdownpanel.h"
#include "components/panels/ostradevolbcontrol.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "components/scheduler/ostradevscheduler.h"
#include "components/tilegrid/ostradevgridcollection.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <memory>

TEST(ClassRegistry, CreatesTheLibraryControlsByName)
{
    QWidget parent;
    const struct
    {
        const char* name;
        // Tests by dynamic_cast, so a class derived from the expected one passes as well.
        std::function<bool(QWidget*)> isRightClass;
    } cases[] = {
        {"TOstraDevDropDownPanel",
         [](QWidget* w) { return dynamic_cast<TOstraDevDropDownPanel*>(w) != nullptr; }},
        {"TOstraDevOlbPanel", [](QWidget* w) { return dynamic_cast<TOstraDevOlbPanel*>(w) != nullptr; }},
        {"TOstraDevOLBControl", [](QWidget* w) { return dynamic_cast<TOstraDevOLBControl*>(w) != nullptr; }},
        {"TOstraDevPCPanel", [](QWidget* w) { return dynamic_cast<TOstraDevPCPanel*>(w) != nullptr; }},
        {"TOstraDevPanelControl",
         [](QWidget* w) { return dynamic_cast<TOstraDevPanelControl*>(w) != nullptr; }},
        {"tostradevchevronpanel",
         [](QWidget* w) { return dynamic_cast<TOstraDevChevronPanel*>(w) != nullptr; }},
        {"TOstraDevMonthCalendar",
         [](QWidget* w) { return dynamic_cast<TOstraDevMonthCalendar*>(w) != nullptr; }},
        {"TOstraDevMonthCalendarCollection",
         [](QWidget* w) { return dynamic_cast<TOstraDevMonthCalendarCollection*>(w) != nullptr; }},
        {"TOstraDevDBMonthCalendar",
         [](QWidget* w) { return dynamic_cast<TOstraDevDBMonthCalendar*>(w) != nullptr; }},
        {"TOstraDevGridCollection",
         [](QWidget* w) { return dynamic_cast<TOstraDevGridCollection*>(w) != nullptr; }},
        {"TOstraDevScheduler", [](QWidget* w) { return dynamic_cast<TOstraDevScheduler*>(w) != nullptr; }},
    };
    for (const auto& c : cases) {
        QWidget* w = CreateByClassName(QString::fromLatin1(c.name), &parent);
        // Stops the test here on null, since the parent check below dereferences w. The widgets
        // belong to parent and go with it.
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_TRUE(c.isRightClass(w)) << c.name;
        EXPECT_EQ(w->parentWidget(), &parent);
    }
    EXPECT_EQ(CreateByClassName(QStringLiteral("TOstraDevTabsControl")), nullptr);
}

TEST(ClassRegistry, RegisterReplaceAndUnregister)
{
    const QString name = QStringLiteral("TFRAME_Probe");
    EXPECT_FALSE(IsClassRegistered(name));
    RegisterClass<QWidget>(name);
    EXPECT_TRUE(IsClassRegistered(QStringLiteral("tframe_probe")));
    EXPECT_TRUE(RegisteredClasses().contains(name));
    // Another spelling of the same name must hit the same entry; otherwise the lookup below would
    // still make a plain QWidget and the cast would give null.
    RegisterClass<QLabel>(QStringLiteral("TFRAME_PROBE"));
    // Created without a parent, so the test has to delete the widget itself.
    std::unique_ptr<QWidget> w(CreateByClassName(name));
    EXPECT_NE(dynamic_cast<QLabel*>(w.get()), nullptr) << "a later registration replaces the earlier";
    // One call is enough after two registrations: the replaced class does not come back.
    UnRegisterClass(name);
    EXPECT_FALSE(IsClassRegistered(name));
    EXPECT_EQ(CreateByClassName(name), nullptr);
}
