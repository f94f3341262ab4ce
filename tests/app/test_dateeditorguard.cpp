// The guard every screen walk runs: each widget through which a date or time would be typed past
// the program's entry rule is named, however it was made; the program's own fields are not.
#include "components/ostradevdatetimeedit.h"
#include "components/ostradevdbctrls.h"
#include "dateeditorguard.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/dbedit.h"
#include "screenwalk.h"
#include "support/printers.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Editors a text scan of the sources does not see as made.
using PlainEditor = QDateTimeEdit;
template <typename Editor> Editor* makeEditor(QWidget* parent)
{
    return new Editor(parent);
}

template <typename W> W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A screen of two pages, "Erste" and "Zweite", the second one to plant editors on.
struct TwoPageScreen
{
    TwoPageScreen()
    {
        auto* tabs = new QTabWidget(&screen);
        (new QVBoxLayout(&screen))->addWidget(tabs);
        tabs->addTab(new QWidget, QStringLiteral("Erste"));
        tabs->addTab(second, QStringLiteral("Zweite"));
    }
    QWidget screen;
    QWidget* second = new QWidget;
};

// The messages of the failures a walk over the screen's pages reports; OnPage runs at each page.
QStringList WalkFailures(QWidget& screen, const std::function<void(const QString&)>& OnPage)
{
    ::testing::TestPartResultArray failures;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        QSet<QWidget*> turning;
        ForEveryPage(&screen, &screen, QStringLiteral("Maske"), OnPage, turning);
    }
    QStringList messages;
    for (int i = 0; i < failures.size(); ++i)
        messages << QString::fromUtf8(failures.GetTestPartResult(i).message());
    return messages;
}

} // namespace

TEST(DateEditorGuard, NamesEveryWidgetThatTakesADatePastTheRule)
{
    TMemTable table;
    table.FieldDefs().Add(QStringLiteral("Datum"), ftDate);
    table.FieldDefs().Add(QStringLiteral("Zeit"), ftTime);
    table.FieldDefs().Add(QStringLiteral("Moment"), ftDateTime);
    table.FieldDefs().Add(QStringLiteral("Name"), ftString, 20);
    table.CreateDataSet();
    table.AppendRecord({QDate(2024, 3, 5), QTime(8, 40), QDateTime(QDate(2024, 3, 5), QTime(8, 40)),
                        QStringLiteral("Erika")});
    TDataSource source;
    source.SetDataSet(&table);
    const auto bound = [&](auto* control, const char* field) {
        control->SetDataSource(&source);
        control->SetDataField(QString::fromLatin1(field));
        return control;
    };

    QWidget screen;
    screen.setObjectName(QStringLiteral("Maske"));
    auto* layout = new QVBoxLayout(&screen);
    // Past the rule.
    layout->addWidget(named(new ::QDateEdit(&screen), "Bare"));
    layout->addWidget(named(new PlainEditor(&screen), "Alias"));
    layout->addWidget(named(makeEditor<QTimeEdit>(&screen), "Factory"));
    layout->addWidget(named(bound(new TDBEdit(&screen), "Datum"), "Text_Datum"));
    layout->addWidget(named(bound(new TDBEdit(&screen), "Zeit"), "Text_Zeit"));
    layout->addWidget(named(bound(new TDBMemo(&screen), "Moment"), "Memo_Moment"));
    layout->addWidget(named(new QCalendarWidget(&screen), "Kalender"));
    auto* popup = named(new TOstraDevDateTimeEdit(&screen), "Feld_Popup");
    popup->setCalendarPopup(true);
    popup->calendarWidget()->setDateEditEnabled(true);
    layout->addWidget(popup);
    // By the rule.
    layout->addWidget(named(bound(new TDBEdit(&screen), "Name"), "Text_Name"));
    layout->addWidget(named(new TOstraDevDateTimeEdit(&screen), "Feld"));
    layout->addWidget(named(bound(new TOstraDevDbDateTimePicker(&screen), "Datum"), "Picker"));
    auto* quiet = named(new QCalendarWidget(&screen), "Kalender_ohne_Eingabe");
    quiet->setDateEditEnabled(false);
    layout->addWidget(quiet);
    auto* quietPopup = named(new TOstraDevDateTimeEdit(&screen), "Feld_Popup_ohne_Eingabe");
    quietPopup->setCalendarPopup(true);
    layout->addWidget(quietPopup);
    screen.show();

    QStringList found = DateEditorsPastTheRule(&screen, QStringLiteral("Maske"));
    found.sort();
    EXPECT_EQ(
        found,
        (QStringList{
            QStringLiteral("Maske: Alias (QDateTimeEdit) ist ein Datumsfeld der Plattform, nicht das "
                           "Datumsfeld des Programms"),
            QStringLiteral("Maske: Bare (QDateEdit) ist ein Datumsfeld der Plattform, nicht das "
                           "Datumsfeld des Programms"),
            QStringLiteral("Maske: Factory (QTimeEdit) ist ein Datumsfeld der Plattform, nicht das "
                           "Datumsfeld des Programms"),
            QStringLiteral("Maske: Feld_Popup (TOstraDevDateTimeEdit) hat einen Kalender, der getippte "
                           "Daten annimmt"),
            QStringLiteral("Maske: Kalender (QCalendarWidget) nimmt getippte Daten an"),
            QStringLiteral("Maske: Memo_Moment (TDBMemo) ist ein Textfeld am Datums- oder Zeitfeld "
                           "„Moment“"),
            QStringLiteral("Maske: Text_Datum (TDBEdit) ist ein Textfeld am Datums- oder Zeitfeld „Datum“"),
            QStringLiteral("Maske: Text_Zeit (TDBEdit) ist ein Textfeld am Datums- oder Zeitfeld „Zeit“"),
        }));
}

