// The management page of every prescription page: provision for billing, course assignment,
// receipt number, additional billing information, the finished state and the billing history.

#include "components/grid/ostradevdbgrid.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/rezeptlocks.h"
#include "core/data/sqlhelpers.h"
#include "customers/record/kurszuordnunghook.h"
#include "platform/adoquery.h"
#include "platform/dbradiogroup.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/transaction.h"
#include "prescriptions/checkar.h"
#include "prescriptions/frame_rezept_default.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLayout>

#include <cmath>
#include <functional>

namespace {

// Kinds 1 and 2 are the ones the page can bill. The buttons for provision, receipt number and
// additional information depend on this test.
bool isRehaFunktion(int kind)
{
    return kind == 1 || kind == 2;
}

void errorBox(const QString& text)
{
    MessageDlg(text, mtError, mbOK);
}

// The line the provision's message gets for the bound contracts ended, naming the days they really
// end on: an end in a break between runtime rows is earlier than the billing day.
QString vertragBeendetZeile(const QList<TDateTime>& enden)
{
    // The list must hold at least one date, because first() here and takeLast() below need an
    // element; Bereitstellen_Rezept calls this only after testing isEmpty().
    if (enden.size() == 1)
        return QStringLiteral("\n\rDer verknüpfte Vertrag wird zum ") + DateToStr(enden.first()) +
               QStringLiteral(" beendet.");
    QStringList tage;
    for (const TDateTime ende : enden)
        tage << QStringLiteral("zum ") + DateToStr(ende);
    // The last entry is taken off so that it can follow "und": three ends a, b and c read "zum a,
    // zum b und zum c".
    const QString letzter = tage.takeLast();
    return QStringLiteral("\n\rDie verknüpften Verträge werden ") + tage.join(QStringLiteral(", ")) +
           QStringLiteral(" und ") + letzter + QStringLiteral(" beendet.");
}

} // namespace

// The checker is kept as a direct child of the page and found again by its object name. The name
// holds the prescription's id and location, so a page that moves on to another prescription gets a
// new checker instead of the state of the previous one. Callers may fetch it repeatedly and still
// work on the same instance.
TCheckAr* TFRAME_Rezept_DEFAULT::GetCheckArInstance()
{
    const QString id = GetRezept_ID();
    const int standort = GetRezeptStandort_ID();
    const QString name = QStringLiteral("CheckArInstance_") + id + QString::number(standort);
    if (auto* checker = findChild<TCheckAr*>(name, Qt::FindDirectChildrenOnly))
        return checker;
    TCheckAr* checker = CreateCheckAr(this, id, standort);
    checker->setObjectName(name);
    return checker;
}

void TFRAME_Rezept_DEFAULT::ButtonGroup_VerwaltungButtonClicked(int Index)
{
    TADOQuery& q = *ADOQuery_Rezept();
    const bool current = q.Active() && !q.IsEmpty();
    // The loaded row decides the kind. Without one, the page's own Rezept_RezeptType stands in, so
    // the provision button can still refuse a kind that cannot be billed.
    const int kind = current ? q.FieldByName(QStringLiteral("RezeptArtID")).AsInteger() : Rezept_RezeptType;
    const TRezeptAbrechnungServices& billing = RezeptAbrechnungServices();
    // Receipt number and billing notes: Rehasport and Funktionstraining only.
    const auto billingDialog = [&](bool available, const std::function<void()>& show) {
        // Without a row, or for another kind, the button does nothing and shows no message.
        if (!current || !isRehaFunktion(kind))
            return;
        // The billing services are replaceable functions and may be unset. That is tested before
        // IsCustomerSaved(), so an unavailable function is reported whatever the state of the
        // customer record.
        if (!available)
            ShowNochNichtVerfuegbar(ButtonGroup_Verwaltung->Button(Index)->text());
        else if (IsCustomerSaved())
            show();
    };
    switch (Index) {
    case 0:
        // Unlike the receipt number and the additional information, the provision tells the user
        // why it refuses. Abort() leaves the handler by an exception, so nothing after it runs.
        if (!isRehaFunktion(kind)) {
            errorBox(QStringLiteral("Abrechnung z.Z. nur für Rehasport und Funktionstraining möglich!"));
            Abort();
        }
        if (!billing.BereitstellungAvailable()) {
            ShowNochNichtVerfuegbar(ButtonGroup_Verwaltung->Button(Index)->text());
            return;
        }
        // NullDate leaves the choice of the billing day to Bereitstellen_Rezept.
        if (IsCustomerSaved())
            Bereitstellen_Rezept(NullDate);
        break;
    case 1:
        Open_Kurszuweisung();
        break;
    case 2:
        billingDialog(bool(billing.ShowBelegnummer),
                      [&] { billing.ShowBelegnummer(this, GetRezept_ID(), GetRezeptStandort_ID()); });
        break;
    case 3:
        billingDialog(bool(billing.ShowZusatzinfos), [&] {
            billing.ShowZusatzinfos(this, GetRezept_ID(), GetRezeptStandort_ID(),
                                    q.FieldByName(QStringLiteral("Kunden_ID")).AsString(), QString());
        });
        break;
    case 4:
        Set_RezeptFertig();
        break;
    default:
        break;
    }
}

