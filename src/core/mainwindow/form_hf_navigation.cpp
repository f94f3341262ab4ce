// The main window's navigation: its actions, the rights-controlled trees, the loading methods
// that open a record in its frame, and the rights item of the pop-up menus.
#include "components/classregistry.h"
#include "components/panels/ostradevvcloptimizer.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/serviceusers.h"
#include "core/frames/frame_default.h"
#include "core/frames/frame_default_admin.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/moduleregistry.h"
#include "core/mainwindow/navigation.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/mainwindow/ostradevstandorte.h"
#include "core/rights/form_dlg_objektrechte.h"
#include "core/rights/secureobjects.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include "components/panels/ostradevpanelcontrol.h"
#include "platform/controlbase.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Holds the frame class or the dialog an action depends on. UpdateNavigationActions enables or
// disables actions by it and leaves those without it alone.
const char* const RequiredClassProperty = "RequiredClass";
// The name of the frame an action opens, when it opens one under a fixed name.
const char* const FrameNameProperty = "FrameName";
const char* const FrameClassProp = "FrameClass";

// Frames are told apart by this property and not by their C++ type, so the window needs no frame's
// header. A null frame or one without the property gives an empty string, which matches no class
// name.
QString frameClassOf(const QWidget* frame)
{
    return frame ? frame->property(FrameClassProp).toString() : QString();
}

// Visits every item of a tree, parents before their children, with its depth (0: top level).
void walkTree(const QTreeWidget* tree, const std::function<void(QTreeWidgetItem*, int)>& visit)
{
    // A std::function, because the lambda has to call itself by name. The children are read after
    // the visit, so a visitor must not delete the item it is given.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        visit(item, depth);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
}

// The width a tree needs to show every label, folded or not, without scrolling.
int treeLabelsWidth(const QTreeWidget* tree)
{
    // A tree without an icon size of its own falls back on the style's small icon size, so the
    // icon is still counted in the width.
    const int icon = tree->iconSize().isValid() ? tree->iconSize().width()
                                                : tree->style()->pixelMetric(QStyle::PM_SmallIconSize);
    int width = 0;
    walkTree(tree, [&](QTreeWidgetItem* item, int depth) {
        const QModelIndex index = tree->indexFromItem(item);
        // The delegate is asked for the size just as it would be for painting, so font, icon and
        // style paddings are all included.
        QStyleOptionViewItem option;
        option.initFrom(tree);
        option.font = tree->font();
        option.decorationSize = QSize(icon, icon);
        // The indentation grows by one step per level, plus one for the expand arrows when the
        // root is decorated: with a step of 20, an item at depth 1 starts at 40 in a decorated
        // tree and at 20 in an undecorated one.
        const int indent = tree->indentation() * (depth + (tree->rootIsDecorated() ? 1 : 0));
        width = std::max(width, indent + tree->itemDelegateForIndex(index)->sizeHint(option, index).width());
    });
    return width;
}

// Reaches into a frame by object name, so the frame's class need not be known here. A null frame
// or a missing action is passed over silently, which lets callers hand on the result of openFrame
// unchecked.
void triggerChildAction(QWidget* frame, const char* name)
{
    if (!frame)
        return;
    if (auto* action = frame->findChild<QAction*>(QString::fromLatin1(name)))
        action->trigger();
}

// Like triggerChildAction, tolerates a null frame and a missing child; a disabled field is left
// without the focus.
void focusChild(QWidget* frame, const char* name)
{
    if (!frame)
        return;
    if (auto* edit = frame->findChild<QWidget*>(QString::fromLatin1(name)); edit && edit->isEnabled())
        edit->setFocus();
}

} // namespace

// Searches the window's direct children only, so an action of the same name inside a frame or a
// menu is not mistaken for the window's own. The empty name is caught first because findChild with
// a null name would match any action.
QAction* TFORM_HF::WindowAction(const QString& Name) const
{
    return Name.isEmpty() ? nullptr : findChild<QAction*>(Name, Qt::FindDirectChildrenOnly);
}

// The common way to bring up a frame in the active location. Null means there is no active frame
// manager, the class is not registered, or the frame manager could not show it; callers have to
// expect that.
QWidget* TFORM_HF::openFrame(const QString& name, const QString& cls, const QString& caption,
                             const QList<int>& images, int childIndex, bool* created)
{
    TOstraDevFrameManager* fm = ActiveFrameManager();
    // A module that has not landed yet has no frame to show.
    if (!fm || !IsClassRegistered(cls))
        return nullptr;
    // Has to be asked before ShowFrame, since afterwards the name is found whether the frame is
    // new or not.
    const bool existed = fm->FindComponent(name) != nullptr;
    QWidget* frame = nullptr;
    // The test is isNull and not isEmpty: passing QString() selects the short form without
    // caption, images or tree node, while an empty but non-null string would still take the full
    // form.
    const bool shown = caption.isNull()
                           ? fm->ShowFrame(frame, name, cls, nullptr, true)
                           : fm->ShowFrame(frame, name, cls, caption, images, TreeView_AktiveVorgaenge,
                                           Node_ActiveFrames, childIndex, nullptr, true);
    if (!shown || !frame)
        return nullptr;
    // Written only on success, so callers start their variable with false.
    if (created)
        *created = !existed;
    return frame;
}

// Looks the entry up at the moment of the call, so what counts is the registration at that time.
// An unknown name or an entry without Execute does nothing.
void TFORM_HF::runAction(const QString& name)
{
    if (const TModuleEntry* entry = FindModuleEntry(name); entry && entry->Execute)
        entry->Execute(*this);
}

