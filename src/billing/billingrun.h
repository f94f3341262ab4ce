#pragma once

#include "platform/connection.h"
#include "platform/datetime.h"

#include <QString>
#include <QStringList>

#include <functional>

class TPendingFiles;

// The items of the billing method choice.
inline const QString AbrMethodePlatzhalter = QStringLiteral("(bitte Abrechnungsmethode auswählen)");
inline const QString AbrMethodeADH =
    QStringLiteral("--> Erstellung digitaler Teilnahmebestätigungen OHNE Datenübermittlung");
inline const QString AbrMethodeARNI =
    QStringLiteral("ARNI - direkte Übermittlung der Abrechnung an die ARNI GmbH");
inline const QString AbrMethodeASBerlin =
    QStringLiteral("AS-Berlin - direkte Übermittlung der Abrechnung an die AS-Berlin");
inline const QString AbrMethodeASBremen =
    QStringLiteral("AS-Bremen - direkte Übermittlung der Abrechnung an die AS-Bremen AG");
inline const QString AbrMethodeAZH =
    QStringLiteral("AZH - Export als XML-Datei für die azh Direkt Schnittstelle");
inline const QString AbrMethodeDMRZ =
    QStringLiteral("DMRZ - Export als CSV-Datei zur Übertragung an das DMRZ");
inline const QString AbrMethodeDVZ =
    QStringLiteral("DVZ-Gera - direkte Übermittlung an Datenverarbeitungszentrum Gera GmbH");
inline const QString AbrMethodeRechnungsdruck =
    QStringLiteral("Rentenversicherung, Berufsgenossenschaft oder Privatversicherte mit Rechnungsdruck");
inline const QString AbrMethodeSRZH =
    QStringLiteral("SRZH - direkte Übermittlung an die NOVENTI HealthCare GmbH Geschäftsbereich SRZH");
inline const QString AbrMethodeExtern = QStringLiteral("Bereitstellen zur externen Abrechnung");
inline const QString AbrMethodeDMRZErneut =
    QStringLiteral("Erneuter Export als CSV-Datei zur Übertragung an das DMRZ");

// The items a run offers for its IK_Modus, in the order of the choice.
QStringList AbrechnungsMethodenFuer(int IK_Modus);

// The period a billing row bills: the visits after the day Von (none before the first billing)
// up to the end of the day Bis, which is never after the prescription's break-off. The stage
// update, the details and every export read the visits of this one window.
struct TAbrechnungsFenster
{
    TDateTime Von = NullDate; // the last billed period end; NaN when never billed
    TDateTime Bis = NullDate;
};
// The window of the billing row of Rezept_ID whose period ends on PeriodEnde (the provision
// day for a provided row, AR_Bis for a billed one).
TAbrechnungsFenster LeseAbrechnungsFenster(TConnection& Connection, const QString& Rezept_ID, int StID,
                                           TDateTime PeriodEnde);
// The condition on the visit alias' Datum for a window.
QString AbrechnungsFensterSQL(const TAbrechnungsFenster& Fenster, const QString& Alias);
// The same window in a statement over a prescription and one of its billing rows: Visit
// (tab_besuchsverlauf) and Rezept (tab_rezepte) are aliases, PeriodEnde an SQL date of the
// row's period end, as LeseAbrechnungsFenster takes it: DATE(<row>.AR_Datum) for the open
// provision row, <row>.AR_Bis for a billed one.
QString AbrechnungsFensterSQL(const QString& Visit, const QString& Rezept, const QString& PeriodEnde);

// The IK an insurer's cases are billed to, from its KassenNrAR: seven characters get the "10"
// of statutory insurers in front; empty when none is stored.
QString AbrechnungsIK(const QString& KassenNrAR);
// The same rule in a statement over the column or expression KassenNrAR; NULL for none.
QString AbrechnungsIKSQL(const QString& KassenNrAR);

// The 10-character prescription reference of the billing files: Base32 of the id's number
// (32 bits) and kind × 1024 + location mod 1024 (16 bits), both little-endian.
QString MakeVersID(int RezeptArtID, const QString& Rezept_ID, int StandortID);
// "%.8u"; outside 1 to 99,999,999 "Ungültige Belegnummer".
QString FormatBN(qint64 BN);
// Euros from cents: "12,05".
QString CentToText(qint64 Cents);