// Decides whether the prescription may be provided for billing, and reports the reason if not. The
// conditions are tested in order and the first one that fails ends the check, so the user sees one
// message at a time. It is more than a query: for a prescription already provided it can withdraw
// the existing provision on the way.
bool TFRAME_Rezept_DEFAULT::Check_Bereitstellung()
{
    TCheckAr* checker = GetCheckArInstance();
    TArInfo info;
    if (!checker->GetArInfo(info))
        return false;
    // The texts below are joined on without a space, so the caption has to bring its own
    // separator.
    const QString caption = checker->GetCaptionLeistung(true);
    if (!info.istAktiv) {
        errorBox(QStringLiteral("Das Kundenkonto muss aktiv sein (Kundenstammdaten)!"));
        return false;
    }
    if (info.istFertig) {
        errorBox(caption + QStringLiteral("ist auf fertig gesetzt!"));
        return false;
    }
    if (info.istEndabgerechnet) {
        errorBox(caption + QStringLiteral("ist bereits endabgerechnet!"));
        return false;
    }
    if (info.wirdAbgerechnet) {
        errorBox(caption + QStringLiteral("befindet sich gerade in der Abrechnung!"));
        return false;
    }
    // Visits must exist and some must be new since the last billing. With 12 in total and 0 new,
    // the message at the end speaks of the last billing; with 0 in total it says that none are
    // entered.
    if (info.AnzTNtotal > 0 && info.AnzTNneu > 0) {
        if (info.istBereitgestellt) {
            // A corrected prescription that is already provided can be withdrawn only by users
            // with the billing right. Others leave through Abort(), which also ends the calling
            // Bereitstellen_Rezept.
            if (IsKorrigiert() && !m_abrechnungsrecht) {
                MessageDlg(
                    QStringLiteral("Die Verodnung ist bereits korrigiert und zur Abrechnung "
                                   "bereitgestellt.\n\rRücknahme der Bereitstellung nur durch berechtigte "
                                   "Benutzer!"),
                    mtInformation, mbOK);
                Abort();
            }
            // The code is asked for only after a yes, because || stops at the first condition that
            // is true.
            if (MessageDlg(caption +
                               QStringLiteral("ist schon zur Abrechnung bereitgestellt.\n\rBereitstellung "
                                              "zurücknehmen?"),
                           mtConfirmation, mbYesNo) != mrYes ||
                !ConfirmByCode(QStringLiteral("Bereitstellung zurücknehmen"),
                               QStringLiteral("Um die Bereitstellung zurückzunehmen")))
                return false;
            // The withdrawal takes effect here, before the status check and the dialog. If either
            // of them ends without a new provision, nothing in this page restores the old one.
            if (!checker->BereitstellungZuruecknehmen()) {
                errorBox(QStringLiteral("Die Bereitstellung konnte nicht zurückgenommen werden!"));
                return false;
            }
        }
        // A status that cannot be read has been reported; the check stops there.
        if (!checker->LoadVOStatus())
            return false;
        // The checker works on the status just loaded by LoadVOStatus(), so the order of the two
        // calls matters.
        if (checker->CheckVoStatus())
            return true;
        // TakeErrorList() hands over ownership, so the list is freed when this method ends. A
        // missing list counts as no errors; otherwise the result of showing the list decides
        // whether the provision goes on.
        std::unique_ptr<TCheckArErrors> errors = checker->TakeErrorList();
        if (!errors)
            return true;
        errors->SetGridCaption(
            QStringLiteral("Fehlerhafte Angaben in der Verordnung vom ") +
            ADOQuery_Rezept()->FieldByName(QStringLiteral("Ausstellungsdatum")).DisplayText());
        return errors->CheckErrorCountAndShow();
    }
    errorBox(info.AnzTNtotal > 0 ? QStringLiteral("Keine Teilnahmen seit der letzten Abrechnung!")
                                 : QStringLiteral("Keine Teilnahmen eingetragen!"));
    return false;
}

