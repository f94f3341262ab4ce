/*
 * Builds one tile per waiting customer, keeps its tick boxes in step with the customer's data and
 * passes what staff ticked on to the controller. The customers belong to the controller's list;
 * m_rows links grid rows to their prescriptions, services and courses by plain pointers. A click
 * changes a box, selectedAusBoxen copies the boxes into the services' Selected flags, and saving
 * calls SaveKunde and then closes the tile. Closing a tile runs GridBeforeClose, which must drop
 * the row links before the customer leaves the controller's list. Handlers that let messages run
 * or open windows hold QPointers, because the tile, frame or controller may be gone afterwards.
 */
#include "checkin/checkinout/frame_auswahlcheckin.h"

#include "checkin/checkinout/checkinout.h"
#include "checkin/tageslistehook.h"
#include "components/classregistry.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "components/tilegrid/ostradevgridcollection.h"
#include "core/data/functions_global.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "platform/application.h"
#include "platform/connection.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "prescriptions/overview/form_rezeptdetails.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace CheckIn;

namespace {

const QString ActionMeldungsliste = QStringLiteral("Action_ShowHideMeldungsliste");
// These two values only choose between the two drawings in meldungslisteImage; the one in use is
// also kept in the action's ImageIndex property.
constexpr int ImageRuhe = 6;
constexpr int ImageWartend = 7;

// The check-in list's image: a list of three lines; while customers wait, every second tick draws
// it in signal colours.
QIcon meldungslisteImage(int ImageIndex)
{
    const bool wartend = ImageIndex == ImageWartend;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(wartend ? QColor(0xa0, 0x30, 0x00) : QColor(0x5a, 0x5a, 0x5a), 1));
    p.setBrush(wartend ? QColor(0xff, 0x9a, 0x1f) : QColor(0xf0, 0xf0, 0xf0));
    p.drawRect(1, 1, 13, 13);
    p.setPen(QPen(wartend ? QColor(0xff, 0xff, 0xff) : QColor(0x30, 0x40, 0x60), 2));
    for (const int y : {5, 8, 11})
        p.drawLine(4, y, 11, y);
    return QIcon(pixmap);
}

// Shows the image on the action and, since the main tool bar shows texts only, lets the action's
// tool bar buttons show it beside their text.
void setMeldungslisteImage(QAction* Action, int ImageIndex)
{
    Action->setProperty("ImageIndex", ImageIndex);
    Action->setIcon(meldungslisteImage(ImageIndex));
    // An action can sit in menus as well as tool bars. Only tool bars have a button for it, so
    // both casts may fail and other holders are passed over.
    for (QObject* o : Action->associatedObjects())
        if (auto* bar = qobject_cast<QToolBar*>(o))
            if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(Action)))
                button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

// The result completes the group row's text "Alle Leistungen des ": type 1 gives "Alle Leistungen
// des Reharezepts". A type number without a case of its own is shown as a contract with its model
// name.
QString artText(const TRezept& r)
{
    switch (r.RezeptArtID) {
    case 1:
        return QStringLiteral("Reharezepts");
    case 2:
        return QStringLiteral("Funktionstrainingsrezepts");
    case 3:
        return QStringLiteral("Physiotherapierezept");
    case 5:
        return QStringLiteral("Ergotherapierezept");
    default:
        return QStringLiteral("Vertrages: ") + CheckIn::TKunde::QuoteNonEmptyStr(r.ModellName);
    }
}