// Describes the window's actions in one table and turns each row into a QAction in a single loop.
// What a row runs is only a fallback: a module entry of the same name with an Execute of its own
// takes precedence when the action is triggered.
void TFORM_HF::buildNavigationActions()
{
    struct Def
    {
        const char* name;
        const char* caption;
        QKeySequence shortcut;
        QString required; // frame class or dialog the action needs
        std::function<void()> run;
    };
    // Maps an action's name to the fixed name of the frame it opens, for CloseForbiddenFrames.
    // frameDef fills it in; the controlling action has a handler of its own and is therefore
    // entered by hand.
    QHash<QString, QString> frameNames{
        {QStringLiteral("Action_ShowFrameControlling"), QStringLiteral("FRAME_CONTROLLING")}};
    // An action that opens a list frame in the full form, then runs its class's AfterShow hook.
    auto frameDef = [this, &frameNames](const char* name, const char* caption, const char* frameName,
                                        const char* cls, const char* node, bool beepWhenBusy = false) {
        // Runs while the table below is being built, so the map is complete before the loop over
        // the rows reads it.
        frameNames.insert(QString::fromLatin1(name), QString::fromLatin1(frameName));
        const QString frameClass = QString::fromLatin1(cls);
        // The inner lambda outlives this method. It may keep frameName and node as bare pointers
        // because they are string literals; frameNames is a local and must not be captured there.
        return Def{name, caption, QKeySequence(), frameClass,
                   [this, frameName, frameClass, node, beepWhenBusy] {
                       bool created = false;
                       QWidget* frame = openFrame(QString::fromLatin1(frameName), frameClass,
                                                  QString::fromUtf8(node), {3, 2}, -1, &created);
                       if (!frame) {
                           // Without the beep a click that opens nothing gives no sign at all; of
                           // the rows below, only the customer overview asks for it.
                           if (beepWhenBusy)
                               QApplication::beep();
                           return;
                       }
                       // The hook runs on each opening, also when the frame was there already;
                       // created lets it tell the first showing from a return.
                       if (const auto& hook = FrameClassHooks(frameClass).AfterShow)
                           hook(frame, created);
                   }};
    };
    const QString kunde = QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl");
    // Rows that start a new record pass the id "0", which gets past the loaders' check for an
    // empty id and becomes part of the frame name. Triggering such a row twice therefore asks for
    // the same frame name both times.
    const QList<Def> defs{
        frameDef("Action_Load_Kundenuebersicht", "Kundenübersicht", "FRAME_Kundenuebersicht",
                 "TFRAME_Kundenuebersicht", "Kundenübersicht", true),
        {"Action_New_Kunde",
         "Neuen Kunden erfassen",
         {},
         kunde,
         [this] { LoadFrame_Kunde(QStringLiteral("0")); }},
        frameDef("Action_Show_FRAME_Leistungsuebersicht", "Leistungsübersicht",
                 "FRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl", "TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl",
                 "Leistungsübersicht"),
        frameDef("Action_ShowPhysicianList", "Ärzte&liste anzeigen", "FRAME_Aerzte_Uebersicht",
                 "TFRAME_Aerzte_Uebersicht_OstraDevCtrl", "Ärzteliste"),
        {"Action_New_Arzt",
         "Neuen Arzt erfassen",
         {},
         QStringLiteral("TFRAME_AerzteStammdaten_OstraDevCtrl"),
         [this] { LoadFrame_Arzt(QStringLiteral("0")); }},
        frameDef("Action_ShowInsuranceOverview", "K&assenübersicht", "FRAME_KKListe_Neu", "TFRAME_KKListe",
                 "Liste der Krankenkassen"),
        frameDef("Action_ShowKursplan", "Kursplanung", "FRAME_KURSUEBERSICHT",
                 "TFRAME_KURSUEBERSICHT_OSTRADEVCtrl", "Kursplanung"),
        {"Action_Show_Frame_KursAnwesenheit",
         "Kursanwesenheit",
         {},
         QStringLiteral("TFRAME_Kursanwesenheit"),
         [this] {
             // Each Ctrl opens a further attendance frame next to the first.
             const bool ctrl = IsCtrlDown();
             // The counter is raised before it is used: standing at 1, a Ctrl click opens
             // FRAME_Kursanwesenheit_2 and the next one _3, while a plain click goes back to _1
             // and leaves the counter alone.
             if (ctrl)
                 ++FrameInstanz_Kursanwesenheit;
             const int instance = ctrl ? FrameInstanz_Kursanwesenheit : 1;
             bool created = false;
             QWidget* frame = openFrame(QStringLiteral("FRAME_Kursanwesenheit_") + QString::number(instance),
                                        QStringLiteral("TFRAME_Kursanwesenheit"),
                                        QStringLiteral("Kursanwesenheit"), {3, 2}, -1, &created);
             if (const auto& hook = FrameClassHooks(QStringLiteral("TFRAME_Kursanwesenheit")).AfterShow;
                 frame && hook)
                 hook(frame, created);
         }},
        frameDef("Action_Show_Frame_Kursstatistik", "Kursstatistik", "FRAME_Kursstatistik",
                 "TFRAME_Kursstatistik", "Kursstatistik"),
        frameDef("Action_Show_Frame_Dokumentenuebersicht", "Dokumentenübersicht anzeigen",
                 "FRAME_Dokumentenuebersicht", "TFRAME_Dokumentenuebersicht", "Übersicht der Dokumente"),
        {"Action_NewDokumentKunde", "Dokument hinzufügen", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D),
         QString(),
         [this] {
             // Works on whichever frame is active and acts only if that is a customer record;
             // elsewhere the shortcut has no effect. No class is set as required, so the action is
             // not disabled by UpdateNavigationActions.
             QWidget* frame = ActiveFrame();
             if (frameClassOf(frame).compare(QLatin1String("TFRAME_Kundenstammdaten_OstraDevCtrl"),
                                             Qt::CaseInsensitive) == 0)
                 triggerChildAction(frame, "Action_Dokument_Add");
         }},
        frameDef("Action_Show_Frame_HMK_Reha_Fkt", "HMK - Reha Funktion", "FRAME_HMK_REHA_FKT_UDF",
                 "TFRAME_HMK_REHA_FKT_UDF", "HMK - Reha / Funktion"),
        frameDef("Action_Show_FRAME_HMK_Leistungsuebersicht", "HMK - Leistungsübersicht",
                 "FRAME_Heilmittelkatalog_LKListe", "TFRAME_Heilmittelkatalog_LKListe",
                 "HMK - Leistungskataloge"),
        {"Action_Show_Frame_HMK_KKLeistungen_Uebersicht",
         "HMK - Leistungsübersicht der Krankenkassen",
         {},
         QStringLiteral("TFRAME_Heilmittelkatalog_KKListe"),
         [this] {
             // The null caption makes openFrame take the short form of ShowFrame.
             openFrame(QStringLiteral("FRAME_Heilmittelkatalog_KKListe"),
                       QStringLiteral("TFRAME_Heilmittelkatalog_KKListe"), QString());
         }},
        {"Action_Show_Form_HMK_New",
         "HMK - Neue Leistung erfassen",
         {},
         QStringLiteral("TForm_Heilmittelkatalog_Edit_Leistung"),
         [this] { LoadForm_HMK_Edit_Leistung(QStringLiteral("0")); }},
        {"Action_Show_FRAME_VERORDNUNGEN",
         "Übersicht Verordnungen",
         {},
         QStringLiteral("TFRAME_Verordnungen"),
         [this] { LoadFrame_Verordnungen(); }},
        frameDef("Action_LoadFrame_AutoBreitstellungAR", "Automatische Bereitstellung von Verordnungen",
                 "FRAME_AutoBereistellungAR", "TAutoBereitstellungAR",
                 "Automatische Bereitstellung von Verordnungen zur Abrechnung"),
        frameDef("Action_Load_Frame_AbrechnungVerordnungen", "Verordnungsabrechnung",
                 "FRAME_Verordnungsabrechnungen", "TFRAME_Verordnungsabrechnungen_Liste",
                 "Abrechnung von Verordnungen"),
        frameDef("Action_Load_Frame_VerordnungenRechnungsnummern", "Rechnungsnummern einpflegen ",
                 "FRAME_VerordnungenRechnungsnummern", "TFRAME_VerordnungenRechnungsnummern_Liste",
                 "Bisherige Abrechnungen"),
        frameDef("Action_Show_Frame_RezeptStatistik", "Statistik von Verordnungen", "FRAME_RezepteStatistik",
                 "TFRAME_Rezepte_Statistik", "Statistik Verordnungen"),
        {"Action_Show_FRAME_Vertraege",
         "Übersicht Verträge",
         {},
         QStringLiteral("TFRAME_Vertraege"),
         [this] { LoadFrame_Vertraege(); }},
        frameDef("Action_Load_Vertraege_Rechnungen", "Verträge - Rechnungsverwaltung",
                 "FRAME_Vertraege_Rechnungen", "TFRAME_VERTRAEGE_RECHNUNGEN", "Verträge abrechnen"),
        frameDef("Action_Load_Vertragsmodelle", "Vertragsmodelle", "FRAME_Vertragsmodelle",
                 "TFRAME_Vertragsmodelle_OstraDevCtrl", "Vertragsmodelle"),
        frameDef("Action_Show_FRAME_Mitarbeiteruebersicht", "Mitarbeiterübersicht", "FRAME_MITARBEITER_LIST",
                 "TFRAME_DEFAULT_MITARBEITER_LIST", "Mitarbeiterliste"),
        {"Action_New_Mitarbeiter",
         "Neuen Mitarbeiter erfassen",
         {},
         QStringLiteral("TFRAME_DEFAULT_MITARBEITER_FORM"),
         [this] { LoadFrame_Mitarbeiter(QStringLiteral("0")); }},
        frameDef("Action_Show_FRAME_UserList", "Benutzerverwaltung", "FRAME_Benutzerverwaltung",
                 "TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl_Users", "Benutzerverwaltung"),
        {"Action_New_User",
         "Neuen Benutzer anlegen",
         {},
         QStringLiteral("TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl"),
         [this] { LoadFrame_Admin_User(QStringLiteral("0")); }},
        frameDef("Action_Show_FRAME_Standorteliste", "Standorte verwalten", "FRAME_Standorteliste",
                 "TFRAME_Standorteliste", "Standorteliste"),
        frameDef("Action_Show_Frame_Etiketten", "Etiketten verwalten", "FRAME_Etiketten", "TFRAME_Etiketten",
                 "Übersicht Etiketten"),
        {"Action_ShowFrameControlling",
         "Übersicht Controlling",
         {},
         QStringLiteral("TFRAME_CONTROLLING"),
         [this] {
             QWidget* frame =
                 openFrame(QStringLiteral("FRAME_CONTROLLING"), QStringLiteral("TFRAME_CONTROLLING"),
                           QStringLiteral("Übersicht Controlling"));
             // Refreshes on each call, including a return to a frame that was already open; a null
             // frame is ignored by the helper.
             triggerChildAction(frame, "ExtRefresh");
         }},
        {"Action_ShowHideTagesListe", "&Tagesliste anzeigen", QKeySequence(Qt::CTRL | Qt::Key_T),
         QStringLiteral("TFRAME_TAGESLISTE"),
         [this] {
             // Always the first node under "Aktive Vorgänge".
             openFrame(QStringLiteral("FRAME_TAGESLISTE"), QStringLiteral("TFRAME_TAGESLISTE"),
                       QStringLiteral("Tagesliste"), {5, 4}, 0);
         }},
        {"Action_ShowHideMeldungsliste", "Checkin Meldungsliste anzeigen", QKeySequence(Qt::CTRL | Qt::Key_M),
         QString(),
         [this] {
             if (!CheckInOut)
                 return;
             // The check-in list belongs to the location the user logged in at, so at another
             // location the user gets a message and no frame.
             if (!OstraDevStandorte->IsLoginStandort()) {
                 MessageDlg(
                     QStringLiteral("Anzeige der CheckIn-Meldungsliste nur am Anmeldestandort möglich!"),
                     mtError, mbOK);
                 return;
             }
             TOstraDevFrameManager* fm = ActiveFrameManager();
             // The frame is only looked up here and not created: as long as it does not exist
             // there is nothing to list, and the user is told so.
             auto* frame =
                 fm ? qobject_cast<QWidget*>(fm->FindComponent(QStringLiteral("FRAME_AuswahlCheckIN")))
                    : nullptr;
             // Shown again under its own name and class, the class being read back from the
             // frame's property.
             if (frame)
                 openFrame(frame->objectName(), frameClassOf(frame), QString());
             else
                 MessageDlg(QStringLiteral("Es sind keine Daten in der \"Checkin Meldungsliste\" vorhanden!"),
                            mtInformation, mbOK);
         }},
        {"Action_ShowMAKalender",
         "Kalender",
         {},
         QStringLiteral("TFRAME_Kalender_MA"),
         [this] { ShowFrame_MitarbeiterKalender(); }},
        {"Action_Orteverwaltung", "Orteverwaltung", QKeySequence(Qt::CTRL | Qt::Key_O),
         QStringLiteral("TForm_DLG_Orteverwaltung"),
         [this] {
             // The dialog answers mrOk when the places changed.
             if (RunModuleDialog(QStringLiteral("TForm_DLG_Orteverwaltung"), *this, {}) == mrOk &&
                 DM_GlobalLookup)
                 DM_GlobalLookup->Refresh_Orte();
         }},
        {"Action_ShowFormInfoDigitaleSignatur",
         "Informationen zur digitalen Signatur",
         {},
         QStringLiteral("TForm_DLG_InfoDigitaleSignatur"),
         [this] { RunModuleDialog(QStringLiteral("TForm_DLG_InfoDigitaleSignatur"), *this, {}); }},
        {"Action_LoadQRCodeScan",
         "QR-Code",
         {},
         QStringLiteral("TForm_QRCodeScan"),
         [this] { RunModuleDialog(QStringLiteral("TForm_QRCodeScan"), *this, {}); }},
        {"Action_Onlinehilfe", "Quorvel Onlinehilfe", QKeySequence(Qt::Key_F1), QString(),
         [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(OnlineHelpAddress))); }},
        {"Action_AddFavNodeAction",
         "Zu Favoriten hinzufügen...",
         {},
         QString(),
         [this] { Action_AddFavNodeActionExecute(); }},
        {"Action_Favoritenverwaltung",
         "Favoriten verwalten",
         {},
         QString(),
         [this] { Action_FavoritenverwaltungExecute(); }},
        {"Action_RefreshAfterRights",
         "Aktualisierung Objektrechte",
         {},
         QString(),
         [this] { FillTreeViews(); }},
    };
    for (const Def& def : defs) {
        auto* action = newAction(def.name, QString::fromUtf8(def.caption));
        // Rows without a requirement get no property at all, so their actions keep the enabled
        // state they have.
        if (!def.required.isEmpty())
            action->setProperty(RequiredClassProperty, def.required);
        if (const QString frameName = frameNames.value(action->objectName()); !frameName.isEmpty())
            action->setProperty(FrameNameProperty, frameName);
        // A shortcut works only while its action belongs to a widget, hence addAction on the
        // window. Actions without a shortcut do not need it.
        if (!def.shortcut.isEmpty()) {
            action->setShortcut(def.shortcut);
            addAction(action);
        }
        // Copies for the slot: def and the table are gone once this method returns.
        const QString name = action->objectName();
        const std::function<void()> run = def.run;
        // A module that registers an entry of the same name brings its own behaviour.
        connect(action, &QAction::triggered, this, [this, name, run] {
            // Looked up on each trigger, so a module that registers after this method has run
            // still takes over. An entry without Execute falls back on the row's own function.
            if (const TModuleEntry* entry = FindModuleEntry(name); entry && entry->Execute)
                entry->Execute(*this);
            else if (run)
                run();
        });
    }
    WindowAction(QStringLiteral("Action_AddFavNodeAction"))
        ->setToolTip(QStringLiteral("Aktuelles Formular zu Favoriten hinzufügen"));
    WindowAction(QStringLiteral("Action_LoadQRCodeScan"))
        ->setToolTip(QStringLiteral("QR-Code für die Quorvel APP scannen."));
    // Not meant for a menu: RightsMenuItemClick finds it by name and triggers it after the rights
    // dialog, which rebuilds the trees through FillTreeViews.
    WindowAction(QStringLiteral("Action_RefreshAfterRights"))->setVisible(false);

    auto* optimizer = newAction("Action_OstraDevOptimizerEnable", QStringLiteral("VCL-Optimizer nutzen"));
    optimizer->setCheckable(true);
    // Set before the connection is made, so taking over the current state does not call
    // SetEnabled.
    optimizer->setChecked(VCLOptimizer().Enabled());
    connect(optimizer, &QAction::toggled, this, [](bool on) { VCLOptimizer().SetEnabled(on); });

    // Has to come last: it skips names that exist already. Run before the table, it would create
    // an action for a module entry that shares a row's name, and the row would then add a second
    // one.
    ensureModuleActions();
}

