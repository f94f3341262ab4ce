#pragma once

#include "components/panels/ostradevpanelcontrol.h"
#include "platform/controlbase.h"

#include <QString>
#include <QTabBar>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

// A page of tabs over a panel control without header and footer, as the prescription and
// contract pages of the customer record show them: Owner gets a tab bar and, below it, one
// panel with a vertical layout for each entry of Pages, stored where the entry points.
inline void BuildTabbedPanels(QWidget* Owner, QTabBar*& TabSet, const QString& TabSetName,
                              TOstraDevPanelControl*& Panels, const QString& PanelsName,
                              std::initializer_list<std::pair<TOstraDevPCPanel**, const char*>> Pages)
{
    auto* layout = new QVBoxLayout(Owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TabSet = new QTabBar(Owner);
    TabSet->setObjectName(TabSetName);
    TabSet->setExpanding(false);
    TabSet->setAutoFillBackground(true);
    layout->addWidget(TabSet);

    Panels = new TOstraDevPanelControl(Owner);
    Panels->setObjectName(PanelsName);
    Panels->HeaderOptions()->SetVisible(false);
    Panels->FooterOptions()->SetVisible(false);
    for (const auto& [page, name] : Pages) {
        *page = Panels->NewPanel();
        (*page)->setObjectName(QString::fromLatin1(name));
        new QVBoxLayout(*page);
    }
    LoadChildren(Panels);
    layout->addWidget(Panels, 1);
}