// The order of the tests matters: a flat rate has no count to show, and a contract is counted
// against DPZ, so the remaining quantity is looked at only for what is neither.
QString mengeText(const TLeistung2& l)
{
    if (l.istFlatrate)
        return QStringLiteral("Flatrate");
    // With DPZ 8, Zaehler 3 and TNdW 1 this reads "noch 5 von 7", followed by the period word in
    // DPZ_Uebrig.
    if (l.istVertrag())
        return QStringLiteral("noch ") + QString::number(l.DPZ - l.Zaehler) + QStringLiteral(" von ") +
               QString::number(l.DPZ - l.TNdW) + QLatin1Char(' ') + l.DPZ_Uebrig;
    // The weekly figure is capped by what is left in total: with DPZ 3 and TNdW 1, a Restmenge of
    // 10 shows 2 for this week, but a Restmenge of 1 shows 1. Zero or less falls through to the
    // used-up text.
    if (l.Restmenge > 0)
        return QStringLiteral("noch ") + QString::number(l.Restmenge) + QStringLiteral(" Einheiten (") +
               QString::number(std::min(l.Restmenge, l.DPZ - l.TNdW)) + QStringLiteral(" in dieser Woche)");
    return QStringLiteral("Alle ") + QString::number(l.Verordnungsmenge) +
           QStringLiteral(" Einheiten verbraucht");
}

TCheckBoxStyle boxStyle()
{
    return cbsSTANDARD;
}

} // namespace

TFRAME_AuswahlCheckIN::TFRAME_AuswahlCheckIN(QWidget* parent) : TFRAME_DEFAULT_FORM_OstraDevCtrl(parent)
{
    SetFrameTitle(QStringLiteral("Zu diesen Kunden werden weitere Angaben benötigt"));
    Scrollbox = new TOstraDevGridCollection(this);
    Scrollbox->setObjectName(QStringLiteral("Scrollbox"));
    Scrollbox->CheckBoxStyle = boxStyle();
    PageLayout()->addWidget(Scrollbox, 1);

    PopupMenu_Grids = new QMenu(this);
    PopupMenu_Grids->setObjectName(QStringLiteral("PopupMenu_Grids"));
    // Builds a menu entry whose handler receives the tile in m_popupGrid, the one the mouse was
    // last pressed on. Without such a tile the entry does nothing.
    const auto item = [this](const char* name, const QString& caption, auto handler) {
        QAction* a = PopupMenu_Grids->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler] {
            if (m_popupGrid)
                (this->*handler)(m_popupGrid);
        });
        return a;
    };
    MenuItem_Kundenformular = item("MenuItem_Kundenformular", QStringLiteral("Kundenformular öffnen"),
                                   &TFRAME_AuswahlCheckIN::KundenformularOeffnen);
    MenuItem_Bemerkungen = item("MenuItem_Bemerkungen", QStringLiteral("Bemerkungen Öffnen"),
                                &TFRAME_AuswahlCheckIN::BemerkungenOeffnen);
    PopupMenu_Grids->addSeparator();
    MenuItem_Rezept = PopupMenu_Grids->addAction(QStringLiteral("Rezept Öffnen"));
    MenuItem_Rezept->setObjectName(QStringLiteral("MenuItem_Rezept"));
    // The entry has no action; shown enabled it would look like a click that got lost.
    MenuItem_Rezept->setEnabled(false);
    MenuItem_Besuchshistorie = item("MenuItem_Besuchshistorie", QStringLiteral("Besuchshistorie"),
                                    &TFRAME_AuswahlCheckIN::BesuchshistorieOeffnen);
    PopupMenu_Grids->addSeparator();
    MenuItem_NeuPruefen =
        item("MenuItem_NeuPruefen", QStringLiteral("Neu Prüfen"), &TFRAME_AuswahlCheckIN::NeuPruefen);
    Scrollbox->PopupMenu = PopupMenu_Grids;

    Scrollbox->OnCellClick = [this](QObject* sender, TGridCell* cell) {
        // The static cast relies on the collection passing the tile itself as sender; CellClick
        // tests only for null.
        CallGuarded([&] { CellClick(static_cast<TGridControl*>(sender), cell); });
    };
    Scrollbox->OnLockedCheckboxClick = [this](TGridCell* cell) { return LockedCheckboxClick(cell); };
    Scrollbox->OnGridCloseQuery = [this](TGridControl* g, bool& canClose) { GridCloseQuery(g, canClose); };
    Scrollbox->OnGridBeforeClose = [this](TGridControl* g) { GridBeforeClose(g); };
    Scrollbox->OnTitleButtonClick = [this](QObject* s) {
        // The sender is the tile's title button or the tile itself.
        QObject* o = s;
        // Climbs the parents until a tile is found, so a click on the button and one on the tile
        // end in the same handler. A sender outside any tile is ignored.
        while (o && !dynamic_cast<TGridControl*>(o))
            o = o->parent();
        if (auto* g = dynamic_cast<TGridControl*>(o))
            CallGuarded([&] { TitleButtonClick(g); });
    };
    // Must be set before a menu entry is triggered, since the entries read their tile from here. A
    // sender that is no tile clears it, and the entries then do nothing.
    Scrollbox->OnGridMouseDown = [this](QObject* s, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        m_popupGrid = dynamic_cast<TGridControl*>(s);
    };

    // Only saving is a tool of this frame.
    ToolButton_New->setVisible(false);
    ToolButton_Cancel->setVisible(false);
    ToolButton_Delete->setVisible(false);
    for (QAction* a : ToolBar_Buttons->actions())
        if (a->isSeparator())
            a->setVisible(false);
    ToolButton_Save->setProperty("ImageIndex", 1);
    connect(ToolButton_Save, &QToolButton::clicked, this,
            [this] { CallGuarded([this] { ToolButton_SaveClick(); }); });

    Timer_InfoCheckIn_Loaded = new QTimer(this);
    // The image changes at each tick, so one full blink takes a second.
    Timer_InfoCheckIn_Loaded->setInterval(500);
    connect(Timer_InfoCheckIn_Loaded, &QTimer::timeout, this, [this] { TimerTick(); });
    Timer_InfoCheckIn_Loaded->start();
}

