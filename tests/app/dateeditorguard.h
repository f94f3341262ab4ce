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

inline QString DateGuardName(const QWidget* w)
{
    const QString name = w->objectName().isEmpty() ? QStringLiteral("(ohne Namen)") : w->objectName();
    return QStringLiteral("%1 (%2)").arg(name, QString::fromLatin1(w->metaObject()->className()));
}

// The widget's own faults: a platform date editor, a data-aware text control on a date or time
// field, a calendar that takes typed dates (a field's calendar popup, made here where it was not
// yet, is named by its field).
inline QStringList DateEditorPastTheRule(QWidget* w)
{
    QStringList found;
    const auto report = [&](const QWidget* named, const QString& why) {
        found << QStringLiteral("%1 %2").arg(DateGuardName(named), why);
    };
    const auto typesDates = [](const QCalendarWidget* c) { return c && c->isDateEditEnabled(); };
    if (auto* edit = qobject_cast<QDateTimeEdit*>(w)) {
        if (!qobject_cast<TOstraDevDateTimeEdit*>(edit))
            report(w, QStringLiteral("ist ein Datumsfeld der Plattform, nicht das Datumsfeld des Programms"));
        // The platform's calendar popup is made when first opened: made here, it is looked at.
        if (typesDates(edit->calendarPopup() ? edit->calendarWidget() : nullptr))
            report(w, QStringLiteral("hat einen Kalender, der getippte Daten annimmt"));
    }
    if (auto* picker = qobject_cast<TOstraDevDbDateTimePicker*>(w); picker && typesDates(picker->Calendar()))
        report(w, QStringLiteral("hat einen Kalender, der getippte Daten annimmt"));
    if (auto* c = qobject_cast<QCalendarWidget*>(w); typesDates(c)) {
        // A field's popup is named by its field.
        bool popup = false;
        for (QWidget* p = c->parentWidget(); p && !popup; p = p->parentWidget())
            if (auto* edit = qobject_cast<QDateTimeEdit*>(p))
                popup = edit->calendarPopup() && edit->calendarWidget() == c;
        if (!popup)
            report(w, QStringLiteral("nimmt getippte Daten an"));
    }
    const TField* field = nullptr;
    if (auto* edit = qobject_cast<TDBEdit*>(w))
        field = edit->Field();
    else if (auto* memo = qobject_cast<TDBMemo*>(w))
        field = memo->Field();
    else if (auto* combo = qobject_cast<TDBComboBox*>(w); combo && combo->isEditable())
        field = combo->Field();
    if (field && (field->DataType() == ftDate || field->DataType() == ftTime || field->DataType() == ftDateTime))
        report(w, QStringLiteral("ist ein Textfeld am Datums- oder Zeitfeld „%1“").arg(field->FieldName()));
    return found;
}

// One line for each such widget below top (top included), naming the screen (where) and the widget.
inline QStringList DateEditorsPastTheRule(QWidget* top, const QString& where)
{
    QList<QPointer<QWidget>> widgets{top};
    for (QWidget* w : top->findChildren<QWidget*>())
        widgets << w;
    QStringList found;
    for (const QPointer<QWidget>& p : widgets)
        if (QWidget* w = p.data())
            for (const QString& fault : DateEditorPastTheRule(w))
                found << QStringLiteral("%1: %2").arg(where, fault);
    found.removeDuplicates();
    return found;
}
