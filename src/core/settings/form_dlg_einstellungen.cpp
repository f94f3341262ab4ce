/*
 * Builds the settings dialog in code and joins three settings frames under one load, one save and
 * one way of closing. The constructor lays out pages, tab set and buttons, places the frames,
 * connects the signals and finally lets each frame load its values. Closing and applying both go
 * through SaveEinstellungen, while cancelling skips it and ends with mrAbort. A tab's position is
 * used directly as the page's position, so both lists must keep the same order.
 */
#include "core/settings/form_dlg_einstellungen.h"

#include "components/classregistry.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/settings/frame_einstellungen_allgemein.h"
#include "core/settings/frame_einstellungen_cardreader.h"
#include "core/settings/frame_einstellungen_checkin.h"
#include "platform/application.h"
#include "platform/controlbase.h"
#include "platform/screenfit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Fills a page with one new frame and returns it under its concrete type. The page must not have a
// layout yet, because Qt refuses a second one. The page becomes the frame's parent and deletes it.
template <class Frame> Frame* placeFrame(TOstraDevPCPanel* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new Frame(page);
    layout->addWidget(frame);
    return frame;
}

} // namespace

TFORM_DLG_Einstellungen::TFORM_DLG_Einstellungen(QWidget* parent) : QDialog(parent)
{
    SetFixedBorder(this);
    setObjectName(QStringLiteral("FORM_DLG_Einstellungen"));
    setWindowTitle(QStringLiteral("Quorvel [ Einstellungen ]"));
    auto* root = new QVBoxLayout(this);

    OstraDevPanelControl_Einstellungen = new TOstraDevPanelControl(this);
    OstraDevPanelControl_Einstellungen->setObjectName(QStringLiteral("OstraDevPanelControl_Einstellungen"));
    // The tab set below switches the pages.
    OstraDevPanelControl_Einstellungen->HeaderOptions()->SetVisible(false);
    OstraDevPanelControl_Einstellungen->FooterOptions()->SetVisible(false);
    // Each entry pairs the address of a page member with its caption, so the loop can fill the
    // member. "Kartenleser" becomes the second panel, index 1, with the object name
    // PCPanel_Kartenleser.
    const std::pair<TOstraDevPCPanel**, const char*> pages[] = {{&PCPanel_Allgemeines, "Allgemeines"},
                                                                {&PCPanel_Kartenleser, "Kartenleser"},
                                                                {&PCPanel_Checkin, "Checkin"},
                                                                {&PCPanel_Tagesliste, "Tagesliste"}};
    for (const auto& [page, caption] : pages) {
        *page = OstraDevPanelControl_Einstellungen->NewPanel();
        (*page)->SetCaption(QString::fromUtf8(caption));
        (*page)->setObjectName(QStringLiteral("PCPanel_") + QString::fromUtf8(caption));
    }
    LoadChildren(OstraDevPanelControl_Einstellungen);
    OstraDevPanelControl_Einstellungen->SetActiveIndex(0);
    root->addWidget(OstraDevPanelControl_Einstellungen, 1);

    TabSet_Einstellungen = new QTabBar(this);
    TabSet_Einstellungen->setObjectName(QStringLiteral("TabSet_Einstellungen"));
    TabSet_Einstellungen->setShape(QTabBar::RoundedSouth);
    TabSet_Einstellungen->setExpanding(false);
    // Only the position links a tab to its page, not the text: tab 2 "CheckIn" shows the page
    // captioned "Checkin". A new tab has to go in at its page's index.
    for (const char* tab : {"Allgemeines", "Kartenleser", "CheckIn"})
        TabSet_Einstellungen->addTab(QString::fromUtf8(tab));
    TabSet_Einstellungen->setCurrentIndex(0);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(TabSet_Einstellungen);
    bottom->addStretch(1);
    const auto button = [this, bottom](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        bottom->addWidget(b);
        return b;
    };
    BitBtn_Schliessen = button(QStringLiteral("Schließen"), "BitBtn_Schliessen");
    BitBtn_Uebernehmen = button(QStringLiteral("Übernehmen"), "BitBtn_Uebernehmen");
    BitBtn_Abbrechen = button(QStringLiteral("Abbrechen"), "BitBtn_Abbrechen");
    BitBtn_Schliessen->setDefault(true);
    // Push buttons in a dialog are auto-default and take over Enter once they have the focus.
    // Switching this off here keeps Enter on the closing button, which saves.
    BitBtn_Uebernehmen->setAutoDefault(false);
    BitBtn_Abbrechen->setAutoDefault(false);
    root->addLayout(bottom);

    Frame_Allgemein = placeFrame<TFrame_Einstellungen_Allgemein>(PCPanel_Allgemeines);
    Frame_Cardreader = placeFrame<TFrame_Einstellungen_Cardreader>(PCPanel_Kartenleser);
    Frame_CheckIn = placeFrame<TFrame_Einstellungen_CheckIn>(PCPanel_Checkin);
    // Without a logged-in user the check-in page is read-only too, the same as for a user who is
    // no administrator.
    const TOstraBenutzerClass* user = LoggedInUser();
    Frame_CheckIn->SetReadOnly(!(user && user->b_istAdmin));

    // The page area is as large as the largest page needs.
    QSize pageSize;
    // expandedTo takes the larger width and the larger height separately: hints of 400x300 and
    // 350x380 give 400x380, and with the margin below a minimum of 404x384. The frames must
    // already exist here, and the dialog's own size hint is taken only afterwards so that it
    // includes this minimum.
    for (QWidget* frame : std::initializer_list<QWidget*>{Frame_Allgemein, Frame_Cardreader, Frame_CheckIn})
        pageSize = pageSize.expandedTo(frame->sizeHint());
    OstraDevPanelControl_Einstellungen->setMinimumSize(pageSize + QSize(4, 4));
    resize(sizeHint().expandedTo(QSize(575, 411)));

    connect(TabSet_Einstellungen, &QTabBar::currentChanged, this,
            [this](int index) { TabSet_EinstellungenChange(index); });
    connect(BitBtn_Schliessen, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { BitBtn_SchliessenClick(); }); });
    connect(BitBtn_Uebernehmen, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { BitBtn_UebernehmenClick(); }); });
    connect(BitBtn_Abbrechen, &QPushButton::clicked, this, [this] { BitBtn_AbbrechenClick(); });

    // Loading comes last because the frames' controls and properties must exist. The results are
    // not checked, so a failed load does not keep the dialog from opening.
    Frame_Allgemein->Load_Einstellungen();
    Frame_Cardreader->Load_Einstellungen();
    Frame_CheckIn->Load_Einstellungen();
}

