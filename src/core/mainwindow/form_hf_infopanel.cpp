// The main window's side of the info panel: one panel per location, and the notices it shows.
#include "components/infopanelmsg.h"
#include "components/ostradevdropinfoscontrol.h"
#include "core/data/dm.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/form_infopanel.h"
#include "core/mainwindow/kunde.h"
#include "core/mainwindow/navigation.h"
#include "core/mainwindow/ostradevstandorte.h"
#include "platform/application.h"
#include "platform/events.h"

#include <cmath>
#include <limits>

namespace {

// NaN stands for "no time given". It compares unequal to everything, itself included, so test for
// it with an isnan check and not with ==.
constexpr double NoTime = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Returns null when no location is active. Otherwise it reuses the panel that infoPanelOf reports
// and creates one only when there is none, handing it to the location as a component.
QWidget* TFORM_HF::GetInfoPanel()
{
    TOstraDevStandort* standort = OstraDevStandorte ? OstraDevStandorte->FActiveStandort() : nullptr;
    if (!standort)
        return nullptr;
    if (QWidget* panel = infoPanelOf(standort))
        return panel;
    auto* panel = new TFORM_INFOPANEL(this);
    standort->InsertComponent(panel);
    return panel;
}

void TFORM_HF::ShowInfoPanel(bool LoadListNew)
{
    // The cast turns both a missing panel and a widget of another class into null, so one check
    // covers the two cases.
    auto* panel = dynamic_cast<TFORM_INFOPANEL*>(GetInfoPanel());
    if (!panel)
        return;
    if (DM) {
        panel->SetConnection(&DM->ADOConnection);
        panel->SetGridDesigner(&DM->OstraDevDbGridDesigner_Global);
    }
    panel->FStandort_ID = ActiveStandortID();
    panel->FPANELPOSITION = poBottomRight;
    panel->FDiffDays = 1;
    // A panel already on screen is hidden and shown again by InfoPanelShow without reloading;
    // LoadListNew counts only for a panel that was not visible.
    if (panel->isVisible())
        panel->hide();
    else if (LoadListNew)
        panel->LoadGeburtstagsliste();
    panel->InfoPanelShow();
}

// Shows the panel first, so a null message still brings it up but posts nothing.
void TFORM_HF::SendToInfoPanel(std::unique_ptr<TInfoPanelMsg> AInfoMsgData)
{
    ShowInfoPanel(false);
    auto* panel = dynamic_cast<TFORM_INFOPANEL*>(GetInfoPanel());
    if (!panel || !AInfoMsgData)
        return;
    // The event is queued, so this returns before the message is handled. Qt's queue owns and
    // deletes the event, which is why it is created with new and never deleted here.
    QCoreApplication::postEvent(panel->ScrollBox_Info,
                                new TPayloadEvent<TInfoPanelMsg>(WM_INFOPANELMSG, std::move(AInfoMsgData)));
}

void TFORM_HF::ShowInfoPanelMessage_UserDefine(const QString& MsgTitle, const QString& Msg, int AMsgStatus)
{
    auto msg = std::make_unique<TInfoPanelMsg>(stStandard);
    msg->Titel = MsgTitle;
    msg->StandortID = ActiveStandortID();
    msg->TimeStamp = NoTime;
    msg->MsgList = std::make_unique<TMsgList>();
    // Plain text goes in through SetText and carries no status; any other status is attached to
    // the text as its properties object.
    if (AMsgStatus == msNone)
        msg->MsgList->SetText(Msg);
    else
        msg->MsgList->AddObject(Msg, std::make_unique<TMsgProperties>(TMsgStatus(AMsgStatus)));
    SendToInfoPanel(std::move(msg));
}

void TFORM_HF::ShowInfoPanelMessage_UserDefineMsgStatusError(const QString& MsgTitle, const QString& Msg)
{
    ShowInfoPanelMessage_UserDefine(MsgTitle, Msg, msError);
}

void TFORM_HF::ShowInfoPanelMessage_Kunde(const QString& FKunden_ID, const QString& Msg)
{
    ShowInfoPanelMessage_UserDefine(QStringLiteral("Hinweis - ") + GetKundename(FKunden_ID, 0), Msg, msNone);
}

// Takes the collected notices out of AKunde instead of copying them, so the caller's object is
// changed.
void TFORM_HF::ShowInfoPanelMessage_Kunde(TKunde& AKunde)
{
    auto msg = std::make_unique<TInfoPanelMsg>(stCustomer);
    msg->Titel = QStringLiteral("Hinweis - ") + AKunde.KundeName;
    msg->SourceID = AKunde.strKunden_ID;
    msg->StandortID = AKunde.strStandort_ID.toInt();
    // A check-in time of 0 means the customer has none, and is passed on as NoTime.
    msg->TimeStamp = AKunde.checkInZeit != 0 ? AKunde.checkInZeit : NoTime;
    msg->MsgList = std::move(AKunde.InfopanelMsgs);
    if (!msg->MsgList)
        msg->MsgList = std::make_unique<TMsgList>();
    // The move left a null pointer behind; a fresh empty list lets later code go on adding
    // notices.
    AKunde.InfopanelMsgs = std::make_unique<TMsgList>();
    msg->SortMsgsByPriority();
    // The menu entry may run long after msg has been handed over, so its lambda keeps its own copy
    // of the id.
    const QString id = msg->SourceID;
    msg->MenuList->AddObject(QStringLiteral("Kundenbemerkungen öffnen"),
                             std::make_unique<TInfoMenuItem>([this, id](QObject*) {
                                 CallGuarded([&] {
                                     RunModuleDialog(QString::fromLatin1(KundenBemerkungenDialog), *this,
                                                     {id, QStringLiteral("0")});
                                 });
                             }));
    SendToInfoPanel(std::move(msg));
}

void TFORM_HF::ShowInfoPanelMessage_MultiKVK(const QString& FKVKNr, const QString& Msg)
{
    auto msg = std::make_unique<TInfoPanelMsg>(stKVK);
    msg->Titel = QStringLiteral("Fehler");
    msg->SourceID = FKVKNr;
    msg->StandortID = ActiveStandortID();
    msg->TimeStamp = NoTime;
    msg->MsgList = std::make_unique<TMsgList>();
    msg->MsgList->SetText(Msg);
    msg->SortMsgsByPriority();
    SendToInfoPanel(std::move(msg));
}