// Creates an action for each module entry whose name the window does not have yet. Because of that
// check it can be called again at any time, and UpdateNavigationActions does so to pick up entries
// registered in the meantime.
void TFORM_HF::ensureModuleActions()
{
    for (const TModuleEntry& entry : ModuleEntries()) {
        if (WindowAction(entry.ActionName))
            continue;
        auto* action = new QAction(entry.Caption, this);
        action->setObjectName(entry.ActionName);
        action->setToolTip(entry.Hint.isEmpty() ? entry.Caption : entry.Hint);
        if (!entry.ShortCut.isEmpty()) {
            action->setShortcut(entry.ShortCut);
            addAction(action);
        }
        // Only the name is captured, not the entry; runAction finds the entry again when the
        // action is triggered.
        const QString name = entry.ActionName;
        connect(action, &QAction::triggered, this, [this, name] { runAction(name); });
    }
}

// Brings the enabled state of the window's actions in line with what is registered now.
// RegisterSecureNodes relies on that state, so this must run before the trees are filled.
void TFORM_HF::UpdateNavigationActions()
{
    ensureModuleActions();
    for (QAction* action : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString required = action->property(RequiredClassProperty).toString();
        if (required.isEmpty())
            continue;
        const TModuleEntry* entry = FindModuleEntry(action->objectName());
        // One of three things is enough: an entry with code of its own, a registered frame class,
        // or a registered dialog. Both registries are asked because the property does not say
        // which kind of name it holds.
        action->setEnabled((entry && entry->Execute) || IsClassRegistered(required) ||
                           IsModuleDialogRegistered(required));
    }
}