TFORM_DLG_Einstellungen::~TFORM_DLG_Einstellungen() = default;

TModalResult TFORM_DLG_Einstellungen::ShowModal()
{
    return exec();
}

bool TFORM_DLG_Einstellungen::SaveEinstellungen()
{
    return Frame_Allgemein->Save_Einstellungen() && Frame_Cardreader->Save_Einstellungen() &&
           Frame_CheckIn->Save_Einstellungen();
}

void TFORM_DLG_Einstellungen::BitBtn_SchliessenClick()
{
    // If a frame fails to save, the dialog stays open with the entries intact. Frames saved before
    // the failing one are not rolled back.
    if (SaveEinstellungen())
        done(mrOk);
}

void TFORM_DLG_Einstellungen::BitBtn_UebernehmenClick()
{
    SaveEinstellungen();
}

void TFORM_DLG_Einstellungen::BitBtn_AbbrechenClick()
{
    done(mrAbort);
}

void TFORM_DLG_Einstellungen::reject()
{
    // QDialog also calls reject when the window is closed by its title bar, so that way ends with
    // mrAbort as well and saves nothing.
    done(mrAbort);
}

void TFORM_DLG_Einstellungen::TabSet_EinstellungenChange(int NewTab)
{
    OstraDevPanelControl_Einstellungen->SetActiveIndex(NewTab);
}

TModalResult ShowFormSettings(QWidget* Parent)
{
    // The dialog lives on the stack and is destroyed with its frames on return, so callers get
    // only the result and must not keep pointers to its controls.
    TFORM_DLG_Einstellungen dialog(Parent);
    return dialog.ShowModal();
}

void RegisterSettingsModule()
{
    RegisterClass<TFORM_DLG_Einstellungen>(QStringLiteral("TFORM_DLG_Einstellungen"));
}
