#pragma once

#include "components/panels/ostradevpanelcontrol.h"
#include "platform/controlbase.h"

#include <QScrollArea>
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

// Lets the content of every panel of Panels scroll up and down when the panel is lower than the
// content needs, so that a small window squeezes no control and lays none over another. What
// each panel's vertical layout holds moves, in its order and with its stretch, into a scroll
// area that fills the panel. Call it once the panels are filled.
inline void ScrollPanelContents(TOstraDevPanelControl* Panels)
{
    for (int i = 0; i < Panels->Count(); ++i) {
        TOstraDevPCPanel* panel = Panels->GetPanel(i);
        auto* old = qobject_cast<QBoxLayout*>(panel->layout());
        if (!old || panel->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly))
            continue;
        auto* area = new QScrollArea(panel);
        area->setObjectName(panel->objectName() + QStringLiteral("_Scroll"));
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        auto* content = new QWidget;
        content->setObjectName(panel->objectName() + QStringLiteral("_Inhalt"));
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(old->contentsMargins());
        layout->setSpacing(old->spacing());
        while (old->count() > 0) {
            const int stretch = old->stretch(0);
            QLayoutItem* item = old->takeAt(0);
            if (QWidget* w = item->widget()) {
                delete item;
                layout->addWidget(w, stretch);
            } else if (QLayout* inner = item->layout()) {
                inner->setParent(nullptr);
                layout->addLayout(inner, stretch);
            } else if (item->spacerItem() && stretch > 0) {
                delete item;
                layout->addStretch(stretch);
            } else {
                layout->addItem(item);
            }
        }
        area->setWidget(content);
        old->setContentsMargins(0, 0, 0, 0);
        old->addWidget(area);
    }
}