// One billing run: what the opener hands over and the state the methods share.
class TAbrechnungslauf
{
public:
    explicit TAbrechnungslauf(TConnection* Connection = nullptr);
    ~TAbrechnungslauf();
    TAbrechnungslauf(const TAbrechnungslauf&) = delete;
    TAbrechnungslauf& operator=(const TAbrechnungslauf&) = delete;

    TConnection& Connection() { return *m_connection; }
    TConnection* DbConnection() const { return m_connection; }
    void SetDbConnection(TConnection* Value) { m_connection = Value; }

    QString IK;          // trimmed, first 9 characters
    int RezeptArtID = 0; // 1 Rehasport, 2 Funktionstraining
    TDateTime BisDatum = NullDate;
    TDateTime AbrechnungsDateTime = NullDate;
    QStringList RezeptIdListe; // id (10), location "%.3d", billings "%.1d"
    int IK_Modus = 0;          // negative: re-export; bit 0: external provision
    QString ExportFolder;
    int FVOUploadCount = 0;

    // Progress 0..100, below 0 for "wurden nicht".
    std::function<void(int)> OnProgress;
    // A line for the hints.
    std::function<void(const QString&)> OnHinweis;
    // After each prescription: the form pumps messages here and raises EAbort on a stop.
    std::function<void()> OnStep;
    // The export file's name without its folder, empty after a failure.
    std::function<void(const QString&)> OnCaptionHint;
    // The closing melody.
    std::function<void()> OnJingle;

    void SetIK(const QString& Value) { IK = Value.trimmed().left(9); }

    // Runs the method of the item text: "Unbekanntes Exportformat" or "Ungültige
    // Verordnungsdaten" in the hints and false, nothing written; an item whose method is not
    // there yet says so and writes nothing. Errors of the method are raised.
    bool Ausfuehren(const QString& MethodText);

    // Shared steps of the methods.
    struct TEintrag
    {
        QString Rezept_ID;
        int StID = 0;
        QString Vers_ID;
    };
    TEintrag NextRunEntry();
    int LoopState() const { return m_loopState; }
    QString LastEntry() const;
    // Reads the IK's receipt-number block and locks it until the run's transaction ends. Called
    // before that transaction starts (raises within one), so it reads what earlier runs committed.
    void InitBelegnummer();
    qint64 BN_Base() const { return m_bnBase; }
    void SetBN_Base(qint64 Value) { m_bnBase = Value; }
    // The receipt number of the Position-th prescription; beyond the block's end it fails.
    QString Belegnummer(int Position) const;
    // Gives the block free for other runs; the destructor does it too.
    void ReleaseBelegnummer();
    // The server lock of a receipt-number block in one database: centres sharing a server number
    // their receipts apart, so their blocks never wait for each other.
    static QString BelegnummernLockName(const QString& Database, int Block);
    // Bills the one open provision row of the prescription; raises when there is none. The first
    // one in a transaction locks every prescription of the list with its billing rows, as one set
    // (LockVerordnungen), whatever order the list has.
    void UpdateAbrechnungsStufe(int StID, const QString& Rezept_ID, const QString& BN, const QString& RN);
    void StepProgress();
    void Hinweis(const QString& Text);
    void Progress(int Value);
    void CaptionHint(const QString& Text);
    // The memo text after a failure, the progress "wurden nicht" and the cleared hint. The entry
    // taken last is named as the user knows its prescription (VerordnungText).
    void Fehlerhinweis(const Exception& E);
    // A prescription of the run as the worklist shows it (VerordnungBezeichnung).
    QString VerordnungText(const TEintrag& Eintrag);

private:
    TConnection* m_connection = nullptr;
    int m_loopState = -1;
    qint64 m_bnBase = 0;
    qint64 m_bnLast = 0;
    int m_lockedBlock = -1;
    QString m_lockName;
    // The transaction that holds the locks of the list's prescriptions.
    quint64 m_lockedTransaction = 0;
};

// Methods of the billing run, registered by their item text.
using TAbrechnungsMethode = std::function<void(TAbrechnungslauf&)>;
void RegisterAbrechnungsMethode(const QString& Text, TAbrechnungsMethode Methode);
TAbrechnungsMethode FindAbrechnungsMethode(const QString& Text);