// Puts the resting image back, otherwise the action could keep the signal colours with no timer
// left to change them. The main window may already be gone at shutdown, hence the test.
TFRAME_AuswahlCheckIN::~TFRAME_AuswahlCheckIN()
{
    Timer_InfoCheckIn_Loaded->stop();
    if (FORM_HF)
        if (QAction* a = FORM_HF->WindowAction(ActionMeldungsliste))
            setMeldungslisteImage(a, ImageRuhe);
}

// A controller set on the frame takes precedence over the main window's. The result is null when
// there is neither, or when the main window's object is of another class, so callers test it.
TCheckInOut* TFRAME_AuswahlCheckIN::CheckInOut() const
{
    if (m_controller)
        return m_controller;
    return FORM_HF ? dynamic_cast<TCheckInOut*>(FORM_HF->CheckInOut) : nullptr;
}

// Returns -1 when there is no controller, which keeps that case apart from an empty list (0).
int TFRAME_AuswahlCheckIN::GetCount_Meldungsliste() const
{
    const TCheckInOut* c = CheckInOut();
    return c ? c->KundenCount() : -1;
}

CheckIn::TKunde* TFRAME_AuswahlCheckIN::kundeOf(const TGridControl* Grid) const
{
    const TCheckInOut* c = CheckInOut();
    return c && Grid ? c->FindKunde(Grid->SourceID) : nullptr;
}

TGridControl* TFRAME_AuswahlCheckIN::GridOf(const QString& Kunden_ID) const
{
    for (int i = 0; i < Scrollbox->GetGridsCount(); ++i)
        if (TGridControl* g = Scrollbox->GetGrid(i); g && g->SourceID == Kunden_ID)
            return g;
    return nullptr;
}