// Finds the day of the latest visit of this prescription at its location, as the proposal for the
// billing day. It uses a query of its own, so the page's current row stays untouched.
TDateTime TFRAME_Rezept_DEFAULT::lastVisitDay()
{
    TADOQuery q(ADOQuery_Rezept()->Connection());
    q.LockType = ltReadOnly;
    // MAX() without GROUP BY gives one row even if no visit matches. Its value is then NULL, which
    // is why IsNull() is tested below and not an empty result. The mask 126 covers bits 1 to 6, so
    // a row with none of them set does not count.
    q.SQL = QStringList{QStringLiteral("SELECT MAX(Datum) AS Datum FROM tab_besuchsverlauf"),
                        QStringLiteral("WHERE 1"),
                        QStringLiteral("AND RKV_ID = ") + sqlfString(GetRezept_ID(), true),
                        QStringLiteral("AND StandortID = ") + QString::number(GetRezeptStandort_ID()),
                        QStringLiteral("AND Leistung&126")};
    q.Open();
    const TField& f = q.FieldByName(QStringLiteral("Datum"));
    return f.IsNull() ? NullDate : DateOf(f.AsDateTime());
}

// Runs the whole provision: check, dialog, write, end of the bound contracts, message, and closing
// the page. AR_Datum is the day to propose, or NullDate to have one chosen here.
void TFRAME_Rezept_DEFAULT::Bereitstellen_Rezept(TDateTime AR_Datum)
{
    if (!Check_Bereitstellung())
        return;
    const TRezeptAbrechnungServices& billing = RezeptAbrechnungServices();
    std::unique_ptr<TBereitstellungDialog> dialog =
        billing.CreateBereitstellungDialog ? billing.CreateBereitstellungDialog(this) : nullptr;
    // The dialog's factory may be unset or may return nothing; both cases end with the same
    // message.
    if (!dialog) {
        ShowNochNichtVerfuegbar(QStringLiteral("Abrechnung"));
        return;
    }
    TADOQuery& q = *ADOQuery_Rezept();
    const QString id = GetRezept_ID();
    const int standort = GetRezeptStandort_ID();
    const TDateTime gestern = DateOf(OstraHelper->OstraDateToday()) - 1;
    // The proposal is the given day, else the last visit day, else yesterday. NullDate has to be
    // tested with isnan(), since NaN is unequal even to itself.
    TDateTime datum = std::isnan(AR_Datum) ? lastVisitDay() : DateOf(AR_Datum);
    if (std::isnan(datum))
        datum = gestern;
    dialog->SetARDatum(datum);
    dialog->SetGestern(gestern);

    TCheckAr* checker = GetCheckArInstance();
    bool provided = false;
    bool final = false;
    TAbrechnungVerlaufFrame* history = dialog->GetVerlaufFrame();
    // The dialog opens only if its history frame accepts the prescription's key. If it does not,
    // or the user cancels, provided stays false and the message says that no provision took place.
    if (history && history->Set_Rezept_Key(id, standort)) {
        history->Load_AR_Verlauf();
        if (dialog->ShowModal() == mrOk) {
            datum = DateOf(dialog->ARDatum());
            // Modes 1 and 2 are the final ones. The flag goes to the checker and also decides
            // below whether bound contracts end.
            const int mode = dialog->GetArModus();
            final = mode == 1 || mode == 2;
            provided = checker->BereitstellenVerordnung(
                datum, q.FieldByName(QStringLiteral("IK_lfd")).AsInteger(), final);
        }
    }
    // The dialog goes before the messages are shown. The history pointer came from it and must not
    // be used after this.
    dialog.reset();

    QString message;
    QString warnung;
    if (provided) {
        message = checker->GetCaptionLeistung(true) + QStringLiteral("wurde zur Abrechnung bereitgestellt");
        // Contracts end only after a successful final provision. The checker returns the days they
        // really end on and puts any problem into warnung, which is shown separately.
        const QList<TDateTime> enden =
            final ? checker->VertragMitVOBeenden(q.FieldByName(QStringLiteral("Kunden_ID")).AsString(), id,
                                                 standort, datum, warnung)
                  : QList<TDateTime>();
        if (!enden.isEmpty())
            message += vertragBeendetZeile(enden);
    } else {
        message = QStringLiteral("Bereitstellung nicht erfolgt!");
    }
    ShowMessage(message);
    // What became of the bound contract comes after the provision's own result.
    if (!warnung.isEmpty())
        MessageDlg(warnung, mtWarning, mbOK);
    if (provided) {
        // The page closes only after a successful provision. Nothing may read the row after this,
        // which is why its fields are used further up.
        q.Close();
        CloseRezeptPage();
    }
}

