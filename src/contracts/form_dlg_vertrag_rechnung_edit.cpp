/*
 * Asks for the new state of one invoice row and leaves saving to the caller. Init fills the lines
 * and the payment kinds, and ShowModal then runs the dialog. Each of the three status buttons
 * stores its status in NewStatus and closes with mrOk; cancelling the invoice does the same after
 * a question. After mrOk the caller can read NewStatus and ZahlungsArt, while any other way out
 * leaves NewStatus as it was.
 */
#include "contracts/form_dlg_vertrag_rechnung_edit.h"

#include "platform/screenfit.h"
#include "platform/sysutils.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFORM_DLG_VERTRAG_RECHNUNG_EDIT::TFORM_DLG_VERTRAG_RECHNUNG_EDIT(QWidget* parent) : QDialog(parent)
{
    SetFixedBorder(this);
    setObjectName(QStringLiteral("FORM_DLG_VERTRAG_RECHNUNG_EDIT"));
    setWindowTitle(QStringLiteral("Abrechnung bearbeiten"));
    auto* layout = new QVBoxLayout(this);

    auto* daten = new QGroupBox(QStringLiteral(" Abrechnungsdaten "), this);
    daten->setObjectName(QStringLiteral("GroupBox_Abrechnungsdaten"));
    auto* form = new QFormLayout(daten);
    const auto line = [daten, form](const char* name, const QString& caption) {
        auto* l = new QLabel(daten);
        l->setObjectName(QString::fromLatin1(name));
        // Lets the user mark and copy a number or name from the lines.
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(caption, l);
        return l;
    };
    Label_Abrechnung = line("Label_Abrechnung", QStringLiteral("Abrechnung:  "));
    Label_Vertrag = line("Label_Vertrag", QStringLiteral("Vertrag:  "));
    Label_Kunde = line("Label_Kunde", QStringLiteral("Kunde:  "));
    Label_Dienstleister = line("Label_Dienstleister", QStringLiteral("Dienstleister:  "));
    layout->addWidget(daten);

    GroupBox_Status = new QGroupBox(this);
    GroupBox_Status->setObjectName(QStringLiteral("GroupBox_Status"));
    auto* status = new QHBoxLayout(GroupBox_Status);
    status->addWidget(new QLabel(QStringLiteral(" als  "), GroupBox_Status));
    ComboBox_ZahlungsArt = new QComboBox(GroupBox_Status);
    ComboBox_ZahlungsArt->setObjectName(QStringLiteral("ComboBox_ZahlungsArt"));
    ComboBox_ZahlungsArt->setEditable(false);
    ComboBox_ZahlungsArt->setMinimumWidth(140);
    status->addWidget(ComboBox_ZahlungsArt);
    // Builds the three status buttons alike: newStatus is captured by value, and NewStatus is set
    // before done ends the modal loop, so it is in place when ShowModal returns.
    const auto statusButton = [this, status](const char* name, const QString& caption, int newStatus) {
        auto* b = new QPushButton(caption, GroupBox_Status);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, newStatus] {
            NewStatus = newStatus;
            done(mrOk);
        });
        status->addWidget(b);
        return b;
    };
    Button_Gefordert = statusButton("Button_Gefordert", QStringLiteral("Gefordert"), rsGefordert);
    Button_Gemahnt = statusButton("Button_Gemahnt", QStringLiteral("Gemahnt"), rsGemahnt);
    Button_Bezahlt = statusButton("Button_Bezahlt", QStringLiteral("Bezahlt"), rsBezahlt);
    layout->addWidget(GroupBox_Status);

    auto* buttons = new QHBoxLayout;
    Button_Storniert = new QPushButton(QStringLiteral("Abrechnung stornieren"), this);
    Button_Storniert->setObjectName(QStringLiteral("Button_Storniert"));
    Button_Storniert->setAutoDefault(false);
    connect(Button_Storniert, &QPushButton::clicked, this, [this] { ButtonStorniertClick(); });
    Button_Abbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    Button_Abbrechen->setObjectName(QStringLiteral("Button_Abbrechen"));
    Button_Abbrechen->setAutoDefault(false);
    connect(Button_Abbrechen, &QPushButton::clicked, this, [this] { done(mrCancel); });
    buttons->addWidget(Button_Storniert);
    buttons->addStretch();
    buttons->addWidget(Button_Abbrechen);
    layout->addLayout(buttons);
}

// Expects Texte in the order of the labels: invoice, contract, customer, service provider. A
// shorter list is allowed, since value returns an empty string for a missing index.
void TFORM_DLG_VERTRAG_RECHNUNG_EDIT::Init(const TRechnungsZeile& Zeile, const QStringList& Texte,
                                           TDateTime Abrechnungsdatum)
{
    QLabel* const lines[] = {Label_Abrechnung, Label_Vertrag, Label_Kunde, Label_Dienstleister};
    for (int i = 0; i < 4; ++i)
        lines[i]->setText(Texte.value(i));
    GroupBox_Status->setTitle(QStringLiteral("  Status ändern zum ") + DateToStr(Abrechnungsdatum) +
                              QStringLiteral("  "));
    // Clearing first allows Init to run again for another row without doubling the entries.
    ComboBox_ZahlungsArt->clear();
    for (const TZahlungsArtAngebot& a : AngeboteneZahlungsArten(Zeile, Abrechnungsdatum)) {
        ComboBox_ZahlungsArt->addItem(a.Text, a.ZahlungsArt);
        // The entry just added is the last one, so its index is count minus 1.
        if (a.ZahlungsArt == Zeile.ZahlungsArt)
            ComboBox_ZahlungsArt->setCurrentIndex(ComboBox_ZahlungsArt->count() - 1);
    }
    // A combo box selects its first entry by itself when it is filled. If the row's own kind is
    // not on offer, that choice is taken back, so ZahlungsArt returns 0 until the user picks one.
    if (ComboBox_ZahlungsArt->findData(Zeile.ZahlungsArt) < 0)
        ComboBox_ZahlungsArt->setCurrentIndex(-1);
    Button_Storniert->setEnabled(StornierenMoeglich(Zeile));
}

int TFORM_DLG_VERTRAG_RECHNUNG_EDIT::ZahlungsArt() const
{
    return ComboBox_ZahlungsArt->currentIndex() < 0 ? 0 : ComboBox_ZahlungsArt->currentData().toInt();
}

void TFORM_DLG_VERTRAG_RECHNUNG_EDIT::ButtonStorniertClick()
{
    // Anything but OK keeps the dialog open and NewStatus untouched.
    if (MessageDlg(QStringLiteral("Soll die Abrechnung storniert werden?"), mtConfirmation,
                   mbOK | mbCancel) != mrOk)
        return;
    NewStatus = rsStorniert;
    done(mrOk);
}