// Kunde must outlive its tile, because the rows keep plain pointers to its prescriptions, services
// and courses until GridBeforeClose removes them.
void TFRAME_AuswahlCheckIN::AddKunde(CheckIn::TKunde& Kunde)
{
    TGridControl* g = Scrollbox->CreateGrid(Kunde.KundeName);
    g->StandortID = Kunde.intStandort_ID();
    // The customer id is the tile's only link to the customer: kundeOf and GridOf both search by
    // it, so no customer pointer is stored in the tile.
    g->SourceID = Kunde.strKunden_ID;
    g->TimeStamp = Kunde.checkInZeit;
    TGridTitleButton* b = g->TitleButton();
    b->SetCaption(QStringLiteral("Bemerkungen Öffnen"));
    b->SetFontStyle(TFontStyles().Include(fsBold));
    if (Kunde.HatBemerkungen()) {
        b->FontColor = clRed;
        b->BlinkMode = true;
        g->BlinkTitleButton = true;
    }
    // The four columns fix the layout of the rows below: each row adds one cell per column in this
    // order, with ctBlank where nothing is shown. Other methods fetch the box as GetCell(1, i), so
    // it has to stay in the second column.
    g->AddColumn(QStringLiteral("Leistung"), 200, false, taCenter,
                 QStringLiteral("Die Hauptkategorie (Klicken um Leistungsverlauf anzuzeigen)"));
    g->AddColumn(QStringLiteral("X"), 24, false, taCenter,
                 QStringLiteral("Klicken um Leistung an- oder abzuwählen"));
    g->AddColumn(QStringLiteral("Beschreibung der Leistung"), 0, true, taCenter,
                 QStringLiteral("Erklärung des Heilmittels oder der Vertragsleistung (wenn verfügbar)"));
    g->AddColumn(QStringLiteral("Durchführung"), 200, false, taCenter,
                 QStringLiteral("Die noch erlaubte Anzahl Teilnahmen (im Zeitraum oder insgesamt)"));

    for (const auto& rp : Kunde.RezeptListe) {
        TRezept& r = *rp;
        TGridRow* group = g->AddGroupRow();
        group->Data = &r;
        // A group row is entered without a service. That keeps its collective box out of Selected,
        // while a click on its text can still open the prescription.
        m_rows.insert(group, TRowInfo{&r, nullptr, nullptr});
        group->AddCell(ctText, r.RezeptArt);
        // With a single service the collective box would only repeat that service's own box, so
        // the cell stays blank.
        if (r.getAnzLeistungen() == 1) {
            group->AddCell(ctBlank);
        } else {
            TGridCell* box = group->AddCell(ctCheckbox);
            box->Hint = QStringLiteral("Alle nicht gesperrten Leistungen einchecken");
        }
        group->AddCell(ctText, QStringLiteral("Alle Leistungen des ") + artText(r));
        group->AddCell(ctBlank);
        for (const auto& lp : r.Leistungen2) {
            TLeistung2& l = *lp;
            TGridRow* row = g->AddRow();
            row->Data = &r;
            m_rows.insert(row, TRowInfo{&r, &l, nullptr});
            row->AddCell(ctBlank);
            TGridCell* box = row->AddCell(ctCheckbox);
            if (l.Warnungen != 0) {
                // The hint carries the reasons for the lock, and LockedCheckboxClick later splits
                // this same text into lines for its question. A change to the format of
                // WarnungenText must be matched there.
                box->SetCheckedState(csLocked);
                box->Hint = WarnungenText(r, l);
            } else {
                box->SetCheckedState(csUnchecked);
                box->Hint = QStringLiteral("Klicken um Leistung an/abzuwählen");
            }
            row->AddCell(ctText, l.Heilmittel);
            row->AddCell(ctText, mengeText(l));
        }
    }
    // The course heading is not entered in m_rows; looking it up gives an empty TRowInfo, so
    // clicks on it do nothing.
    if (Kunde.getAnzKurseHeute() > 0) {
        TGridRow* group = g->AddGroupRow();
        group->AddCell(ctText, QStringLiteral("Teilnahme am Kurs"));
        group->AddCell(ctBlank);
        group->AddCell(ctBlank);
        group->AddCell(ctBlank);
        TCheckInOut* c = CheckInOut();
        for (const auto& kp : Kunde.Kursliste) {
            TKursData& k = *kp;
            if (!k.KursHeute)
                continue;
            if (c) {
                // One query per course of today. When it finds no name, or there is no controller,
                // the Kursname already in the data is shown.
                const QVariant name = c->Connection().SelectValue(
                    QStringLiteral("SELECT k.Bezeichnung FROM tab_kurs_serien s INNER JOIN tab_kurse k "
                                   "USING(Kurs_ID,Standort_ID) WHERE s.Serien_ID=") +
                    sqlfString(k.Serien_ID, true) + QStringLiteral(" AND s.Standort_ID=") +
                    QString::number(c->AktiverStandort()));
                if (name.isValid() && !name.isNull())
                    k.Kursname = name.toString();
            }
            TGridRow* row = g->AddRow();
            m_rows.insert(row, TRowInfo{nullptr, nullptr, &k});
            row->AddCell(ctBlank);
            row->AddCell(ctCheckbox);
            // In this format "nn" means minutes, so a course at half past nine ends in "09:30".
            TGridCell* text = row->AddCell(ctText, k.Kursname + QLatin1Char(' ') +
                                                       FormatDateTime(QStringLiteral("hh:nn"), k.UhrzeitAb));
            text->FontStyle = TFontStyles().Include(fsBold);
            row->AddCell(ctBlank);
        }
    }
    Scrollbox->ArrangeGrids();
}