// Folders are keyed by caption alone, across both trees, so a caption must be unique; an unknown
// one gives null.
QTreeWidgetItem* TFORM_HF::FolderNode(const QString& Caption) const
{
    return m_folderNodes.value(Caption);
}

// Rebuilds both trees from nothing: all folders first, then the entries the user may have, then
// the removal of what stayed empty. The steps depend on each other, since an entry is registered
// only if its action is enabled and its folder exists.
void TFORM_HF::FillTreeViews()
{
    UpdateNavigationActions();
    // Comes before clear(), which deletes the items the rights object may still refer to. The
    // folder map is emptied for the same reason.
    if (SecObjects)
        SecObjects->ForgetTreeNodes();
    m_folderNodes.clear();
    TreeView_Navigation->clear();
    TreeView_Administration->clear();
    auto folder = [this](QTreeWidgetItem* parent, QTreeWidget* tree, const QString& caption) {
        auto* item = new QTreeWidgetItem(QStringList{caption});
        if (parent)
            parent->addChild(item);
        else
            tree->addTopLevelItem(item);
        SetNavNodeImages(item, 0, 1);
        m_folderNodes.insert(caption, item);
        return item;
    };
    for (const QString& caption : NavigationFolders())
        folder(nullptr, TreeView_Navigation, caption);
    for (const QString& caption : AdministrationFolders())
        folder(nullptr, TreeView_Administration, caption);
    // These folders go below "Verwaltung". The helper puts an item at the top level when its
    // parent is null, so without that folder they would end up there.
    QTreeWidgetItem* verwaltung = FolderNode(QStringLiteral("Verwaltung"));
    for (const QString& caption : VerwaltungFolders())
        folder(verwaltung, TreeView_Navigation, caption);
    // Folders named only by modules' entries.
    for (const TModuleEntry& entry : ModuleEntries())
        if (!entry.Folder.isEmpty() && !m_folderNodes.contains(entry.Folder))
            folder(nullptr, entry.Administration ? TreeView_Administration : TreeView_Navigation,
                   entry.Folder);

    // The trees are pruned whatever the rights object answers: without any registered entry
    // (no module has landed) every folder is empty and goes.
    RegisterSecureNodes();
    // Leaves without an action go, and so does a folder emptied this way.
    std::function<bool(QTreeWidgetItem*)> prune = [&](QTreeWidgetItem* item) {
        // Counts down because deleting a child moves the later ones up by one. Deleting a
        // QTreeWidgetItem also takes it out of its parent, so the child count is right afterwards.
        for (int i = item->childCount() - 1; i >= 0; --i)
            if (prune(item->child(i)))
                delete item->child(i);
        // Judged after the children are gone, so emptiness travels upwards: of two nested folders
        // without entries the inner one is deleted first, which leaves the outer one childless and
        // makes it go as well.
        return item->childCount() == 0 && !NavNodeAction(item);
    };
    for (QTreeWidget* tree : {TreeView_Navigation, TreeView_Administration})
        for (int i = tree->topLevelItemCount() - 1; i >= 0; --i)
            if (prune(tree->topLevelItem(i)))
                delete tree->takeTopLevelItem(i);
    // The folders that are left.
    m_folderNodes.clear();
    // The old map still pointed at items the pruning has deleted, so it is built anew from what
    // the trees hold now.
    for (QTreeWidget* tree : {TreeView_Navigation, TreeView_Administration})
        walkTree(tree, [&](QTreeWidgetItem* item, int) {
            // What has no action and survived the pruning must have children, so it is a folder;
            // entries with an action stay out of the map.
            if (!NavNodeAction(item))
                m_folderNodes.insert(item->text(0), item);
        });

    // After the pruning, so that labels which have been removed do not widen the side bar.
    fitTreesToLabels();

    // Created once and then kept: the tree of active frames is not cleared above, so refilling the
    // navigation leaves the nodes of open frames in place.
    if (!Node_ActiveFrames) {
        Node_ActiveFrames = new QTreeWidgetItem(QStringList{QStringLiteral("Aktive Vorgänge (0)")});
        TreeView_AktiveVorgaenge->addTopLevelItem(Node_ActiveFrames);
        SetNavNodeImages(Node_ActiveFrames, 0, 1);
    }
}

