/*
 * Builds a real main window over the seeded database while simple test frames stand in for the
 * modules that the navigation opens. SetUp registers the frame classes before the window loads its
 * location and then makes an administrator the current user. Tests switch users with setUser(),
 * open a frame with secured controls, and compare trees and stored rights as plain lists of text.
 * The class registry and the settings file name are process-wide, so TearDown restores both.
 */
#pragma once

// A main window at location 1 over the seeded database, with module frames registered under
// the class names the navigation opens, and a second user group.

#include "core/data/dm.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/mainwindow/ostradevstandorte.h"
#include "core/mainwindow/workplaceservices.h"
#include "core/rights/secureobjects.h"
#include "core/startup/startup.h"
#include "platform/adoquery.h"
#include "platform/registry.h"
#include "support/dbfixture.h"
#include "testframes.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

// A module frame with two secured controls.
class TRightsFrame : public TTestFrame
{
public:
    explicit TRightsFrame(QWidget* parent = nullptr) : TTestFrame(parent)
    {
        Button_Loeschen = new QPushButton(QStringLiteral("Löschen"), this);
        Button_Loeschen->setObjectName(QStringLiteral("Button_Loeschen"));
        Edit_Name = new QLineEdit(this);
        Edit_Name->setObjectName(QStringLiteral("Edit_Name"));
        FrameLayout()->addWidget(Button_Loeschen);
        FrameLayout()->addWidget(Edit_Name);
    }
    // ApplyRights() comes last because it can only act on controls that have already been added to
    // SecObjects.
    void AfterConstruction() override
    {
        TTestFrame::AfterConstruction();
        SecObjects->AddControl(Button_Loeschen);
        SecObjects->AddControl(Edit_Name);
        ApplyRights();
    }
    QPushButton* Button_Loeschen = nullptr;
    QLineEdit* Edit_Name = nullptr;
};

class NavTest : public DbTest
{
protected:
    // Frame classes of the navigation that the tests provide.
    static QStringList ModuleClasses()
    {
        // SetUp and TearDown both walk this list, so a class added here is also unregistered
        // again.
        return {QStringLiteral("TFRAME_Kundenuebersicht"),
                QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"),
                QStringLiteral("TFRAME_Verordnungen"),
                QStringLiteral("TFRAME_Standorteliste"),
                QStringLiteral("TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl_Users"),
                QStringLiteral("TFRAME_Etiketten"),
                QStringLiteral("TFRAME_CONTROLLING"),
                QStringLiteral("TFRAME_HMK_REHA_FKT_UDF")};
    }

    void SetUp() override
    {
        DbTest::SetUp();
        RegisterTestFrames();
        RegisterClass<TRightsFrame>(QStringLiteral("TRightsFrame"));
        for (const QString& cls : ModuleClasses())
            RegisterClass<TTestFrame>(cls);
        previousRegistry = SetRegistryFileName(dir.filePath(QStringLiteral("Quorvel.ini")));
        dm.ADOConnection.Open(Params());
        LoadSeed();
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO systab_benutzergruppen VALUES (2, 1, 'Theke'), (3, 1, 'Therapie'), "
                           "(4, 255, 'Global')"));
        window = std::make_unique<TFORM_HF>();
        // The window's links to the program around it are replaced before LoadStandort(): ending
        // does nothing, and no login dialog is reported.
        window->OnTerminate = [] {};
        window->LoginDialogExists = [] { return false; };
        SetShowMainForm(false);
        // Must succeed before setUser(), as the tests expect a window that already stands at
        // location 1.
        ASSERT_TRUE(window->LoadStandort(1, QStringLiteral("Zentrale")));
        setUser(1, QStringLiteral("admin"), 1, true);
    }
    void TearDown() override
    {
        // The window goes first, and its frames with it, before their classes leave the registry.
        window.reset();
        for (const QString& cls : ModuleClasses())
            UnRegisterClass(cls);
        UnRegisterClass(QStringLiteral("TRightsFrame"));
        SetRegistryFileName(previousRegistry);
    }

    // Only changes the fields of the window's user object; it neither refills the trees nor
    // applies rights to open frames. The change rights are emptied so that nothing of the previous
    // user remains.
    void setUser(int id, const QString& name, int group, bool admin)
    {
        TOstraBenutzerClass& user = *window->OstraBenutzerClass;
        user.i_BenutzerID = id;
        user.str_Benutzername = name;
        user.i_BenutzergruppenID = group;
        user.b_istAdmin = admin;
        user.Aenderrrechte = {};
    }

    // "Folder/Entry" for every node of a tree, depth first.
    static QStringList treeTexts(QTreeWidget* tree)
    {
        QStringList texts;
        // A std::function, because the lambda has to call itself by name. A parent is added before
        // its children: a folder "A" with an entry "B" gives "A" and then "A/B".
        std::function<void(QTreeWidgetItem*, const QString&)> walk = [&](QTreeWidgetItem* item,
                                                                         const QString& prefix) {
            const QString path = prefix.isEmpty() ? item->text(0) : prefix + QLatin1Char('/') + item->text(0);
            texts << path;
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), path);
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(tree->topLevelItem(i), QString());
        return texts;
    }

    // Searches all levels and returns the first exact match, or null if there is none.
    QTreeWidgetItem* findNode(QTreeWidget* tree, const QString& text)
    {
        const QList<QTreeWidgetItem*> items = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return items.isEmpty() ? nullptr : items.first();
    }

    TRightsFrame* openRightsFrame(const QString& name = QStringLiteral("FRAME_Rechte"))
    {
        TRightsFrame* frame = nullptr;
        // ShowFrame() takes the pointer variable and fills it with the frame it creates. The frame
        // is also listed in the tree of active tasks, under Node_ActiveFrames.
        window->ActiveFrameManager()->ShowFrame(
            frame, name, QStringLiteral("TRightsFrame"), QStringLiteral("Rechte"), {3, 2},
            window->TreeView_AktiveVorgaenge, window->Node_ActiveFrames, -1, nullptr, true);
        return frame;
    }

    static void storeRights(int group, const QString& root, const QString& definition)
    {
        // The two texts are filled in by a single arg() call, so a percent sign with a digit
        // inside root is not taken for a placeholder.
        Conn().ExecSQL(QStringLiteral("INSERT INTO systab_benutzergruppe_rechte VALUES (%1, '%2', '%3')")
                           .arg(group)
                           .arg(root, definition));
    }

    // Returns each row as "group root definition". The sorting is by that whole text, so group 10
    // comes before group 2.
    static QStringList storedRights()
    {
        TADOQuery q(&Conn());
        q.SQL.Add(QStringLiteral("SELECT CONCAT(Benutzergruppe_ID, ' ', Rootobject, ' ', Definition) FROM "
                                 "systab_benutzergruppe_rechte ORDER BY 1"));
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next())
            rows << q.Fields(0).AsString().replace(QLatin1Char('\n'), QString()).simplified();
        return rows;
    }

    // Declared in this order so that dm outlives the window and the folder outlives both, as
    // members are destroyed from last to first.
    QTemporaryDir dir;
    QString previousRegistry;
    TDM dm;
    std::unique_ptr<TFORM_HF> window;
};
