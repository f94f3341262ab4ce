#pragma once

// A main window at location 1 over the seeded database with the doctors and catalogue screens
// registered as the program registers them, and helpers to drive modal dialogs.

#include "components/classregistry.h"
#include "core/data/dm.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/startup/startup.h"
#include "platform/adoquery.h"
#include "platform/registry.h"
#include "prescriptions/prescriptionmodules.h"
#include "support/dbfixture.h"
#include "support/whenmodal.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

class PrescriptionTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        RegisterPrescriptionModules();
        previousRegistry = SetRegistryFileName(dir.filePath(QStringLiteral("Quorvel.ini")));
        dm.ADOConnection.Open(Params());
        LoadSeed();
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES (1,'01067','Dresden'),"
                           "(2,'01069','Dresden-Süd'),(3,'04109','Leipzig'),(4,'01099','Dresden-Neustadt')"));
        window = std::make_unique<TFORM_HF>();
        window->OnTerminate = [] {};
        window->LoginDialogExists = [] { return false; };
        SetShowMainForm(false);
        ASSERT_TRUE(window->LoadStandort(1, QStringLiteral("Zentrale")));
        setUser(QStringLiteral("admin"));
    }
    void TearDown() override
    {
        window.reset();
        SetRegistryFileName(previousRegistry);
    }

    void setUser(const QString& name, bool abrechnung = false)
    {
        TOstraBenutzerClass& user = *window->OstraBenutzerClass;
        user.i_BenutzerID = 1;
        user.str_Benutzername = name;
        user.i_BenutzergruppenID = 1;
        user.b_istAdmin = true;
        user.Aenderrrechte = {};
        user.Aenderrrechte.Abrechnungsmanagment = abrechnung;
    }

    TOstraDevFrameManager* manager() { return window->ActiveFrameManager(); }

    template <class T> T* frame(const QString& name)
    {
        return dynamic_cast<T*>(manager()->FindComponent(name));
    }

    void runAction(const char* name)
    {
        QAction* action = window->WindowAction(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }

    // Types into an edit as the user does and leaves it with Enter (in a dialog Enter would be
    // its default button: there the next edit takes the focus).
    static void type(QWidget* edit, const QString& text, bool enter = true)
    {
        edit->setFocus();
        QTest::keyClicks(edit, text);
        if (enter)
            QTest::keyClick(edit, Qt::Key_Return);
    }

    // Runs Body on the next modal dialog of type T once it is up; Body must close it.
    template <class T> static void whenModal(std::function<void(T&)> Body) { WhenModal<T>(std::move(Body)); }

    static int count(const QString& sql) { return Conn().SelectValue(sql).toInt(); }

    // The navigation tree's node with that caption, and opening it as a click would.
    QTreeWidgetItem* node(const QString& text)
    {
        const QList<QTreeWidgetItem*> items =
            window->TreeView_Navigation->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return items.isEmpty() ? nullptr : items.first();
    }
    void open(const QString& text)
    {
        QTreeWidgetItem* item = node(text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        ASSERT_NE(NavNodeAction(item), nullptr);
        NavNodeAction(item)->trigger();
    }

    // A column as the grid shows it; the data set ends on its first row.
    static QStringList column(TDataSet& q, const char* field)
    {
        QStringList out;
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QString::fromLatin1(field)).DisplayText();
        q.First();
        return out;
    }

    QTemporaryDir dir;
    QString previousRegistry;
    TDM dm;
    std::unique_ptr<TFORM_HF> window;
};