// Decides for each navigation entry whether it is offered at all, registers it with the rights
// object, and finally has the group's rights applied. False means there was no rights object or no
// data module, or that Execute itself returned false.
bool TFORM_HF::RegisterSecureNodes()
{
    if (!SecObjects)
        return false;
    const TOstraBenutzerClass& user = *OstraBenutzerClass;
    const bool admin = user.b_istAdmin;

    // A local copy: what modules take over below lasts for this call and is worked out afresh the
    // next time.
    QList<TNavNodeDef> nodes = NavigationNodes();
    // Modules' entries: the same code takes over the node's action, a new code adds a node.
    for (const TModuleEntry& entry : ModuleEntries()) {
        if (entry.NodeCode.isEmpty() || entry.Folder.isEmpty())
            continue;
        auto it = std::find_if(nodes.begin(), nodes.end(),
                               [&](const TNavNodeDef& n) { return n.Code == entry.NodeCode; });
        // Only action and folder are replaced. The built-in caption and the registration rule
        // stay, so a node reserved for administrators remains so when a module supplies its
        // action.
        if (it != nodes.end()) {
            it->Action = entry.ActionName;
            it->Folder = entry.Folder;
        } else {
            // Appended to the list being searched, so a second module entry with the same code
            // takes over this node instead of adding a twin.
            nodes.append({entry.NodeCode, entry.Caption, entry.Folder, entry.ActionName, nrAlways});
        }
    }

    for (const TNavNodeDef& def : nodes) {
        QAction* action = WindowAction(def.Action);
        // An entry needs an action that exists and is enabled, and a folder that exists. The rules
        // below can only narrow this further.
        bool registered = action && action->isEnabled() && FolderNode(def.Folder);
        // Billing entries also need the billing right of the user, or a service user's name.
        if (def.Registered == nrAbrechnung)
            registered = registered && (user.Aenderrrechte.Abrechnungsmanagment ||
                                        IsServiceUserName(user.str_Benutzername));
        else if (def.Registered == nrAdministrators)
            registered = registered && admin;
        // Removed and not merely skipped, because the rights object outlives this call and could
        // still hold the node from an earlier fill, for instance under another user.
        if (!registered) {
            SecObjects->RemoveOstraDevNodeObj(def.Code);
            continue;
        }
        // The try stands inside the loop so that an exception costs one node and not the rest.
        try {
            TOstraDevNodeObject* node =
                SecObjects->AddOstraDevNodeObj(def.Code, def.Caption, FolderNode(def.Folder), action, 0, 1);
            // Unlike nrAdministrators, which drops the node above for anybody else, this rule
            // registers it for all users and only marks it for the rights object.
            node->FForAdministrators = def.Registered == nrAdministratorsByDefault;
        } catch (const Exception&) {
            // The rights still apply to the nodes that were added.
        }
    }
    if (!DM)
        return false;
    // Once, after all nodes are in place, so that the rights are applied to the complete set.
    return SecObjects->Execute(DM->ADOConnection, user.i_BenutzergruppenID, admin);
}

void TFORM_HF::fitTreesToLabels()
{
    // The side bar is at least as wide as the labels of the entries (up to a limit, beyond which
    // a label ends in "…" and shows whole on a hover); the active frames' nodes come and go with the frames. The
    // outlook bar and the panel control lay out their pages themselves and pass no minimum on,
    // so the side bar takes it from the trees, with the margins around them: a tree wider than
    // the side bar would be cut off where no scroll bar reaches.
    int side = 0;
    for (QTreeWidget* tree : {TreeView_AktiveVorgaenge, TreeView_Navigation, TreeView_Administration}) {
        // Room for the labels, the frame on both sides and a vertical scroll bar: labels of 210
        // with a frame of 1 and a scroll bar of 16 need 228.
        const int room = treeLabelsWidth(tree) + 2 * tree->frameWidth() +
                         tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
        const int width = std::min(room, SideBarTreeMaxWidth);
        tree->setMinimumWidth(width);
        // The tree's left offset inside the side panel, counted twice on the assumption of an
        // equal margin on the right: 228 with an offset of 6 makes 240. A negative offset counts
        // as 0. mapTo requires the panel to be an ancestor of the tree.
        const int margin = std::max(0, tree->mapTo(Panel_Navi_Favoriten, QPoint()).x());
        side = std::max(side, width + 2 * margin);
    }
    // The widest of the three trees decides, but the side bar does not go below 180 even when the
    // trees are nearly empty.
    Panel_Navi_Favoriten->setMinimumWidth(std::max(180, side));
}

// Closes open frames whose navigation entries the user no longer has, in all loaded locations. It
// reads the entries from the trees as they stand, so the trees must have been refilled for the
// current user beforehand.
void TFORM_HF::CloseForbiddenFrames()
{
    // The frames that navigation entries open, and whether the user has one of those entries.
    QSet<QAction*> shown;
    for (QTreeWidget* tree : {TreeView_Navigation, TreeView_Administration})
        walkTree(tree, [&](QTreeWidgetItem* item, int) {
            if (QAction* action = NavNodeAction(item))
                shown.insert(action);
        });
    // Gathers the actions of all possible entries, shown or not. Comparing them with the ones
    // shown is what reveals a frame that is no longer permitted.
    QStringList entryActions;
    for (const TNavNodeDef& def : NavigationNodes())
        entryActions << def.Action;
    for (const TModuleEntry& entry : ModuleEntries())
        if (!entry.NodeCode.isEmpty())
            entryActions << entry.ActionName;
    QHash<QString, bool> allowed; // lower-case frame name -> the user has an entry opening it
    for (const QString& name : entryActions) {
        QAction* action = WindowAction(name);
        const QString frameName =
            action ? action->property(FrameNameProperty).toString().toLower() : QString();
        // Several entries may open the same frame, and one of them being shown is enough: a hidden
        // and a shown entry give false || true, in either order. Names are lower-cased here and at
        // the lookup below, so case does not matter.
        if (!frameName.isEmpty())
            allowed[frameName] = allowed.value(frameName) || shown.contains(action);
    }
    for (TOstraDevStandort* standort : OstraDevStandorte->FLoadedStandorte()) {
        TOstraDevFrameManager* fm = standort->FrameManager();
        CloseAdministrationFrames(fm);
        // Taken after the administration frames have been closed, so it does not contain them. It
        // is a copy, so closing frames does not disturb the loop.
        const QList<QWidget*> frames = fm->FLoadedFrames();
        for (qsizetype i = frames.size() - 1; i >= 0; --i) {
            const auto entry = allowed.constFind(frames.at(i)->objectName().toLower());
            // A frame missing from the map, such as a single record with its id in the name, is
            // not opened by a fixed entry and stays open.
            if (entry != allowed.constEnd() && !entry.value())
                fm->CloseFrame(frames.at(i));
        }
    }
    // The number of open frames may have changed in each location, so the count is refreshed once
    // at the end.
    RefreshCountAktiveVorgaenge();
}

// Applies the current user's rights to what is already open: the frames of all loaded locations
// and the other top-level windows. The main window is left out, as its entries are handled by
// RegisterSecureNodes.
void TFORM_HF::ApplyRightsToOpenForms()
{
    if (!DM || !OstraBenutzerClass)
        return;
    const int group = OstraBenutzerClass->i_BenutzergruppenID;
    const bool admin = OstraBenutzerClass->b_istAdmin;
    QList<QWidget*> roots;
    for (TOstraDevStandort* standort : OstraDevStandorte->FLoadedStandorte())
        roots << standort->FrameManager()->FLoadedFrames();
    // A loaded frame can itself be a top-level widget; the contains check keeps it from being
    // processed twice.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && !roots.contains(w))
            roots << w;
    // Roots without a rights object of their own are passed over.
    for (QWidget* root : roots)
        if (TOstraDevSecureObjects* rights = TOstraDevSecureObjects::Of(root))
            rights->Execute(DM->ADOConnection, group, admin);
}

