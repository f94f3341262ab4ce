#pragma once

// Printing from the main window as the user does: "Drucken" on the active frame, the report dialog's
// rows and "Vorschau", and the texts the prepared pages show.

#include "core/mainwindow/form_hf.h"
#include "core/reports/form_print_reports_dlg.h"
#include "platform/report/report.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

// What the report dialog showed: the rows it lists, the chosen one, the note of the first and
// whether preview and print were ready.
struct TReportDialogSeen
{
    bool Opened = false;
    QStringList Rows;
    QString Chosen;
    QString FirstRowNote;
    bool Ready = false;
};

// "Drucken" of the main window on the active frame; in the report dialog "Vorschau" when it is
// ready, else "Abbrechen".
inline TReportDialogSeen PrintActiveFrame(TFORM_HF& window)
{
    TReportDialogSeen seen;
    // Looks for the dialog only while "Drucken" runs, so that a screen which opens none is seen.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&seen, &poll] {
        auto* dlg = qobject_cast<TForm_Print_Reports_Dlg*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        poll.stop();
        seen.Opened = true;
        for (int i = 0; i < dlg->ListView_Reports->topLevelItemCount(); ++i)
            seen.Rows << dlg->ListView_Reports->topLevelItem(i)->text(0);
        if (QTreeWidgetItem* current = dlg->ListView_Reports->currentItem())
            seen.Chosen = current->text(0);
        seen.FirstRowNote = dlg->ListView_Reports->topLevelItem(0)->text(1);
        seen.Ready = dlg->BitBtn_Preview->isEnabled() && dlg->BitBtn_Print->isEnabled();
        QTest::mouseClick(seen.Ready ? dlg->BitBtn_Preview : dlg->BitBtn_Abort, Qt::LeftButton);
    });
    poll.start();
    window.WindowAction(QStringLiteral("Action_Print_Preview"))->trigger();
    return seen;
}

// The texts the pages show for one object of the template, page by page.
inline QStringList printed(const TPreparedReport& pages, const QString& object)
{
    QStringList out;
    for (const TPreparedPage& page : pages.Pages)
        for (const TPageItem& item : page.Items)
            if (item.Name == object)
                out << item.Text;
    return out;
}
