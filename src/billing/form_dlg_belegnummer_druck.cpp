/*
 * Works out the receipt number of one prescription, shows it in a small dialog and prints it
 * through a report template at the spot the chosen paper needs. ShowBelegnummer has to run first:
 * it fills FIK and FBelegnummer and enables the two print buttons, which hand "VO" or "TN" to
 * PrintBelegnummer. Printing reads FBelegnummer as it stands and does not compute it again.
 * Loading the template and placing the number are free functions, shared with the dialog that
 * prints several cases at once.
 */
#include "billing/form_dlg_belegnummer_druck.h"

#include "core/data/belegnummer.h"
#include "core/data/dm.h"
#include "core/frames/frame_default.h"
#include "platform/application.h"
#include "platform/exceptions.h"
#include "platform/report/report.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Both coordinates are written on each call because the dialogs keep their loaded report, so the
// memo still has the place of the previous print. A mode other than "TN" gets the prescription's
// place: "VO" gives Top 160 and Left 310.
void PositionMemoBelegnummer(TReportObject& Memo, const QString& PrintMode)
{
    if (PrintMode == QLatin1String("TN")) {
        Memo.Top = 80;
        Memo.Left = 515;
    } else {
        Memo.Top = 160;
        Memo.Left = 310;
    }
}

TReport* LoadBelegnummerReport(QObject* Owner, const QString& Name)
{
    QFile file(QStringLiteral(":/reports/") + Name);
    if (!file.open(QIODevice::ReadOnly))
        throw EReportError(QStringLiteral("Die Vorlage des Belegnummerndrucks fehlt."));
    // The unique_ptr frees the report if LoadFromXml throws. Once the parent is set, Owner deletes
    // it, so callers must not delete the returned pointer.
    auto report = std::make_unique<TReport>();
    report->setObjectName(QStringLiteral("frxReport_Belegnummer"));
    report->LoadFromXml(QString::fromUtf8(file.readAll()));
    report->setParent(Owner);
    return report.release();
}

TFORM_DLG_BELEGNUMMER_DRUCK::TFORM_DLG_BELEGNUMMER_DRUCK(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FORM_DLG_BELEGNUMMER_DRUCK"));
    setWindowTitle(QStringLiteral("Belegnummer für Abrechnung drucken"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    Label_Belegnummer = new QLabel(this);
    Label_Belegnummer->setObjectName(QStringLiteral("Label_Belegnummer"));
    Label_Belegnummer->setAlignment(Qt::AlignCenter);
    Label_Belegnummer->setMinimumSize(440, 48);
    Label_Belegnummer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(Label_Belegnummer);

    auto* buttons = new QHBoxLayout;
    BitBtn_Verordnung = new QPushButton(QStringLiteral("&Verordnung"), this);
    BitBtn_Verordnung->setObjectName(QStringLiteral("BitBtn_Verordnung"));
    BitBtn_Teilnahmebestaetigung = new QPushButton(QStringLiteral("&Teilnahmebestätigung"), this);
    BitBtn_Teilnahmebestaetigung->setObjectName(QStringLiteral("BitBtn_Teilnahmebestaetigung"));
    BitBtn_Abbrechen = new QPushButton(QStringLiteral("&Abbrechen"), this);
    BitBtn_Abbrechen->setObjectName(QStringLiteral("BitBtn_Abbrechen"));
    for (QPushButton* b : {BitBtn_Verordnung, BitBtn_Teilnahmebestaetigung, BitBtn_Abbrechen}) {
        // Push buttons in a QDialog are auto-default; without this, Enter could start a print.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(BitBtn_Verordnung, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { PrintBelegnummer(QStringLiteral("VO")); }); });
    connect(BitBtn_Teilnahmebestaetigung, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { PrintBelegnummer(QStringLiteral("TN")); }); });
    connect(BitBtn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    BitBtn_Verordnung->setEnabled(false);
    BitBtn_Teilnahmebestaetigung->setEnabled(false);
}

void TFORM_DLG_BELEGNUMMER_DRUCK::ShowBelegnummer(const QString& ARezept_ID, int AStandort_ID)
{
    // Emptied first, so that without a connection or an IK nothing of the prescription shown
    // before remains to be printed.
    FBelegnummer.clear();
    FIK.clear();
    Label_Belegnummer->clear();
    if (TConnection* connection = DMConnection())
        GetIKNummerOfRezept(*connection, ARezept_ID, AStandort_ID, FIK);
    // Font and palette start from the dialog's own on each call; otherwise the bold red of the
    // message would stick to the next valid number.
    QFont font = this->font();
    font.setPointSize(12);
    QPalette palette = this->palette();
    if (!FIK.isEmpty()) {
        FBelegnummer = MakeBelegnummer(FIK, ARezept_ID, AStandort_ID);
        Label_Belegnummer->setText(FBelegnummer);
    } else {
        font.setFamily(QStringLiteral("Verdana"));
        font.setBold(true);
        palette.setColor(QPalette::WindowText, Qt::red);
        Label_Belegnummer->setText(QStringLiteral("Kein IK in der Verordnung zugewiesen"));
    }
    Label_Belegnummer->setFont(font);
    Label_Belegnummer->setPalette(palette);
    // Covers an empty result of MakeBelegnummer as well: the label then stays blank and neither
    // form can be printed.
    const bool druckbar = !FBelegnummer.isEmpty() && !FIK.isEmpty();
    BitBtn_Verordnung->setEnabled(druckbar);
    BitBtn_Teilnahmebestaetigung->setEnabled(druckbar);
}

void TFORM_DLG_BELEGNUMMER_DRUCK::PrintBelegnummer(const QString& PrintMode)
{
    // Loaded at the first print and reused after that; as a child of the dialog it goes when the
    // dialog goes.
    if (!frxReport_Belegnummer)
        frxReport_Belegnummer = LoadBelegnummerReport(this, QStringLiteral("belegnummer.qvr"));
    TReport& report = *frxReport_Belegnummer;
    TReportObject* memo = report.FindObject(QStringLiteral("Memo_Belegnummer"));
    if (!memo)
        throw EReportError(QStringLiteral("Fehler bei der Datenübergabe an den Belegnummerndruck"));
    memo->Text = FBelegnummer;
    PositionMemoBelegnummer(*memo, PrintMode);
    report.ClearDataSets();
    report.Print(true, this);
}

void ShowBelegnummerDruckDialog(QWidget* AOwner, const QString& ARezept_ID, int AStandort_ID)
{
    TFORM_DLG_BELEGNUMMER_DRUCK dialog(AOwner);
    // ShowModal blocks until the dialog is closed, so the number must be in place before it.
    dialog.ShowBelegnummer(ARezept_ID, AStandort_ID);
    dialog.ShowModal();
}
