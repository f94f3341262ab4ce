#pragma once

#include "devices/signature/padreceiver.h"
#include "platform/connection.h"
#include "platform/datetime.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

// A billing case whose provided row gets the confirmation signature.
struct TSignaturFall
{
    QString Rezept_ID;
    int Standort_ID = 0;
    QString Kunde;
    TDateTime TNBis = NullDate;
};

// Links the signature Signatur_ID to the provided billing rows of the cases: statements of at
// most 51 cases, all in one transaction, after every case's prescription and billing rows are
// locked in the one order of every writer (LockVerordnungen). Mode 1 writes the instructor's
// reference, 2 the provider's. Errors raise with nothing written. "Übernehmen" runs it as an
// interactive write.
struct TSignaturZuordnung
{
    int Anweisungen = 0;
    // The cases that took the signature: a case another workstation billed or withdrew since the
    // list was read has no provided row left and takes none.
    int Faelle = 0;
};
// What "Übernehmen" tells: the cases linked, and how many of those chosen were no longer provided.
QString SignaturZuordnungText(int Zugeordnet, qsizetype Gewaehlt);
TSignaturZuordnung SaveSignaturReferenzen(TConnection& Connection, int Mode, const QString& Signatur_ID,
                                          const QList<TSignaturFall>& Faelle);
// The refusal of a capture's "Übernehmen" that another workstation kept from some of the cases:
// those held then, as the worklist shows them; Sonst when none is held any more.
QString GesperrteFaelleText(TConnection& Connection, const QList<TSignaturFall>& Faelle,
                            const QString& Sonst);

// Captures on the pad the confirmation of the exercise classes by the instructor (mode 1) or the
// provider (mode 2) for the cases ticked in the billing worklist, and links it to them.
class TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB : public QDialog, public TPadMessageReceiver
{
public:
    explicit TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB(QWidget* parent = nullptr);
    ~TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB() override;

    int MySignaturMode = 1;
    QList<TSignaturFall> ClientDataSet_AR;

    void SetTitleAndCaptions(int ASignaturMode);
    void AddCase(const QString& Rezept_ID, int Standort_ID, const QString& Kunde, TDateTime TNBis);
    void DoMessageFromPad(const QString& ID) override;
    void ButtonStartClick();
    void ButtonUebernehmenClick();

    QGroupBox* GroupBox_Person = nullptr;
    QComboBox* DBLookupComboBox_MA_Kursleiter = nullptr;
    // Shown instead of an empty choice: which setting would fill it.
    QLabel* Label_KeinePerson = nullptr;
    QTableWidget* Grid_AR = nullptr;
    QWidget* Panel_Signatur = nullptr;
    QPushButton* Button_Start = nullptr;
    QPushButton* Button_Uebernehmen = nullptr;
    QPushButton* Button_Close = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

    // Why the person choice of the mode is empty, naming the setting that fills it.
    static QString KeinePersonText(int ASignaturMode);

private:
    void disconnectPad();
    struct TPerson
    {
        QString Vorname;
        QString Nachname;
    };
    QList<TPerson> m_personen;
};