// --- loading methods ---

bool TFORM_HF::LoadFrame_Kunde(const QString& Kunden_ID, int Standort_ID, const QString& Leistung_ID)
{
    // A customer can be shown only in the active location. Any other location, and an id of 0 or
    // below, is refused with a message, whereas the checks that follow fail silently.
    if (Standort_ID <= 0 || Standort_ID != ActiveStandortID()) {
        MessageDlg(QStringLiteral("Die Kundendaten können jetzt nicht angezeigt werden."), mtInformation,
                   mbOK);
        return false;
    }
    // The id must have ten characters and begin with K: "K000012345" passes, "0" does not. So this
    // overload cannot be used to start a new customer, as the other one can.
    if (Kunden_ID.size() != 10 || !Kunden_ID.startsWith(QLatin1Char('K')))
        return false;
    const QString cls = QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl");
    QWidget* frame =
        openFrame(QStringLiteral("FRAME_KundenstammdatenEx_") + Kunden_ID, cls, QStringLiteral("Kunde -"));
    if (!frame)
        return false;
    // A missing hook counts as failure just like a failed load. The frame is already open at this
    // point, so false does not mean that nothing is on screen.
    const auto& load = FrameClassHooks(cls).LoadWithService;
    if (!load || !load(frame, Kunden_ID, Leistung_ID))
        return false;
    frame->setAcceptDrops(true);
    return true;
}

// The lenient overload: it checks neither the location nor the form of the id, so "0" opens the
// form for a new customer. The frame name is built as in the other overload, so both lead to the
// same frame for the same customer.
void TFORM_HF::LoadFrame_Kunde(const QString& Kunden_ID)
{
    if (Kunden_ID.isEmpty())
        return;
    const QString cls = QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl");
    QWidget* frame =
        openFrame(QStringLiteral("FRAME_KundenstammdatenEx_") + Kunden_ID, cls, QStringLiteral("Kunde -"));
    if (!frame)
        return;
    // Without a hook the frame opens unfilled; the caller is not told.
    if (const auto& load = FrameClassHooks(cls).LoadRecord)
        load(frame, Kunden_ID);
    frame->setAcceptDrops(true);
}

// The id is part of the frame name, which gives each record its own frame and lets a second call
// for the same record find the open one, whose data is then loaded again.
void TFORM_HF::LoadFrame_Arzt(const QString& Arzt_ID)
{
    if (Arzt_ID.isEmpty())
        return;
    const QString cls = QStringLiteral("TFRAME_AerzteStammdaten_OstraDevCtrl");
    if (QWidget* frame =
            openFrame(QStringLiteral("Frame_ArztEx_") + Arzt_ID, cls, QStringLiteral("Arzt - ") + Arzt_ID))
        if (const auto& load = FrameClassHooks(cls).LoadRecord)
            load(frame, Arzt_ID);
}

void TFORM_HF::LoadFrame_Mitarbeiter(const QString& Mitarbeiter_ID)
{
    if (Mitarbeiter_ID.isEmpty())
        return;
    const QString cls = QStringLiteral("TFRAME_DEFAULT_MITARBEITER_FORM");
    // The staff record selects its row and names its node itself.
    if (QWidget* frame =
            openFrame(QStringLiteral("Frame_Mitarbeiter_") + Mitarbeiter_ID, cls, QStringLiteral("MA - ")))
        if (const auto& load = FrameClassHooks(cls).LoadRecord)
            load(frame, Mitarbeiter_ID);
}

// Follows the pattern of LoadFrame_Arzt: one frame per id, filled by the class's LoadRecord hook
// if there is one.
void TFORM_HF::LoadFrame_Admin_User(const QString& User_ID)
{
    if (User_ID.isEmpty())
        return;
    const QString cls = QStringLiteral("TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl");
    if (QWidget* frame = openFrame(QStringLiteral("FRAME_User_") + User_ID, cls,
                                   QStringLiteral("Benutzerdaten ") + User_ID))
        if (const auto& load = FrameClassHooks(cls).LoadRecord)
            load(frame, User_ID);
}

// The frame is identified by AK_ID alone and the title serves only for display, so a call with the
// same id and another title reaches the same frame.
void TFORM_HF::LoadFrame_HMK_Kategorie_Katalog(const QString& AK_ID, const QString& KatalogTitle)
{
    if (AK_ID.isEmpty())
        return;
    const QString cls = QStringLiteral("TFRAME_Heilmittelkatalog_KategorieListe");
    if (QWidget* frame = openFrame(QStringLiteral("FRAME_Heilmittelkatalog_KategorieListe_") + AK_ID, cls,
                                   QStringLiteral("HMK - ") + KatalogTitle))
        if (const auto& open = FrameClassHooks(cls).OpenKategorieKatalog)
            open(frame, AK_ID, KatalogTitle, QString());
}

void TFORM_HF::LoadFrame_Verordnungen()
{
    QWidget* frame = openFrame(QStringLiteral("FRAME_VERORDNUNGEN"), QStringLiteral("TFRAME_Verordnungen"),
                               QStringLiteral("Übersicht der Verordnungen"));
    // Runs on each call, also for a frame that was open already, and before the focus is set,
    // because focusChild passes over a field that is still disabled. Both helpers accept the null
    // frame of a failed opening.
    triggerChildAction(frame, "InitFrame");
    focusChild(frame, "Edit_Suchen");
}

void TFORM_HF::LoadFrame_Vertraege()
{
    QWidget* frame = openFrame(QStringLiteral("FRAME_VERTRAEGE"), QStringLiteral("TFRAME_Vertraege"),
                               QStringLiteral("Übersicht der Verträge"));
    // The same order as in LoadFrame_Verordnungen: initialise first, then move the focus to the
    // search field.
    triggerChildAction(frame, "InitFrame");
    focusChild(frame, "Edit_Suchen");
}

void TFORM_HF::ShowFrame_MitarbeiterAufgaben()
{
    QWidget* frame =
        openFrame(QStringLiteral("FRAME_MA_Aufgaben"), QStringLiteral("TFRAME_MA_Aufgaben"), QString());
    if (!frame)
        return;
    // Lets the events queued while the frame was being shown be handled before the refresh starts.
    ProcessPendingMessages();
    triggerChildAction(frame, "ExtRefresh");
}

void TFORM_HF::ShowFrame_MitarbeiterKalender()
{
    TOstraDevFrameManager* fm = ActiveFrameManager();
    auto* before =
        fm ? qobject_cast<QWidget*>(fm->FindComponent(QStringLiteral("FRAME_Termine_MA"))) : nullptr;
    // Must be read before openFrame makes the frame visible. A frame that does not exist yet
    // counts as not hidden, so the flag is true only for one that was open and had been put away.
    const bool wasHidden = before && before->isHidden();
    QWidget* frame =
        openFrame(QStringLiteral("FRAME_Termine_MA"), QStringLiteral("TFRAME_Kalender_MA"), QString());
    if (!frame)
        return;
    ProcessPendingMessages();
    // Set ahead of the refresh, so that the code behind ExtRefresh can already read it.
    frame->setProperty("GetHourAfterShow", wasHidden);
    triggerChildAction(frame, "ExtRefresh");
}