void TFRAME_Rezept_DEFAULT::Open_Kurszuweisung()
{
    TADOQuery& q = *ADOQuery_Rezept();
    if (!IsCustomerSaved() || !q.Active() || q.IsEmpty())
        return;
    ShowKurszuweisung(this, GetRezept_ID(), q.FieldByName(QStringLiteral("Kunden_ID")).AsString(),
                      q.FieldByName(QStringLiteral("RezeptArtID")).AsString(),
                      QString::number(GetRezeptStandort_ID()));
}

// Sets the prescription to finished and ends its course assignments. Prescriptions being corrected
// or provided for billing are refused through Abort(), while one already finished is passed over
// silently.
void TFRAME_Rezept_DEFAULT::Set_RezeptFertig()
{
    TADOQuery& q = *ADOQuery_Rezept();
    if (!q.Active() || q.IsEmpty())
        return;
    // Pending edits would otherwise be written by the Post() below together with the finished
    // state.
    if (q.State() == dsEdit || q.State() == dsInsert) {
        MessageDlg(QStringLiteral("Der Kundendatensatz muss erst gespeichert werden!"), mtInformation, mbOK);
        return;
    }
    if (IsKorrigiert()) {
        errorBox(QStringLiteral("Verordnung befindet sich im Korrekturmodus, kann nicht archiviert werden!"));
        Abort();
    }
    if (q.FieldByName(QStringLiteral("istFertig")).AsInteger() != 0)
        return;
    TArInfo info;
    if (!GetCheckArInstance()->GetArInfo(info))
        return;
    if (info.istBereitgestellt) {
        errorBox(QStringLiteral(
            "Die Verordnung ist zur Abrechnung bereitgestellt!\r\nkann nicht archiviert werden."));
        Abort();
    }
    if (!ConfirmByCode(QStringLiteral("Fertigstatus setzen"),
                       QStringLiteral("Um den Status auf \"Fertig\" zu setzen")))
        return;
    const QString id = GetRezept_ID();
    const int standort = GetRezeptStandort_ID();
    // The destructor clears the flag on every way out, including a cancelled save and an
    // exception.
    struct Internal
    {
        TFRAME_Rezept_DEFAULT* page;
        ~Internal() { page->OnInternalChangeData = false; }
    } internal{this};
    OnInternalChangeData = true;
    // Customer and kind are read before the write, because reloading after a failure needs them
    // whatever state the row is in by then.
    const QString kunde = q.FieldByName(QStringLiteral("Kunden_ID")).AsString();
    const int kind =
        Rezept_RezeptType ? Rezept_RezeptType : q.FieldByName(QStringLiteral("RezeptArtID")).AsInteger();
    // The prescription and the end of its course assignments are one write.
    const bool written = InteractiveSave(DMConnection(), VerordnungGesperrtText(), [&] {
        // Commit() is reached only if both the row and the assignments were written; an exception
        // in between skips it.
        TTransaction transaction(*DMConnection());
        q.Edit();
        q.FieldByName(QStringLiteral("istFertig")).SetAsInteger(1);
        q.FieldByName(QStringLiteral("FertigDatum")).SetAsDateTime(OstraHelper->OstraDateTimeNow());
        q.Post();
        BeendeKurszuordnungen(id, standort);
        transaction.Commit();
    });
    if (!written) {
        // The page shows the prescription as stored.
        if (DataSetEditing(q))
            q.Cancel();
        else
            Load_Rezept(kunde, QString::number(standort), kind, id);
        return;
    }
    // The guard would clear the flag only after CloseRezeptPage(), too late for anything that runs
    // while closing. Since its destructor still writes to the page, closing must not delete the
    // page at once.
    OnInternalChangeData = false;
    CloseRezeptPage();
}