// The walks run the guard: a bare editor planted on a page of a screen fails the walk that turns to
// it, naming the page.
TEST(DateEditorGuard, AWalkFailsOnABareEditorPlantedOnAPage)
{
    TwoPageScreen s;
    s.screen.show();
    const auto walk = [&] { return WalkFailures(s.screen, [](const QString&) {}); };
    EXPECT_EQ(walk(), QStringList());
    named(new QDateEdit(s.second), "Gepflanzt");
    const QStringList failures = walk();
    ASSERT_GE(failures.size(), 1);
    EXPECT_FALSE(failures.filter(QStringLiteral("Gepflanzt (QDateEdit) ist ein Datumsfeld der Plattform")).isEmpty())
        << failures.join(QLatin1Char('\n')).toStdString();
}

// An editor made on an action while a walk runs is seen as it is shown, also when it is gone before
// the walk looks at the screen again: here a window that a button of a page opens and the walk
// closes, as it closes a dialog.
TEST(DateEditorGuard, AWalkFailsOnABareEditorMadeOnAnAction)
{
    TwoPageScreen s;
    auto* insert = new QPushButton(QStringLiteral("Einfügen"), s.second);
    (new QVBoxLayout(s.second))->addWidget(insert);
    const auto bare = [](QWidget* parent) { return named(new QDateEdit(parent), "AufAktion"); };
    const auto ours = [](QWidget* parent) { return named(new TOstraDevDateTimeEdit(parent), "AufAktion"); };
    std::function<QWidget*(QWidget*)> make;
    QObject::connect(insert, &QPushButton::clicked, [&] {
        auto window = std::make_unique<QWidget>();
        (new QVBoxLayout(window.get()))->addWidget(make(window.get()));
        window->show();
        QCoreApplication::processEvents();
    });
    s.screen.show();
    const auto walk = [&] {
        return WalkFailures(s.screen, [&](const QString& page) {
            if (page.endsWith(QLatin1String("Zweite")))
                insert->click();
        });
    };
    make = ours;
    EXPECT_EQ(walk(), QStringList());
    make = bare;
    const QStringList failures = walk();
    ASSERT_GE(failures.size(), 1);
    EXPECT_TRUE(
        failures.filter(QStringLiteral("AufAktion (QDateEdit) ist ein Datumsfeld der Plattform")).size() == 1)
        << failures.join(QLatin1Char('\n')).toStdString();
}