void TFORM_HF::LoadDLG_DokumentEdit(const QString& AKunden_ID, int AStandort_ID, const QString& ADokument_ID,
                                    const QString& AKunde)
{
    // The dialog receives its values as strings and by position, so their order must not change;
    // the number and the flag are converted for that reason.
    RunModuleDialog(
        QStringLiteral("TForm_DLG_Dokument_Add"), *this,
        {AKunden_ID, QString::number(AStandort_ID), ADokument_ID, AKunde, QStringLiteral("True")});
}

void TFORM_HF::LoadForm_HMK_Edit_Leistung(const QString& Leistung_ID)
{
    RunModuleDialog(QStringLiteral("TForm_Heilmittelkatalog_Edit_Leistung"), *this, {Leistung_ID});
}

// Lets an administrator delete a customer through the dialog, then tidies the active location: the
// customer's frames are closed and the list frames read again.
void TFORM_HF::LoadFormKundeLoeschen(const QString& Kunden_ID)
{
    if (!OstraBenutzerClass->b_istAdmin) {
        MessageDlg(QStringLiteral("Zum Löschen eines Kunden benötigen Sie Adminrechte!"), mtError, mbOK);
        return;
    }
    RunModuleDialog(QStringLiteral("TForm_DLG_Kunde_Loeschen"), *this,
                    {QString::number(ActiveStandortID()), Kunden_ID});
    TOstraDevFrameManager* fm = ActiveFrameManager();
    // An empty id must not get further: each frame name contains the empty string, so all customer
    // frames would match below.
    if (!fm || Kunden_ID.isEmpty())
        return;
    const QList<QWidget*> frames = fm->FLoadedFrames();
    // Runs over a copy of the list, from the end, while CloseFrame changes the manager's own.
    for (qsizetype i = frames.size() - 1; i >= 0; --i) {
        QWidget* frame = frames.at(i);
        if (frameClassOf(frame).compare(QLatin1String("TFRAME_Kundenstammdaten_OstraDevCtrl"),
                                        Qt::CaseInsensitive) == 0 &&
            frame->objectName().contains(Kunden_ID))
            fm->CloseFrame(frame);
    }
    RefreshCountAktiveVorgaenge();
    // The list is fetched again because the old copy still names the frames just closed. Only
    // frames marked as ListFrame are refreshed; open records are left as they are.
    for (QWidget* frame : fm->FLoadedFrames())
        if (frame->property("ListFrame").toBool())
            triggerChildAction(frame, "ExtRefresh");
}

// --- rights item ---

void TFORM_HF::AddRightsItemAllPopUpMenus(QWidget* FFCTRL)
{
    if (!FFCTRL)
        return;
    // A form's or frame's own pop-up menus: its direct child menus and the menus below it named
    // "PopupMenu..."; the internal menus of controls and the favourites drop-down are not.
    QList<QMenu*> menus;
    for (QMenu* menu : FFCTRL->findChildren<QMenu*>())
        if (!menu->property("NoRightsItem").toBool() &&
            (menu->parent() == FFCTRL || menu->objectName().startsWith(QLatin1String("PopupMenu"))))
            menus << menu;
    // A form without a menu of its own gets one, so that the rights dialog can be reached there
    // too. The custom policy is what makes Qt emit the signal connected below.
    if (menus.isEmpty()) {
        auto* menu = new QMenu(FFCTRL);
        menu->setObjectName(QStringLiteral("PopupMenu"));
        FFCTRL->setContextMenuPolicy(Qt::CustomContextMenu);
        // The menu is the context of the connection and a child of FFCTRL, so both go together and
        // neither captured pointer is used after its object is gone. The position arrives in
        // widget coordinates, while popup expects screen coordinates.
        connect(FFCTRL, &QWidget::customContextMenuRequested, menu,
                [menu, FFCTRL](const QPoint& pos) { menu->popup(FFCTRL->mapToGlobal(pos)); });
        menus << menu;
    }
    QPointer<QWidget> root = FFCTRL;
    for (QMenu* menu : menus) {
        auto* item = new QAction(Action_Load_DLG_Rechte->text(), menu);
        item->setObjectName(QStringLiteral("MenuItem_Rechte"));
        item->setEnabled(Action_Load_DLG_Rechte->isEnabled());
        item->setVisible(Action_Load_DLG_Rechte->isVisible());
        // The item carries the form it belongs to, so a single handler can serve all menus.
        item->setProperty("RightsRoot", QVariant::fromValue<QObject*>(FFCTRL));
        // The copies follow the main action's enabled and visible state. The item is the context,
        // so the connection ends when its menu is deleted.
        connect(Action_Load_DLG_Rechte, &QAction::changed, item, [this, item] {
            item->setEnabled(Action_Load_DLG_Rechte->isEnabled());
            item->setVisible(Action_Load_DLG_Rechte->isVisible());
        });
        connect(item, &QAction::triggered, this,
                [this, item] { CallGuarded([&] { RightsMenuItemClick(item); }); });
        // value(0) gives the first action, or null for an empty menu; inserting before null
        // appends. Either way the item ends up at the top.
        menu->insertAction(menu->actions().value(0), item);
    }
}

void TFORM_HF::RightsMenuItemClick(QAction* Sender)
{
    // Yields null when the property is missing or does not hold a widget, and the click is then
    // ignored.
    auto* root = Sender ? qobject_cast<QWidget*>(Sender->property("RightsRoot").value<QObject*>()) : nullptr;
    if (!root)
        return;
    TFORM_DLG_OBJEKTRECHTE dialog(nullptr);
    dialog.FillObjectList(root);
    if (dialog.ShowModal() != mrOk)
        return;
    // Only a root that has this action is refreshed. For the main window that means FillTreeViews,
    // which shows the changed rights at once.
    if (auto* refresh = root->findChild<QAction*>(QStringLiteral("Action_RefreshAfterRights")))
        refresh->trigger();
}

// --- workplace panel ---