// The boxes are the source and Selected is the copy. A locked box counts as not selected, and
// course and group rows are skipped because they have no service. Saving calls this again, so it
// does not depend on an earlier click having been copied.
void TFRAME_AuswahlCheckIN::selectedAusBoxen(TGridControl* Grid)
{
    for (int i = 0; i < Grid->GetRowCount(); ++i) {
        const TRowInfo info = m_rows.value(Grid->GetGridRow(i));
        TGridCell* box = Grid->GetCell(1, i);
        if (info.Leistung && box)
            info.Leistung->Selected = box->CheckedState() == csChecked;
    }
    Grid->GroupsCheckedAllUpdate();
}

void TFRAME_AuswahlCheckIN::CellClick(TGridControl* Grid, TGridCell* Cell)
{
    if (!Grid || !Cell)
        return;
    TGridRow* row = Grid->GetCellGridRow(Cell);
    const TRowInfo info = m_rows.value(row);
    if (Cell->CellType == ctCheckbox) {
        if (info.Kurs) {
            // The state is read as the click has left it: checked here means the course has just
            // been ticked.
            const bool an = Cell->CheckedState() == csChecked;
            info.Kurs->KursSelected = an;
            for (int i = 0; i < Grid->GetRowCount(); ++i) {
                const TRowInfo other = m_rows.value(Grid->GetGridRow(i));
                TGridCell* box = Grid->GetCell(1, i);
                // A box still locked is left alone, so ticking a course never overrides a warning
                // that staff have not dealt with.
                if (!other.Leistung || !box || box->CellType != ctCheckbox || box->CheckedState() == csLocked)
                    continue;
                // The course's RKV_ID may name the prescription by either of its two ids, and only
                // a row that matches neither is skipped. Rezept can be used without a test because
                // rows with a service are entered with their prescription.
                if (other.Rezept->strRezept_ID != info.Kurs->RKV_ID &&
                    other.Rezept->Verordnung_ID != info.Kurs->RKV_ID)
                    continue;
                // A box that was locked and then released goes back to locked when the course is
                // unticked, so its warning counts again. Example: ticking the course checks a free
                // box and a released one; unticking leaves the first unchecked and the second
                // locked.
                if (box->RememberedState() == csLocked && !an)
                    box->SetCheckedState(csLocked);
                else
                    box->SetCheckedState(an ? csChecked : csUnchecked);
            }
        }
        // Has to come after the course has changed other boxes, or their new states would be
        // missing from Selected.
        selectedAusBoxen(Grid);
        Grid->update();
        return;
    }
    // A click beside the boxes opens the prescription's details. Course rows have no prescription,
    // so nothing opens for them.
    if (info.Rezept && (!row || row->GroupState || Grid->GetCellCol(Cell) != 1)) {
        CheckIn::TKunde* k = kundeOf(Grid);
        TCheckInOut* c = CheckInOut();
        TForm_RezeptDetails details(this, c ? &c->Connection() : nullptr);
        details.setWindowTitle(QStringLiteral("Details zum Rezept "));
        // The tile's caption was set from the customer's name and stands in when the customer is
        // no longer in the list.
        details.LoadDetails(k ? k->KundeName : Grid->Caption(), info.Rezept->strRezept_ID,
                            info.Rezept->RezeptArtID, Grid->StandortID);
    }
}

