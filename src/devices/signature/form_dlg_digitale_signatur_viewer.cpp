/*
 * Loads one stored signature from the database and shows it with its reason and dates. The public
 * loaders differ only in the query and the customer name they pass on; loadRow does the work for
 * each of them. It takes the first row found, builds a new signature control from its text, and
 * shows a note instead of the picture when the text cannot be read. A loader has to succeed before
 * the dialog is shown, since until then the labels hold "---" and the panel is empty.
 */
#include "devices/signature/form_dlg_digitale_signatur_viewer.h"

#include "core/data/dm.h"
#include "core/data/sqlhelpers.h"
#include "platform/connection.h"
#include "platform/screenfit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFORM_DLG_DIGITALE_SIGNATUR_VIEWER::TFORM_DLG_DIGITALE_SIGNATUR_VIEWER(QWidget* AOwner)
    : QDialog(AOwner, Qt::Tool)
{
    SetFixedBorder(this);
    setObjectName(QStringLiteral("FORM_DLG_DIGITALE_SIGNATUR_VIEWER"));
    setWindowTitle(QStringLiteral("SIGNATUR - VIEWER"));
    auto* layout = new QVBoxLayout(this);
    GroupBox_Information = new QGroupBox(QStringLiteral(" Informationen zur Signatur "), this);
    GroupBox_Information->setObjectName(QStringLiteral("GroupBox_Information"));
    auto* grid = new QGridLayout(GroupBox_Information);
    // Adds one caption and value pair and sets the label member through the reference. The "---"
    // stands until loadRow fills it.
    const auto row = [&](int r, const QString& caption, QLabel*& label, const char* name) {
        grid->addWidget(new QLabel(caption, GroupBox_Information), r, 0);
        label = new QLabel(QStringLiteral("---"), GroupBox_Information);
        label->setObjectName(QString::fromLatin1(name));
        grid->addWidget(label, r, 1);
    };
    row(0, QStringLiteral("für:"), Label_fuer, "Label_fuer");
    row(1, QStringLiteral("am:"), Label_am, "Label_am");
    row(2, QStringLiteral("vom:"), Label_Zeitpunkt_Erstellung, "Label_Zeitpunkt_Erstellung");
    grid->setColumnStretch(1, 1);
    layout->addWidget(GroupBox_Information);
    Panel_Signatur = new QWidget(this);
    Panel_Signatur->setObjectName(QStringLiteral("Panel_Signatur"));
    Panel_Signatur->setMinimumSize(400, 240);
    auto* panelLayout = new QVBoxLayout(Panel_Signatur);
    // The signature, or the note in its place, may use the whole panel.
    panelLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel_Signatur, 1);
    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setDefault(true);
    // There is nothing to confirm in a viewer, so OK ends it with the same result as Esc.
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(Button_OK, 0, Qt::AlignRight);
}

// Expects a query with the signature text in column 0 and the time of capture in column 1. A null
// kunde means that the title takes the signer's name from the signature itself.
bool TFORM_DLG_DIGITALE_SIGNATUR_VIEWER::loadRow(const QString& sql, const QString& kunde)
{
    const TSqlRows rows = DM->ADOConnection.Select(sql);
    // Returns before any widget is touched, so a failed lookup leaves an earlier signature on
    // display.
    if (rows.Rows.isEmpty())
        return false;
    const QVariantList& r = rows.Rows.first();
    // A further load replaces the widgets of the previous one. Deleting them also takes them out
    // of the panel's layout, and both pointers may be null on the first load.
    delete SigCtl;
    delete Label_Hinweis;
    // Reset because only the unreadable case below creates a new note; the next load would
    // otherwise delete the old one twice.
    Label_Hinweis = nullptr;
    SigCtl = new TOstraDevSigCtl(Panel_Signatur);
    SigCtl->setObjectName(QStringLiteral("SigCtl"));
    Panel_Signatur->layout()->addWidget(SigCtl);
    // False means the text is not in the format this control reads. The control is kept even then,
    // as SigCtl and the title below still refer to it.
    const bool readable = SigCtl->Signature().SetSigText(r.value(0).toString());
    // This date comes from the table column, so it is there for unreadable signatures too, while
    // the two labels below depend on the signature text.
    Label_Zeitpunkt_Erstellung->setText(
        FormatDateTime(QStringLiteral("dd.mm.yyyy"), VariantToDateTime(r.value(1))));
    if (readable) {
        Label_fuer->setText(SigCtl->Signature().Why());
        Label_am->setText(FormatDateTime(QStringLiteral("dd.mm.yyyy"), SigCtl->Signature().When()));
    } else {
        // Stored by earlier software: its dates, but no picture.
        Label_fuer->setText(QString());
        Label_am->setText(QString());
        SigCtl->hide();
        Label_Hinweis = new QLabel(
            QStringLiteral(
                "Diese Unterschrift liegt in einem älteren Format vor und kann nicht angezeigt werden."),
            Panel_Signatur);
        Label_Hinweis->setObjectName(QStringLiteral("Label_Hinweis"));
        Label_Hinweis->setAlignment(Qt::AlignCenter);
        Label_Hinweis->setWordWrap(true);
        Panel_Signatur->layout()->addWidget(Label_Hinweis);
    }
    // isNull, not isEmpty: a customer name that is empty but not null is shown as it is and does
    // not bring in the signer's name.
    setWindowTitle(QStringLiteral("Signatur-Viewer [ ") +
                   (kunde.isNull() ? SigCtl->Signature().Who() : kunde) + QStringLiteral(" ]"));
    return true;
}

bool TFORM_DLG_DIGITALE_SIGNATUR_VIEWER::LoadSignatureFromBV(const QString& ABV_ID, int AStandort_ID,
                                                             const QString& AKunde)
{
    return loadRow(
        SqlLinesText({QStringLiteral("SELECT"), QStringLiteral(" DS"), QStringLiteral(",Erfassungszeitpunkt"),
                      QStringLiteral("FROM tab_besuchsverlauf_dsig"), QStringLiteral("WHERE 1"),
                      QStringLiteral("AND Verlauf_ID = ") + sqlfString(ABV_ID, true),
                      QStringLiteral("AND Standort_ID = ") + QString::number(AStandort_ID)}),
        AKunde.isNull() ? QStringLiteral("") : AKunde);
}

// Passes a null customer name, so the title shows who signed. "WHERE 1" lets each condition start
// with AND.
bool TFORM_DLG_DIGITALE_SIGNATUR_VIEWER::LoadSignatureLEBbyAR(const QString& ASigID)
{
    return loadRow(
        SqlLinesText({QStringLiteral("SELECT"), QStringLiteral("DS"), QStringLiteral(",Erfassungszeitpunkt"),
                      QStringLiteral("FROM tab_rezepte_ar_dsig"), QStringLiteral("WHERE 1"),
                      QStringLiteral("AND Signatur_ID =") + sqlfString(ASigID, true)}),
        QString());
}

// Both kinds of billing signature are found by Signatur_ID in the same table, so one query serves
// both.
bool TFORM_DLG_DIGITALE_SIGNATUR_VIEWER::LoadSignatureUELbyAR(const QString& ASigID)
{
    return LoadSignatureLEBbyAR(ASigID);
}