void TFORM_HF::buildWorkplacePanel()
{
    auto* layout = new QVBoxLayout(Panel_Arbeitsplatz);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* buttons = new QWidget(Panel_Arbeitsplatz);
    buttons->setObjectName(QStringLiteral("Panel_ButtonGroup_Arbeitsplatz"));
    auto* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    ButtonGroup_Arbeitsplatz = new QButtonGroup(this);
    ButtonGroup_Arbeitsplatz->setObjectName(QStringLiteral("ButtonGroup_Arbeitsplatz"));
    // The button's id doubles as the index of its page: "Aufgaben" is 0 and "Termine" is 1. The
    // two NewPanel calls below must keep this order, because a click passes the id straight on to
    // SetActiveIndex.
    int index = 0;
    for (const char* caption : {"Aufgaben", "Termine"}) {
        auto* button = new QPushButton(QString::fromUtf8(caption), buttons);
        button->setCheckable(true);
        button->setFixedHeight(32);
        buttonLayout->addWidget(button);
        ButtonGroup_Arbeitsplatz->addButton(button, index++);
    }
    layout->addWidget(buttons);

    OstraDevPanelControl_Arbeitsplatz = new TOstraDevPanelControl(Panel_Arbeitsplatz);
    OstraDevPanelControl_Arbeitsplatz->setObjectName(QStringLiteral("OstraDevPanelControl_Arbeitsplatz"));
    layout->addWidget(OstraDevPanelControl_Arbeitsplatz, 1);
    TOstraDevPCPanel* tasks = OstraDevPanelControl_Arbeitsplatz->NewPanel();
    tasks->setObjectName(QStringLiteral("OstraDevPCPanel_Aufgaben"));
    tasks->SetCaption(QStringLiteral("Aufgaben"));
    TOstraDevPCPanel* appointments = OstraDevPanelControl_Arbeitsplatz->NewPanel();
    appointments->setObjectName(QStringLiteral("OstraDevPCPanel_Termine"));
    appointments->SetCaption(QStringLiteral("Termine"));

    auto* taskLayout = new QVBoxLayout(tasks);
    taskLayout->setContentsMargins(2, 2, 2, 2);
    MonthCalendar_Aufgaben_MA = new QCalendarWidget(tasks);
    MonthCalendar_Aufgaben_MA->setObjectName(QStringLiteral("MonthCalendar_Aufgaben_MA"));
    MonthCalendar_Aufgaben_MA->setLocale(QLocale(QLocale::German, QLocale::Germany));
    MonthCalendar_Aufgaben_MA->setFirstDayOfWeek(Qt::Monday);
    MonthCalendar_Aufgaben_MA->setSelectionMode(QCalendarWidget::SingleSelection);
    MonthCalendar_Aufgaben_MA->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    // The day is clicked; the calendar's own typed date would follow no rule of the program's
    // fields and would not list the day's tasks.
    MonthCalendar_Aufgaben_MA->setDateEditEnabled(false);
    taskLayout->addWidget(MonthCalendar_Aufgaben_MA);
    ComboBox_Aufgaben_MA_Zeitraum = new QComboBox(tasks);
    ComboBox_Aufgaben_MA_Zeitraum->setObjectName(QStringLiteral("ComboBox_Aufgaben_MA_Zeitraum"));
    ComboBox_Aufgaben_MA_Zeitraum->addItem(QStringLiteral("Loading..."));
    // Disabled until real periods are there. The change handler below ignores a disabled box, so
    // filling the list does not open the tasks frame.
    ComboBox_Aufgaben_MA_Zeitraum->setEnabled(false);
    taskLayout->addWidget(ComboBox_Aufgaben_MA_Zeitraum);
    auto box = [&](QCheckBox*& field, const char* name, const char* caption, bool checked) {
        field = new QCheckBox(QString::fromUtf8(caption), tasks);
        field->setObjectName(QString::fromLatin1(name));
        // Before the connection, so that the initial state does not set off the handler and open
        // the tasks frame while the window is still being built.
        field->setChecked(checked);
        taskLayout->addWidget(field);
        connect(field, &QCheckBox::toggled, this,
                [this] { CallGuarded([this] { ShowFrame_MitarbeiterAufgaben(); }); });
    };
    box(CheckBox_ueberfaellige, "CheckBox_ueberfaellige", "überfällige Aufgaben anzeigen", true);
    box(CheckBox_nur_eigene_Aufgaben, "CheckBox_nur_eigene_Aufgaben", "nur eigene Aufgaben anzeigen", true);
    box(CheckBox_Erledigte_Abrufen, "CheckBox_Erledigte_Abrufen", "erledigte Aufgaben anzeigen", false);
    taskLayout->addStretch(1);
    connect(MonthCalendar_Aufgaben_MA, &QCalendarWidget::clicked, this,
            [this] { CallGuarded([this] { ShowFrame_MitarbeiterAufgaben(); }); });
    connect(ComboBox_Aufgaben_MA_Zeitraum, &QComboBox::currentIndexChanged, this, [this] {
        if (ComboBox_Aufgaben_MA_Zeitraum->isEnabled())
            CallGuarded([this] { ShowFrame_MitarbeiterAufgaben(); });
    });

    auto* appointmentLayout = new QVBoxLayout(appointments);
    appointmentLayout->setContentsMargins(2, 2, 2, 2);
    TreeView_Arbeitsplatz_Termine = new QTreeWidget(appointments);
    TreeView_Arbeitsplatz_Termine->setObjectName(QStringLiteral("TreeView_Arbeitsplatz_Termine"));
    TreeView_Arbeitsplatz_Termine->setHeaderHidden(true);
    appointmentLayout->addWidget(TreeView_Arbeitsplatz_Termine);
    // Entries work as in the navigation trees: the item's action is triggered, and an item without
    // one does nothing.
    connect(TreeView_Arbeitsplatz_Termine, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (QAction* action = NavNodeAction(item))
            action->trigger();
    });
    LoadChildren(OstraDevPanelControl_Arbeitsplatz);

    // Button and page are set before the handlers are attached, so building the panel opens no
    // frame.
    ButtonGroup_Arbeitsplatz->button(0)->setChecked(true);
    OstraDevPanelControl_Arbeitsplatz->SetActiveIndex(0);
    OstraDevPanelControl_Arbeitsplatz->OnPanelChange = [this](QObject*) {
        CallGuarded([this] { OstraDevPanelControl_ArbeitsplatzPanelChange(); });
    };
    // idClicked reports clicks and not setChecked calls, so checking a button from code does not
    // come through here.
    connect(ButtonGroup_Arbeitsplatz, &QButtonGroup::idClicked, this,
            [this](int id) { ButtonGroup_ArbeitsplatzButtonClicked(id); });
    OstraDevPanelControl_TreeViews->OnPanelChange = [this](QObject*) {
        // Turning to page 1 of the outer control opens the frame that belongs to the inner page
        // currently selected; its other pages open nothing.
        if (OstraDevPanelControl_TreeViews->ActiveIndex() == 1)
            CallGuarded([this] { OstraDevPanelControl_ArbeitsplatzPanelChange(); });
    };
}

void TFORM_HF::ButtonGroup_ArbeitsplatzButtonClicked(int Index)
{
    // Selecting the page that is already active changes nothing and so would not bring its frame
    // back; the handler is called directly in that case. Otherwise the change of page leads to it
    // through OnPanelChange.
    if (OstraDevPanelControl_Arbeitsplatz->ActiveIndex() == Index)
        CallGuarded([this] { OstraDevPanelControl_ArbeitsplatzPanelChange(); });
    else
        OstraDevPanelControl_Arbeitsplatz->SetActiveIndex(Index);
}

// Shows the frame that goes with the inner page: index 1 the calendar, anything else the tasks.
// Without an active frame manager there is nowhere to show it.
void TFORM_HF::OstraDevPanelControl_ArbeitsplatzPanelChange()
{
    if (!ActiveFrameManager())
        return;
    if (OstraDevPanelControl_Arbeitsplatz->ActiveIndex() == 1)
        ShowFrame_MitarbeiterKalender();
    else
        ShowFrame_MitarbeiterAufgaben();
}