// Answers true when the warning may be passed over: at once if paramNoWarnQuery turns the question
// off, otherwise only if staff choose to ignore it. Cancelling or closing the dialog gives false.
bool TFRAME_AuswahlCheckIN::LockedCheckboxClick(TGridCell* Cell)
{
    const TCheckInOut* c = CheckInOut();
    if (c && c->paramNoWarnQuery)
        return true;
    // The reasons' lines end in LF CR, the last one too: no indented empty line after it.
    QStringList lines;
    // A hint of "A\n\rB\n\r" becomes two indented lines, A and B.
    for (const QString& line : Cell->Hint.split(QStringLiteral("\n\r"), Qt::SkipEmptyParts))
        lines << QLatin1Char('\t') + line;
    return MessageDlg(QStringLiteral("Diese Leistung sollte nicht eingecheckt werden denn:\r\n\n") +
                          lines.join(QLatin1Char('\n')),
                      mtWarning, mbCancel | mbIgnore) == mrIgnore;
}

void TFRAME_AuswahlCheckIN::GridCloseQuery(TGridControl* Grid, bool& CanClose)
{
    CanClose = MessageDlg(Grid->Caption() + QStringLiteral(" wirklich aus der Meldungsliste entfernen?"),
                          mtWarning, mbYesNo) == mrYes;
}

void TFRAME_AuswahlCheckIN::GridBeforeClose(TGridControl* Grid)
{
    // The links go first, while the rows can still be listed. Left in place, they would point into
    // a customer that the controller is about to drop.
    for (int i = 0; i < Grid->GetRowCount(); ++i)
        m_rows.remove(Grid->GetGridRow(i));
    // During a recheck the controller is told not to close the frame even if the list is now
    // empty; NeuPruefen decides that at its end.
    if (TCheckInOut* c = CheckInOut())
        c->RemoveMeldungsliste(Grid->SourceID, !m_neuPruefen);
}

void TFRAME_AuswahlCheckIN::TitleButtonClick(TGridControl* Grid)
{
    BemerkungenOeffnen(Grid);
}

void TFRAME_AuswahlCheckIN::KundenformularOeffnen(TGridControl* Grid)
{
    if (FORM_HF)
        FORM_HF->LoadFrame_Kunde(Grid->SourceID, Grid->StandortID, QString());
}

void TFRAME_AuswahlCheckIN::BemerkungenOeffnen(TGridControl* Grid)
{
    TCheckInOut* c = CheckInOut();
    if (!c)
        return;
    // The tile may be closed while the remarks are shown; the QPointer is then null and there is
    // nothing left to repaint.
    const QPointer<TGridControl> g = Grid;
    const bool offen = c->ShowBemerkungen(Grid->SourceID, Grid->StandortID);
    if (!g)
        return;
    TGridTitleButton* b = g->TitleButton();
    // Sets the button from the answer of ShowBemerkungen: true keeps it red and blinking, false
    // makes it black and still.
    b->FontColor = offen ? clRed : clBlack;
    b->BlinkMode = offen;
    g->BlinkTitleButton = offen;
    b->update();
}

void TFRAME_AuswahlCheckIN::BesuchshistorieOeffnen(TGridControl* Grid)
{
    ShowBesuchshistorie(this, Grid->StandortID, {Grid->SourceID});
}

