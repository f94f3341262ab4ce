#pragma once

// The widgets of a shown screen through which a user would type a date or time past the program's
// one entry rule: a platform date editor that is not the program's field, a data-aware text
// control on a date or time field, and a calendar whose own typed date editor is on. The walks of
// screenwalk.h look at every screen, page and dialog they open.

#include "components/ostradevdatetimeedit.h"
#include "components/ostradevdbctrls.h"
#include "platform/dataset.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <utility>

// The first participation of the 2011 Rehasport form is the month and year of the printed form
// ("MM|yy" under an input mask), read by the page's own rule of that box; no day is typed.
inline bool MonthAndYearOfThePrintedForm(const QWidget* w)
{
    return w->objectName() == QLatin1String("DBEdit_Erstteilnahme");
}

inline QString DateGuardName(const QWidget* w)
{
    const QString name = w->objectName().isEmpty() ? QStringLiteral("(ohne Namen)") : w->objectName();
    return QStringLiteral("%1 (%2)").arg(name, QString::fromLatin1(w->metaObject()->className()));
}

// One line for each such widget below top (top included), naming the screen (where) and the widget.
inline QStringList DateEditorsPastTheRule(QWidget* top, const QString& where)
{
    QStringList found;
    const auto report = [&](const QWidget* w, const QString& why) {
        found << QStringLiteral("%1: %2 %3").arg(where, DateGuardName(w), why);
    };
    const auto dateOrTime = [](const TField* f) {
        return f && (f->DataType() == ftDate || f->DataType() == ftTime || f->DataType() == ftDateTime);
    };
    QList<QPointer<QWidget>> widgets{top};
    for (QWidget* w : top->findChildren<QWidget*>())
        widgets << w;
    // Each calendar with the widget it is named by: a field's popup by its field.
    QList<std::pair<QCalendarWidget*, QWidget*>> calendars;
    const auto calendar = [&](QCalendarWidget* c, QWidget* owner) {
        for (const auto& [known, by] : calendars)
            if (known == c)
                return;
        calendars.append({c, owner});
    };
    for (const QPointer<QWidget>& p : widgets) {
        QWidget* w = p.data();
        if (!w)
            continue;
        if (auto* edit = qobject_cast<QDateTimeEdit*>(w)) {
            if (!qobject_cast<TOstraDevDateTimeEdit*>(edit))
                report(w, QStringLiteral(
                              "ist ein Datumsfeld der Plattform, nicht das Datumsfeld des Programms"));
            // The platform's calendar popup is made when first opened: made here, it is looked at.
            if (QCalendarWidget* popup = edit->calendarPopup() ? edit->calendarWidget() : nullptr)
                calendar(popup, w);
        }
        if (auto* picker = qobject_cast<TOstraDevDbDateTimePicker*>(w); picker && picker->Calendar())
            calendar(picker->Calendar(), w);
        const TField* field = nullptr;
        if (auto* edit = qobject_cast<TDBEdit*>(w))
            field = edit->Field();
        else if (auto* memo = qobject_cast<TDBMemo*>(w))
            field = memo->Field();
        else if (auto* combo = qobject_cast<TDBComboBox*>(w); combo && combo->isEditable())
            field = combo->Field();
        if (dateOrTime(field) && !MonthAndYearOfThePrintedForm(w))
            report(w,
                   QStringLiteral("ist ein Textfeld am Datums- oder Zeitfeld „%1“").arg(field->FieldName()));
    }
    for (QCalendarWidget* c : top->findChildren<QCalendarWidget*>())
        calendar(c, c);
    if (auto* c = qobject_cast<QCalendarWidget*>(top))
        calendar(c, c);
    for (const auto& [c, by] : calendars)
        if (c->isDateEditEnabled())
            report(by, by == c ? QStringLiteral("nimmt getippte Daten an")
                               : QStringLiteral("hat einen Kalender, der getippte Daten annimmt"));
    return found;
}
