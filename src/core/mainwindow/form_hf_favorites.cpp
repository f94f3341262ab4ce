// The main window's favourites: the drop-down menu, adding the active frame, the dialog.
#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/mainwindow/favorites.h"
#include "core/mainwindow/form_dlg_favoritenverwaltung.h"
#include "core/mainwindow/form_hf.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QMenu>

namespace {

// Writes the user's favourites. Refused, the list is emptied, so that the menu read again shows
// what is stored.
void saveFavorites(TOstraDevQuorvelFavorites& Favorites, int UserID)
{
    TConnection& c = DM->ADOConnection;
    // Favorites is the window's own list, passed by reference, so after a refusal it stays empty
    // until it is loaded again. Each caller therefore goes on to LoadFavoritesMenu; without that,
    // the menu would still offer entries the list no longer holds.
    if (!InteractiveSave(c, FavoritenGesperrtText(), [&] { Favorites.SaveUserFavList(c, UserID); }))
        Favorites.Clear();
}

// The action that reopens a frame of that exact class.
QString favouriteActionOf(const QString& frameClass)
{
    // Built once, on the first call. The right-hand names must match the names WindowAction looks
    // up, or the frame counts as having no favourite.
    static const QList<std::pair<const char*, const char*>> table{
        {"TFRAME_Kundenuebersicht", "Action_Load_Kundenuebersicht"},
        {"TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl", "Action_Show_FRAME_Leistungsuebersicht"},
        {"TFRAME_KURSUEBERSICHT_OSTRADEVCtrl", "Action_ShowKursplan"},
        {"TFRAME_Kursanwesenheit", "Action_Show_Frame_KursAnwesenheit"},
        {"TFRAME_Verordnungen", "Action_Show_FRAME_VERORDNUNGEN"},
        {"TFRAME_Verordnungsabrechnungen_Liste", "Action_Load_Frame_AbrechnungVerordnungen"},
        {"TFRAME_VerordnungenRechnungsnummern_Liste", "Action_Load_Frame_VerordnungenRechnungsnummern"},
        {"TFRAME_Rezepte_Statistik", "Action_Show_Frame_RezeptStatistik"},
        {"TFRAME_Vertraege", "Action_Show_FRAME_Vertraege"},
        {"TFRAME_VERTRAEGE_RECHNUNGEN", "Action_Load_Vertraege_Rechnungen"},
        {"TFRAME_Kalender_MA", "Action_ShowMAKalender"},
        {"TFRAME_CONTROLLING", "Action_ShowFrameControlling"},
    };
    // Whole names are compared, ignoring case: "tframe_vertraege" yields
    // "Action_Show_FRAME_Vertraege", while "TFRAME_VERTRAEGE_RECHNUNGEN" needs its own row despite
    // the shared beginning.
    for (const auto& [cls, action] : table)
        if (frameClass.compare(QLatin1String(cls), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(action);
    return QString();
}

} // namespace

// Rebuilds the drop-down from the list. Without a connection the list is not read again and the
// menu shows what is in memory; after a refused save that is nothing but the separator and the
// management entry.
void TFORM_HF::LoadFavoritesMenu()
{
    const auto find = [this](const QString& name) { return WindowAction(name); };
    if (DM && DM->ADOConnection.Connected())
        QuorvelFavorites->LoadUserFavList(DM->ADOConnection, OstraBenutzerClass->i_BenutzerID, find);
    // Qt deletes the entries the menu itself created, and their connections with them, so repeated
    // loading leaves no duplicates.
    FavoritesMenu->clear();
    for (int i = 0; i < QuorvelFavorites->Count(); ++i) {
        const TOstraDevQuorvelFav* fav = QuorvelFavorites->Items(i);
        // A favourite whose action the window does not have gets no entry, but this loop leaves it
        // in the list.
        if (QAction* target = WindowAction(fav->FAction)) {
            QAction* item = FavoritesMenu->addAction(fav->FDisplayText);
            // The entry forwards to the window's action instead of opening the frame itself.
            // QAction::trigger does nothing on a disabled action, so the target's state at the
            // moment of the click decides.
            connect(item, &QAction::triggered, target, &QAction::trigger);
        }
    }
    FavoritesMenu->addSeparator();
    FavoritesMenu->addAction(WindowAction(QStringLiteral("Action_Favoritenverwaltung")));
}

void TFORM_HF::Action_AddFavNodeActionExecute()
{
    QWidget* frame = ActiveFrame();
    if (!frame) {
        MessageDlg(QStringLiteral("Für die Favoritenfunktion muss ein Formular geöffnet sein"), mtInformation,
                   mbOK);
        return;
    }
    // The class comes from the frame's dynamic property "FrameClass". A frame without it matches
    // no table row and ends in the message below.
    QAction* action = WindowAction(favouriteActionOf(frame->property("FrameClass").toString()));
    if (!action) {
        MessageDlg(QStringLiteral("Favoritenfunktion steht für dieses Formular nicht zur Verfügung"),
                   mtInformation, mbOK);
        return;
    }
    // Duplicates are recognised by the action's name, so a favourite with a different display text
    // still counts as present.
    if (QuorvelFavorites->FindByAction(action->objectName())) {
        MessageDlg(QStringLiteral("Formular ") + action->text() +
                       QStringLiteral(" befindet sich schon in der Favoritenliste"),
                   mtInformation, mbOK);
        return;
    }
    if (MessageDlg(QStringLiteral("Wollen Sie das Formular\n\r\n\r") + action->text() +
                       QStringLiteral("\n\r") + QStringLiteral("\n\r") +
                       QStringLiteral("den Favoriten hinzufügen"),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    QuorvelFavorites->AddFavUser(action->text(), action, false, 0);
    // Saving must come before the reload, which reads the stored favourites and would not find the
    // new one there yet.
    saveFavorites(*QuorvelFavorites, OstraBenutzerClass->i_BenutzerID);
    LoadFavoritesMenu();
}

void TFORM_HF::Action_FavoritenverwaltungExecute()
{
    TForm_DLG_Favoritenverwaltung dialog(nullptr);
    if (!dialog.Load_Favoriten(QuorvelFavorites.get()))
        return;
    if (dialog.ShowModal() != mrOk)
        return;
    // The dialog's result goes into the window's list only after OK, with WindowAction resolving
    // action names; cancelling returns before any save or menu rebuild.
    if (!dialog.Update_Favoriten(*QuorvelFavorites,
                                 [this](const QString& name) { return WindowAction(name); })) {
        // Neither saved nor shown: the menu comes from the stored list again.
        LoadFavoritesMenu();
        return;
    }
    saveFavorites(*QuorvelFavorites, OstraBenutzerClass->i_BenutzerID);
    LoadFavoritesMenu();
}