// Removes the customer and runs the check from the start, as if the customer had just arrived. The
// id is copied first because the tile holding it is closed before it is needed.
void TFRAME_AuswahlCheckIN::NeuPruefen(TGridControl* Grid)
{
    const QPointer<TCheckInOut> c = CheckInOut();
    const QPointer<TFRAME_AuswahlCheckIN> self = this;
    const QString kunde = Grid->SourceID;
    // The frame stays open for the customer's new tile, even when it was the last one.
    m_neuPruefen = true;
    Scrollbox->CloseGrid(Grid);
    m_neuPruefen = false;
    ProcessPendingMessages();
    if (!c)
        return;
    c->forceBringToFront = true;
    c->forceSilentCheckIn = true;
    // The destructor clears both flags on leaving the method, also when CheckKunde throws.
    // Otherwise later check-ins would stay without their jingles.
    struct Reset
    {
        QPointer<TCheckInOut> c;
        ~Reset()
        {
            if (c) {
                c->forceBringToFront = false;
                c->forceSilentCheckIn = false;
            }
        }
    } reset{c};
    // NaN is passed in place of a time; the old tile's time stamp is not carried over.
    c->CheckKunde(kunde, std::numeric_limits<double>::quiet_NaN());
    // If the recheck put nobody back in the list, for instance after a direct check-in, the frame
    // that was kept open for the new tile is closed here.
    if (self && c->KundenCount() == 0 && self->isVisible())
        self->Close();
}

void TFRAME_AuswahlCheckIN::ToolButton_SaveClick()
{
    TCheckInOut* c = CheckInOut();
    if (!c)
        return;
    // Works on a copy of the ids, because closing a tile takes its customer out of the
    // controller's list. Customer and tile are looked up afresh in each turn and skipped if either
    // is gone.
    QStringList kunden;
    for (const auto& k : c->Kunden())
        kunden << k->strKunden_ID;
    bool erster = false;
    bool angekreuzt = false;
    QString letzter;
    int letzterStandort = 0;
    for (int i = kunden.size() - 1; i >= 0; --i) {
        CheckIn::TKunde* k = c->FindKunde(kunden[i]);
        TGridControl* g = GridOf(kunden[i]);
        if (!k || !g)
            continue;
        selectedAusBoxen(g);
        // Gathered over all customers and before SaveKunde, so the message below appears only if
        // no service was ticked on any tile.
        for (const auto& r : k->RezeptListe)
            angekreuzt = angekreuzt || r->getAnzLeistungenSelected() > 0;
        const int result = c->SaveKunde(*k, erster);
        // A customer with nothing recorded keeps the tile. The other two results both close it,
        // but only a written visit counts for the day list.
        if (result == TCheckInOut::SaveNichts)
            continue;
        if (result == TCheckInOut::SaveGespeichert) {
            // The loop runs from the end of the list, so this ends as the saved customer nearest
            // its start: with A, B and C, where A and C are saved, it holds A.
            letzter = kunden[i];
            letzterStandort = g->StandortID;
        }
        try {
            // Closing also removes the customer through GridBeforeClose, so k must not be used
            // after this. The location was read from the tile beforehand for the same reason.
            Scrollbox->CloseGrid(g);
        } catch (const Exception& e) {
            throw Exception(QStringLiteral("SavML Fehler:\r\n") + e.Message());
        }
    }
    if (!angekreuzt && !kunden.isEmpty()) {
        MessageDlg(QStringLiteral("Es ist keine Leistung angekreuzt. Bitte kreuzen Sie an, was eingecheckt "
                                  "werden soll."),
                   mtInformation, mbOK);
        return;
    }
    // Also reached when services were ticked but no visit was written, for instance because the
    // customer was checked in elsewhere meanwhile; the day list is then left as it is.
    if (letzter.isEmpty())
        return;
    // The selection closed with its last customer: the day list shows who came in.
    if (c->KundenCount() == 0)
        c->ShowTagesliste();
    c->RefreshTagesliste(letzter, letzterStandort);
}

// Does nothing while the main window or the action is missing or the action is disabled; the image
// then stays as it was last set.
void TFRAME_AuswahlCheckIN::TimerTick()
{
    if (!FORM_HF)
        return;
    QAction* a = FORM_HF->WindowAction(ActionMeldungsliste);
    if (!a || !a->isEnabled())
        return;
    m_blink = !m_blink;
    setMeldungslisteImage(a, m_blink ? ImageWartend : ImageRuhe);
}

void RegisterAuswahlCheckIN()
{
    RegisterClass<TFRAME_AuswahlCheckIN>(QString::fromLatin1(TFRAME_AuswahlCheckIN::ClassNameText));
}
