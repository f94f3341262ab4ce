#pragma once

#include "billing/billingmodules.h"
#include "billingfixture.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/dm.h"
#include "core/data/globaldbvalues.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "mainwindowfixture.h"
#include "support/testworkstation.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTreeWidget>

#include <memory>

// The billing screens as a user reaches them: the main window of location 1 on the seed with the
// administrator logged in, shown, its nodes opened by double clicks. With m_fixtureData the
// billing fixture's IK, catalogue, insurer, doctor and card are there too; without, the seed only.
class BillingScreensTest : public BillingRunFixture
{
protected:
    void SetUp() override
    {
        if (m_fixtureData)
            BillingRunFixture::SetUp();
        else
            DbTest::SetUp();
        RegisterBillingModules();
        dm.ADOConnection.Open(Params());
        GlobalDbValues().SetConnection(&dm.ADOConnection);
        GlobalDbValues().Reset();
        LoadSeed();
        window = OpenMainWindowAsAdministrator(QStringLiteral("Standort 1"));
        ASSERT_NE(window, nullptr);
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        window.reset();
        GlobalDbValues().Reset();
        GlobalDbValues().SetConnection(nullptr);
    }

    // The node double-clicked in the navigation tree; the frame it shows, null without the node.
    QWidget* openNode(const QString& Caption, const QString& Component)
    {
        QTreeWidget* tree = window->TreeView_Navigation;
        const QList<QTreeWidgetItem*> items = tree->findItems(Caption, Qt::MatchExactly | Qt::MatchRecursive);
        if (items.isEmpty())
            return nullptr;
        window->OstraDevPanelControl_TreeViews->SetActiveIndex(0);
        QApplication::processEvents();
        QTreeWidgetItem* item = items.first();
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
            p->setExpanded(true);
        tree->scrollToItem(item);
        const QRect rect = tree->visualItemRect(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
        QApplication::processEvents();
        return window->ActiveFrameManager()->FindComponent(Component);
    }

    // The item of a closed choice picked with the arrow keys, as a user does.
    static void pick(QComboBox* Box, int Index)
    {
        Box->setFocus();
        while (Box->currentIndex() < Index)
            QTest::keyClick(Box, Qt::Key_Down);
        while (Box->currentIndex() > Index)
            QTest::keyClick(Box, Qt::Key_Up);
    }

    bool m_fixtureData = true;
    TTestWorkstation workstation;
    TDM dm;
    std::unique_ptr<TFORM_HF> window;
};