// Creates the billing history on first use and keeps it afterwards. With Recreate an existing one
// is deleted and built anew.
void TFRAME_Rezept_DEFAULT::ShowAbrechnungsVerlauf(bool Recreate)
{
    TADOQuery& q = *ADOQuery_Rezept();
    if (!q.Active() || q.IsEmpty())
        return;
    if (Recreate && Frame_Rezept_Abrechnung_Verlauf) {
        delete Frame_Rezept_Abrechnung_Verlauf->FrameWidget();
        Frame_Rezept_Abrechnung_Verlauf = nullptr;
    }
    if (Frame_Rezept_Abrechnung_Verlauf)
        return;
    const TRezeptAbrechnungServices& billing = RezeptAbrechnungServices();
    // Without the service, or if it returns no frame, the page simply stays without a history.
    if (!billing.CreateAbrechnungVerlauf)
        return;
    const QString id = GetRezept_ID();
    const int standort = GetRezeptStandort_ID();
    TAbrechnungVerlaufFrame* frame = billing.CreateAbrechnungVerlauf(this, id, standort);
    if (!frame)
        return;
    Frame_Rezept_Abrechnung_Verlauf = frame;
    QWidget* widget = frame->FrameWidget();
    widget->setObjectName(QStringLiteral("Frame_AR_Verlauf") + id + QString::number(standort));
    // The frame goes with its widget, wherever that is freed.
    QObject::connect(widget, &QObject::destroyed, this, [this, frame] {
        // The comparison protects a newer frame: if an older widget is destroyed late, the pointer
        // to its successor must stay.
        if (Frame_Rezept_Abrechnung_Verlauf == frame)
            Frame_Rezept_Abrechnung_Verlauf = nullptr;
    });
    if (TOstraDevDbGrid* grid = frame->OstraDevDbGrid_AR_Verlauf()) {
        // A plain list of lines on the page's colour.
        grid->SetOptions(grid->Options() & ~(dgTitles | dgColLines | dgRowLines));
        grid->Color = RezeptElementsColor();
        grid->SetBorderStyle(bsNone);
    }
    if (auto* f = qobject_cast<QFrame*>(widget))
        f->setFrameShape(QFrame::NoFrame);
    widget->setParent(GroupBox_Kurszuordnung);
    GroupBox_Kurszuordnung->layout()->addWidget(widget);
    // setParent() hides a widget, so it has to be shown explicitly. The lines are loaded last,
    // once the grid is set up and in place.
    widget->show();
    frame->Load_AR_Verlauf();
}
