/*
 * Builds the PDF that confirms the signed visits of one prescription. WriteTeilnahmebestaetigung
 * runs two stages: LeseTeilnahmebestaetigung gathers texts, case data and drawn signatures into
 * one TTeilnahmebestaetigungInhalt, and SetzeTeilnahmebestaetigung lays that out on the form
 * without touching the database. Signatures are drawn in the first stage, so one that fails raises
 * an exception before a page or a file exists. The form's object names link the two stages: the
 * keys of Texte are memo names, and a name the form lacks is skipped. The caller's attendance
 * query is only walked, and its cursor is put back afterwards.
 */
#include "billing/teilnahmebestaetigung.h"

#include "billing/arzusatzinfos.h"
#include "billing/billingrun.h"
#include "billing/falldaten.h"
#include "core/data/belegnummer.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "platform/exceptions.h"
#include "platform/privatefile.h"
#include "platform/report/report.h"
#include "platform/report/signaturerenderer.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>

#include <memory>

namespace {

// Order and place matter: kRehasportPositionen below takes the first ten entries by index, which
// leaves out 704505 and 704506, and it can do so only because this list is defined before it in
// the same file.
const QStringList kPositionen = {
    QStringLiteral("604503"), QStringLiteral("604504"), QStringLiteral("604507"), QStringLiteral("604508"),
    QStringLiteral("604509"), QStringLiteral("604510"), QStringLiteral("604511"), QStringLiteral("604512"),
    QStringLiteral("604513"), QStringLiteral("604514"), QStringLiteral("704505"), QStringLiteral("704506")};
// Positions with a second box ("_1") in the attendance part of the form.
const QStringList kRehasportPositionen = kPositionen.mid(0, 10);
// Rows of the form a Funktionstraining confirmation does not use.
const QStringList kOhneFunktionstraining = {
    QStringLiteral("604504"), QStringLiteral("604507"), QStringLiteral("604508"), QStringLiteral("604510"),
    QStringLiteral("604511"), QStringLiteral("604512"), QStringLiteral("604513"), QStringLiteral("604514")};

// The names under which SetzeTeilnahmebestaetigung hands its two tables to the report.
const QString kGrunddaten = QStringLiteral("Grunddaten");
const QString kTeilnahmen = QStringLiteral("Teilnahmen");
// Fixed size for instructor and provider; the customer's signatures take their size from
// Optionen.KundenSignatur instead.
const QSize kBestaetigerSignatur(400, 100);

// NullDate becomes an empty text, so a missing date leaves its place on the form blank.
QString datumText(TDateTime Value)
{
    return IsNullDate(Value) ? QString() : FormatDateTime(QStringLiteral("dd.mm.yyyy"), Value);
}

// Stored texts end their lines with "\n\r"; a memo shows plain lines.
QString memoZeilen(QString Text)
{
    // The order of the replacements keeps blank lines right. In "a\n\r\n\rb" this step turns the
    // inner "\r\n" into "\n", the next one turns the remaining "\n\r" into "\n", and the result
    // "a\n\nb" still has exactly two line breaks.
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // GetZertAngebote ends each offer with a line break; without this the memo would finish with
    // an empty line.
    while (Text.endsWith(QLatin1Char('\n')))
        Text.chop(1);
    return Text;
}

// A signature drawn black on white at Size; null when nothing could be drawn (no renderer, a text
// the renderer does not read, a signature without strokes).
QImage zeichneSignatur(const QString& DS, const QSize& Size)
{
    if (DS.trimmed().isEmpty())
        return QImage();
    const QImage drawn = RenderSignature(DS, Size);
    if (drawn.isNull())
        return QImage();
    // The drawing is painted onto an opaque white image, so transparent parts come out white and
    // the pixel test below has one background colour to compare with. drawImage scales the drawing
    // to Size if it came back in another size.
    QImage image(Size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        painter.drawImage(QRect(QPoint(0, 0), Size), drawn);
    }
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // RGB32 keeps an unused top byte, so only the lower 24 bits are compared. The first pixel
        // that is not white proves a stroke and ends the search; an image without one counts as
        // not drawn.
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) != 0xFFFFFF)
                return image;
    }
    return QImage();
}

QString signaturFehler(const QString& Wessen)
{
    return QStringLiteral("Fehler bei der Verarbeitung der digitalen Unterschrift:\n\r") + Wessen +
           QStringLiteral("\n\r") +
           QStringLiteral("Nehmen sie die Bereitstellung für diesen Abrechnungsfall zurück.");
}

// The instructor's or provider's signature of the billing row; none without a link, an error
// when the linked signature is missing or cannot be drawn.
QImage bestaetigerSignatur(TConnection& Connection, const QString& Signatur_ID, const QString& Wessen,
                           QString& Datum)
{
    // Cleared first, so the caller gets no old date when there is no link or the drawing fails.
    Datum.clear();
    if (Signatur_ID.trimmed().isEmpty())
        return QImage();
    TDateTime erfasst = NullDate;
    // GetSignaturDS returns an empty text for an unknown ID, and zeichneSignatur turns that into a
    // null image. A missing row and an unreadable signature therefore end in the same exception,
    // while an empty ID has already returned quietly above.
    const QImage image =
        zeichneSignatur(GetSignaturDS(Connection, Signatur_ID, &erfasst), kBestaetigerSignatur);
    if (image.isNull())
        throw Exception(signaturFehler(Wessen));
    Datum = datumText(erfasst);
    return image;
}

// A field the query does not have reads as empty instead of raising an error, and so does
// feldDatum for a missing or null one.
QString feldText(const TDataSet& DataSet, const QString& Name)
{
    const TField* field = DataSet.FindField(Name);
    return field ? field->AsString().trimmed() : QString();
}

QString feldDatum(const TDataSet& DataSet, const QString& Name)
{
    const TField* field = DataSet.FindField(Name);
    return field && !field->IsNull() ? datumText(field->AsDateTime()) : QString();
}

// Walks the caller's query and puts its cursor back.
class TCursorGuard
{
public:
    // The bookmark is taken before anything moves the cursor. Controls stay disabled for the life
    // of the guard, so attached views do not follow the walk.
    explicit TCursorGuard(TDataSet& DataSet) : m_dataSet(DataSet), m_bookmark(DataSet.GetBookmark())
    {
        m_dataSet.DisableControls();
    }
    // Runs on an exception as well, so EnableControls always balances the call in the constructor.
    // The bookmark is used only while the query is still open and the row can still be found.
    ~TCursorGuard()
    {
        if (m_bookmark && m_dataSet.Active() && m_dataSet.BookmarkValid(m_bookmark))
            m_dataSet.GotoBookmark(m_bookmark);
        m_dataSet.EnableControls();
    }
    // A copy would put the cursor back and enable the controls a second time.
    TCursorGuard(const TCursorGuard&) = delete;
    TCursorGuard& operator=(const TCursorGuard&) = delete;

private:
    TDataSet& m_dataSet;
    TBookmark m_bookmark;
};

// Loads a fresh form from the program's resources on each call, so texts, ticks and hidden objects
// of one confirmation never carry over to the next.
std::unique_ptr<TReport> ladeFormular()
{
    QFile file(QStringLiteral(":/reports/teilnahmebestaetigung.qvr"));
    if (!file.open(QIODevice::ReadOnly))
        throw EReportError(QStringLiteral("Die Vorlage der Teilnahmebestätigung fehlt."));
    auto report = std::make_unique<TReport>();
    report->LoadFromXml(QString::fromUtf8(file.readAll()));
    return report;
}

// Memo texts go in as report variables named after the memo, so brackets in a name or an
// address are printed as they are instead of being read as expressions.
void setzeMemo(TReport& Report, const QString& Name, const QString& Text)
{
    TReportObject* object = Report.FindObject(Name);
    if (!object || object->Type != TReportObjectType::Memo)
        return;
    // For Memo_BSNr the memo's own text becomes "[<Memo_BSNr>]", and the real text is stored as
    // the variable of that name. Clearing DataField drops a field binding the form may have set.
    object->Text = QStringLiteral("[<") + Name + QStringLiteral(">]");
    object->DataField.clear();
    Report.SetVariable(Name, Text);
}

void setzeText(TReport& Report, const QString& Name, const QString& Text)
{
    if (TReportObject* object = Report.FindObject(Name))
        if (object->Type == TReportObjectType::Memo)
            setzeMemo(Report, Name, Text);
}

void verberge(TReport& Report, const QString& Name)
{
    if (TReportObject* object = Report.FindObject(Name))
        object->Visible = false;
}

// Sets the tick both on and off. A name without a check box is ignored, so callers can build names
// from position lists without knowing which boxes the form has.
void kreuze(TReport& Report, const QString& Name, bool Checked)
{
    TReportObject* object = Report.FindObject(Name);
    if (object && object->Type == TReportObjectType::CheckBox)
        object->Checked = Checked;
}

// A null image gives empty bytes rather than a PNG without content.
QByteArray png(const QImage& Image)
{
    if (Image.isNull())
        return QByteArray();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

QString GetKassenName(TConnection& Connection, const QString& KassenIK)
{
    // The insurer number sits behind the "10" of the IK; compared as a number, as the cards
    // store it with or without leading zeros.
    const QString nummer = KassenIK.mid(1, 8);
    // An IK of one character or none leaves nothing to search for. For "101234567", mid(1, 8)
    // yields "01234567", which the database compares as the number 1234567.
    if (nummer.isEmpty())
        return QString();
    // The number goes into the SQL without quotes, so nothing but ASCII digits may pass. isDigit
    // alone would also accept digits of other scripts, hence the second test.
    for (const QChar c : nummer)
        if (!c.isDigit() || c.unicode() > 127)
            return QString();
    const QVariant name = Connection.SelectValue(
        SqlLinesText({QStringLiteral("SELECT KK_Name AS Bezeichnung FROM tab_krankenkassen_daten"),
                      QStringLiteral("WHERE KassenNr = ") + nummer, QStringLiteral("LIMIT 1")}));
    return name.isNull() ? QString() : name.toString();
}

// An empty function is allowed: Melden then only records the texts, which Gezeigt returns.
TLeistungserbringerHinweise::TLeistungserbringerHinweise(std::function<void(const QString&)> Zeigen)
    : m_zeigen(std::move(Zeigen))
{
}

void TLeistungserbringerHinweise::Melden(const QString& Text)
{
    // Notes are compared by their whole text. The texts below contain IK and location, so two
    // locations of one IK get a note each, while a second prescription at the same location adds
    // none.
    if (m_gezeigt.contains(Text))
        return;
    // Recorded before the call, so a callback that throws or reports the same text again does not
    // cause it to be shown twice.
    m_gezeigt << Text;
    if (m_zeigen)
        m_zeigen(Text);
}

QString OhneLeistungserbringerNameText(const QString& IK, const QString& Standort)
{
    return QStringLiteral(
               "Achtung: Die Teilnahmebestätigungen der IK %1 am Standort „%2“ nennen keinen Namen "
               "des Leistungserbringers. Er steht in der Spalte AnzeigeRE der IK in der Tabelle "
               "tab_iknummern (siehe docs/first-setup.md).\r\n")
        .arg(IK, Standort);
}

QString OhneLeistungserbringerAnschriftText(const QString& IK, const QString& Standort)
{
    // Both places of %1 take the IK. The two values are filled in by one arg call, so a percent
    // sign in the location's name is not taken for a placeholder.
    return QStringLiteral("Achtung: Die Teilnahmebestätigungen der IK %1 am Standort „%2“ nennen keine "
                          "Anschrift des Leistungserbringers. Sie ist der Wert „SIG_IK%1“ in der Tabelle "
                          "systab_global_values, mit der Standort_ID des Standorts oder mit 0 für alle "
                          "Standorte (siehe docs/first-setup.md).\r\n")
        .arg(IK, Standort);
}

// The two results come by different ways: the name through the IK row linked to the prescription,
// whatever IK was passed, and the address through the IK argument. Either is empty when its query
// finds nothing.
void GetLEBDaten(TConnection& Connection, const QString& IK, QString& Name, QString& Anschrift, int StID,
                 const QString& Rezept_ID)
{
    Name =
        Connection
            .SelectValue(SqlLinesText(
                {QStringLiteral("SELECT ik.AnzeigeRE FROM tab_rezepte r"),
                 QStringLiteral("INNER JOIN tab_iknummern ik ON (ik.IK_lfd = r.IK_lfd AND ik.Standort_ID = "
                                "r.StandortID)"),
                 QStringLiteral("WHERE r.Rezept_ID = ") + sqlfString(Rezept_ID, true) +
                     QStringLiteral(" AND r.StandortID = ") + QString::number(StID),
                 QStringLiteral("LIMIT 1")}))
            .toString();
    // The comparison in ORDER BY is 1 for the location's own row and 0 for the shared one, so DESC
    // puts the own row first. With StID 3 and rows for 3 and 0, LIMIT 1 keeps the row of 3; if
    // only 0 exists, that one is taken. Sorting by name settles ties among names that share the
    // prefix.
    Anschrift =
        Connection
            .SelectValue(SqlLinesText(
                {QStringLiteral("SELECT value FROM systab_global_values"),
                 QStringLiteral("WHERE name LIKE ") +
                     sqlfString(QStringLiteral("SIG_IK") + IK + QLatin1Char('%'), true),
                 QStringLiteral("AND Standort_ID IN (") + QString::number(StID) + QStringLiteral(",0)"),
                 QStringLiteral("ORDER BY Standort_ID = ") + QString::number(StID) +
                     QStringLiteral(" DESC, name"),
                 QStringLiteral("LIMIT 1")}))
            .toString();
}

QString GetSignaturDS(TConnection& Connection, const QString& Signatur_ID, TDateTime* Erfasst)
{
    const TSqlRows rows = Connection.Select(SqlLinesText(
        {QStringLiteral("SELECT DS, Erfassungszeitpunkt FROM tab_rezepte_ar_dsig"),
         QStringLiteral("WHERE Signatur_ID =") + sqlfString(Signatur_ID, true), QStringLiteral("LIMIT 1")}));
    // Set before the early return, so the caller's variable has a defined value even when no row
    // is found.
    if (Erfasst)
        *Erfasst = NullDate;
    if (rows.Rows.isEmpty())
        return QString();
    const QVariantList& row = rows.Rows.first();
    if (Erfasst && !row.value(1).isNull() && row.value(1).toDateTime().isValid())
        *Erfasst = FromQDateTime(row.value(1).toDateTime());
    return row.value(0).isNull() ? QString() : row.value(0).toString();
}

// Inner joins lead from the billing row through visits, visit details and course series to the
// course, so a visit without a course adds nothing. Grouping by offer number gives one line per
// offer however many visits attended it; MAX picks a single name where courses with the same
// number are named differently.
QString GetZertAngebote(TConnection& Connection, int StID, const QString& Rezept_ID)
{
    const TSqlRows rows = Connection.Select(SqlLinesText(
        {QStringLiteral("SELECT ku.zertAngNr, MAX(ku.zertAngebot)"), QStringLiteral("FROM tab_rezepte_ar ar"),
         QStringLiteral(
             "INNER JOIN tab_rezepte r ON (r.Rezept_ID = ar.Rezept_ID AND r.StandortID = ar.Standort_ID)"),
         QStringLiteral("INNER JOIN tab_besuchsverlauf bv ON (bv.RKV_ID = r.Rezept_ID AND bv.StandortID = "
                        "r.StandortID AND (bv.Leistung&126) AND ") +
             AbrechnungsFensterSQL(QStringLiteral("bv"), QStringLiteral("r"),
                                   QStringLiteral("DATE(ar.AR_Datum)")) +
             QStringLiteral(")"),
         QStringLiteral("INNER JOIN tab_besuchsverlauf_details bvd ON (bvd.Verlauf_ID = bv.Verlauf_ID AND "
                        "bvd.Standort_ID = bv.StandortID)"),
         QStringLiteral("INNER JOIN tab_kurs_serien ks ON (ks.Serien_ID = bvd.Serien_ID AND ks.Standort_ID = "
                        "bvd.Standort_ID)"),
         QStringLiteral(
             "INNER JOIN tab_kurse ku ON (ku.Kurs_ID = ks.Kurs_ID AND ku.Standort_ID = ks.Standort_ID)"),
         QStringLiteral("WHERE ar.Stufe IN (\"bereitTA\",\"bereitEA\") AND ar.AR_Bis = \"2999-12-31\""),
         QStringLiteral("AND ar.Rezept_ID = ") + sqlfString(Rezept_ID, true),
         QStringLiteral("AND ar.Standort_ID = ") + QString::number(StID),
         QStringLiteral("AND ku.zertKurs = 1 AND ku.zertAngNr IS NOT NULL AND ku.zertAngNr <> \"\""),
         QStringLiteral("GROUP BY ku.zertAngNr"), QStringLiteral("ORDER BY ku.zertAngNr")}));
    QString text;
    for (const QVariantList& row : rows.Rows)
        text += row.value(0).toString() + QStringLiteral(" - ") + row.value(1).toString() +
                QStringLiteral("\n\r");
    return text;
}

bool LeseTeilnahmebestaetigung(TConnection& Connection, const QString& IK, const QString& Rezept_ID, int StID,
                               TADOQuery& Teilnahmen, const TTeilnahmebestaetigungOptionen& Optionen,
                               TTeilnahmebestaetigungInhalt& Inhalt)
{
    // Reset first, so a reused object keeps nothing from an earlier prescription, even when the
    // function returns false.
    Inhalt = TTeilnahmebestaetigungInhalt();
    // DSExist is the one field that must be there; the others are looked up with FindField and
    // read as empty when absent.
    if (!Teilnahmen.Active() || !Teilnahmen.FindField(QStringLiteral("DSExist")))
        return false;

    struct TZeile
    {
        TDateTime Datum = NullDate;
        QString DS;
        QString UEL;
        QString LEB;
    };
    // The signed rows are copied out so that the guard's block can end here. The caller's cursor
    // is back in place before the further queries and before any signature error is raised.
    std::vector<TZeile> zeilen;
    {
        TCursorGuard guard(Teilnahmen);
        const TField& dsExist = Teilnahmen.FieldByName(QStringLiteral("DSExist"));
        const TField* datum = Teilnahmen.FindField(QStringLiteral("Datum"));
        const TField* ds = Teilnahmen.FindField(QStringLiteral("DS"));
        const TField* uel = Teilnahmen.FindField(QStringLiteral("Signatur_ID_UEL"));
        const TField* leb = Teilnahmen.FindField(QStringLiteral("Signatur_ID_LEB"));
        for (Teilnahmen.First(); !Teilnahmen.Eof(); Teilnahmen.Next()) {
            if (dsExist.AsInteger() != 1)
                continue;
            zeilen.push_back({datum && !datum->IsNull() ? datum->AsDateTime() : NullDate,
                              ds ? ds->AsString() : QString(), uel ? uel->AsString() : QString(),
                              leb ? leb->AsString() : QString()});
        }
    }
    // Without a signed visit there is nothing to confirm; this comes before the receipt number is
    // checked, so such a prescription raises no error.
    if (zeilen.empty())
        return false;

    Inhalt.Belegnummer = MakeBelegnummer(IK, Rezept_ID, StID);
    // The receipt number names the file.
    if (Inhalt.Belegnummer.isEmpty())
        throw Exception(QStringLiteral("Ungültige Belegnummer"));
    // Only ASCII letters, digits and spaces may pass. A slash would change the folder the PDF is
    // written to, because the number is appended to Ordner as it is.
    for (const QChar c : Inhalt.Belegnummer)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char(' '))
            throw Exception(QStringLiteral("Ungültige Belegnummer"));

    TADOQuery fall(&Connection);
    fall.SQL.SetText(GetFallSQL(Rezept_ID, StID));
    fall.Open();
    // Several rows count like none: the case is used only when it is unambiguous. Otherwise
    // Grunddaten stays empty and the two lambdas below return empty texts, but the confirmation is
    // still made.
    const bool hatFall = fall.RecordCount() == 1;
    if (hatFall) {
        fall.First();
        for (int i = 0; i < fall.FieldCount(); ++i)
            Inhalt.Grunddaten.append({fall.Fields(i).FieldName(), fall.Fields(i).Value()});
    }
    auto text = [&](const QString& name) { return hatFall ? feldText(fall, name) : QString(); };
    auto datumVon = [&](const QString& name) { return hatFall ? feldDatum(fall, name) : QString(); };
    const QString vorname = text(QStringLiteral("Vorname"));
    const QString nachname = text(QStringLiteral("Nachname"));

    for (const TZeile& z : zeilen) {
        TTeilnahmebestaetigungInhalt::TTeilnahme t;
        t.Datum = z.Datum;
        // One visit whose signature cannot be drawn stops the whole confirmation; the message
        // names the customer and the date of that visit.
        t.Unterschrift = zeichneSignatur(z.DS, Optionen.KundenSignatur);
        if (t.Unterschrift.isNull())
            throw Exception(signaturFehler(QStringLiteral("von ") + vorname + QLatin1Char(' ') + nachname +
                                           QStringLiteral(" vom ") + datumText(z.Datum)));
        Inhalt.Teilnahmen.push_back(std::move(t));
    }
    const QString fuer = QStringLiteral(" für ") + vorname + QLatin1Char(' ') + nachname;
    QString datumUEL, datumLEB;
    // Instructor and provider are taken from the last signed row in query order; links on earlier
    // rows are not looked at. The date of each capture comes back through the last argument.
    Inhalt.UnterschriftUEL = bestaetigerSignatur(Connection, zeilen.back().UEL,
                                                 QStringLiteral("der Übungsleitung") + fuer, datumUEL);
    Inhalt.UnterschriftLEB = bestaetigerSignatur(Connection, zeilen.back().LEB,
                                                 QStringLiteral("des Leistungserbringers") + fuer, datumLEB);

    Inhalt.RehaPosNr = text(QStringLiteral("RehaPosNr"));
    // Needs both the option and one of the two positions. With the option off, 704505 keeps the
    // Rehasport wording.
    Inhalt.Funktionstraining =
        Optionen.FunktionstrainingBeschriften &&
        (Inhalt.RehaPosNr == QStringLiteral("704505") || Inhalt.RehaPosNr == QStringLiteral("704506"));

    const QString kassenIK = text(QStringLiteral("KK_IK"));
    const QString kasse = GetKassenName(Connection, kassenIK);
    const QString versicherter = hatFall ? nachname + QStringLiteral(", ") + vorname : QString();
    const QString geburtsdatum = datumVon(QStringLiteral("Geburtsdatum"));
    const QString vsNummer = text(QStringLiteral("VersichertenNr"));
    const QString von = datumVon(QStringLiteral("GueltigAb"));
    const QString bis = datumVon(QStringLiteral("GueltigBis"));
    QString lebName, lebAnschrift;
    GetLEBDaten(Connection, IK, lebName, lebAnschrift, StID, Rezept_ID);
    // The location's name is looked up only when a note is due and someone listens. A location
    // without a name is shown by its number.
    if (Optionen.Hinweise && (lebName.trimmed().isEmpty() || lebAnschrift.trimmed().isEmpty())) {
        const QString standort =
            Connection
                .SelectValue(QStringLiteral("SELECT Bezeichnung FROM tab_standorte WHERE Standort_ID = ") +
                             QString::number(StID))
                .toString();
        const QString ort = standort.isEmpty() ? QString::number(StID) : standort;
        if (lebName.trimmed().isEmpty())
            Optionen.Hinweise->Melden(OhneLeistungserbringerNameText(IK, ort));
        if (lebAnschrift.trimmed().isEmpty())
            Optionen.Hinweise->Melden(OhneLeistungserbringerAnschriftText(IK, ort));
    }
    QString zusatz;
    // Fills the text as well as the count, which later decides whether the extra band is shown and
    // where it starts.
    GetARZusatzinfos(Connection, Rezept_ID, text(QStringLiteral("Kunden_ID")), StID, zusatz,
                     Inhalt.Zusatzinfos);

    // Each key must match a memo of the form exactly, since setzeMemo skips unknown names
    // silently. Keys ending in "_2" repeat a value in a second place of the form.
    QMap<QString, QString>& t = Inhalt.Texte;
    t[QStringLiteral("Memo_Kostentraeger")] = kasse;
    t[QStringLiteral("Memo_Kostentraeger_2")] = kasse;
    t[QStringLiteral("Memo_Versicherter")] = versicherter;
    t[QStringLiteral("Memo_Versicherter_2")] = versicherter;
    t[QStringLiteral("Memo_Geburtsdatum")] = geburtsdatum;
    t[QStringLiteral("Memo_Geburtsdatum_2")] = geburtsdatum;
    t[QStringLiteral("Memo_IKKostentraeger")] = kassenIK;
    t[QStringLiteral("Memo_VSNummer")] = vsNummer;
    t[QStringLiteral("Memo_VSNummer_2")] = vsNummer;
    t[QStringLiteral("Memo_VSStatus")] =
        (text(QStringLiteral("Versichertenstatus")) + text(QStringLiteral("Statusergaenzung"))).trimmed();
    t[QStringLiteral("Memo_Arztnummer")] = text(QStringLiteral("VertragsarztNr"));
    t[QStringLiteral("Memo_BSNr")] = text(QStringLiteral("BSNR"));
    t[QStringLiteral("Memo_VODatum")] = datumVon(QStringLiteral("Ausstellungsdatum"));
    t[QStringLiteral("Memo_VOGenehmigungsdatum")] = datumVon(QStringLiteral("Genehmigungsdatum"));
    t[QStringLiteral("GKZ_Datum")] = text(QStringLiteral("GKZ"));
    t[QStringLiteral("Zeitraum_von_bis")] =
        QStringLiteral("Zeitraum vom ") + von + QStringLiteral(" bis ") + bis;
    t[QStringLiteral("Memo_VO_Zeitraum")] = von + QStringLiteral(" - ") + bis;
    t[QStringLiteral("Memo_VOGueltigBis")] = bis;
    t[QStringLiteral("Memo_IK_LEB")] = IK;
    t[QStringLiteral("Memo_HMPosNr")] = Inhalt.RehaPosNr;
    // Counts the signed visits, not all rows of the attendance query.
    t[QStringLiteral("Memo_ATN")] = QString::number(int(Inhalt.Teilnahmen.size()));
    t[QStringLiteral("Memo_Belegnummer")] = Inhalt.Belegnummer;
    t[QStringLiteral("Datum_DS_UEL")] = datumUEL;
    t[QStringLiteral("Datum_DS_LEB")] = datumLEB;
    t[QStringLiteral("LEB_Name")] = lebName;
    t[QStringLiteral("LEB_Anschrift")] = memoZeilen(lebAnschrift);
    t[QStringLiteral("Memo_ZertAngData")] = memoZeilen(GetZertAngebote(Connection, StID, Rezept_ID));
    t[QStringLiteral("Memo_Zusatzinfo")] = memoZeilen(zusatz);
    return true;
}

TPreparedReport SetzeTeilnahmebestaetigung(const TTeilnahmebestaetigungInhalt& Inhalt)
{
    std::unique_ptr<TReport> report = ladeFormular();
    TReport& r = *report;

    // Must come before the relabelling for Funktionstraining, which overwrites texts of the form
    // with the same helper.
    for (auto it = Inhalt.Texte.cbegin(); it != Inhalt.Texte.cend(); ++it)
        setzeMemo(r, it.key(), it.value());
    // The page footer repeats the receipt number.
    r.SetVariable(QStringLiteral("Memo_Belegnummer"), Inhalt.Belegnummer);

    // Each box is set, not just the matching one, so ticks saved in the form itself do not
    // survive.
    for (const QString& pos : kPositionen)
        kreuze(r, QStringLiteral("CheckBox_") + pos, pos == Inhalt.RehaPosNr);
    for (const QString& pos : kRehasportPositionen)
        kreuze(r, QStringLiteral("CheckBox_") + pos + QStringLiteral("_1"), pos == Inhalt.RehaPosNr);

    // The form is reworded instead of replaced: 704505 uses the row of 604503 in both parts, while
    // 704506 uses the row of 604509 in the upper part and that of 604511 in the attendance part.
    if (Inhalt.Funktionstraining) {
        const QString wasser = QStringLiteral("Wassergymnastik");
        const QString trocken = QStringLiteral("Trockengymnastik");
        setzeText(r, QStringLiteral("Label_604503"), wasser);
        setzeText(r, QStringLiteral("LA_604503"), wasser);
        setzeText(r, QStringLiteral("PosNr_604503"), QStringLiteral("704505 (Pos.Nr.)"));
        setzeText(r, QStringLiteral("Label_604509"), trocken);
        setzeText(r, QStringLiteral("LA_604511"), trocken);
        setzeText(r, QStringLiteral("PosNr_604509"), QStringLiteral("704506 (Pos.Nr.)"));
        setzeText(r, QStringLiteral("LA_Title"), QStringLiteral("Teilnahmebestätigung Funktionstraining"));
        for (const QString& pos : kOhneFunktionstraining) {
            verberge(r, QStringLiteral("CheckBox_") + pos);
            verberge(r, QStringLiteral("CheckBox_") + pos + QStringLiteral("_1"));
            verberge(r, QStringLiteral("Label_") + pos);
            verberge(r, QStringLiteral("PosNr_") + pos);
        }
        for (const QString& pos : kRehasportPositionen)
            if (pos != QStringLiteral("604503") && pos != QStringLiteral("604511"))
                verberge(r, QStringLiteral("LA_") + pos);
        // In the attendance part the two rows are the boxes of 604503 and 604511; the box of
        // 604509 there has no label left.
        verberge(r, QStringLiteral("CheckBox_604509_1"));
        // The loops above compared with the Rehasport numbers and so left these boxes empty. For
        // 704506, wasserTeil is false: both boxes of 604503 stay empty, and CheckBox_604509 and
        // CheckBox_604511_1 are ticked.
        const bool wasserTeil = Inhalt.RehaPosNr == QStringLiteral("704505");
        kreuze(r, QStringLiteral("CheckBox_604503"), wasserTeil);
        kreuze(r, QStringLiteral("CheckBox_604503_1"), wasserTeil);
        kreuze(r, QStringLiteral("CheckBox_604509"), !wasserTeil);
        kreuze(r, QStringLiteral("CheckBox_604511_1"), !wasserTeil);
        // The loop over kOhneFunktionstraining has just hidden this box along with the rest of
        // 604511, so it has to be shown again after that loop.
        if (TReportObject* box = r.FindObject(QStringLiteral("CheckBox_604511_1")))
            box->Visible = true;
    }

    // No additional text hides the band, one prints it where it stands, and two or more move it to
    // a new page.
    if (TReportBand* child = r.FindBand(QStringLiteral("Child_Zusatzinfo"))) {
        child->Visible = Inhalt.Zusatzinfos >= 1;
        child->StartNewPage = Inhalt.Zusatzinfos >= 2;
    }

    // Grunddaten: the case row; one empty row when the case data found none, so the form
    // still prints.
    TMemTable grunddaten;
    for (const auto& [name, value] : Inhalt.Grunddaten)
        grunddaten.FieldDefs().Add(name, ftVariant);
    if (Inhalt.Grunddaten.isEmpty())
        grunddaten.FieldDefs().Add(QStringLiteral("Rezept_ID"), ftVariant);
    grunddaten.CreateDataSet();
    QVariantList werte;
    // AppendRecord assigns by position, so the values must follow the same order as the fields
    // defined above.
    for (const auto& [name, value] : Inhalt.Grunddaten)
        werte.append(value);
    if (werte.isEmpty())
        werte.append(QVariant());
    grunddaten.AppendRecord(werte);

    TMemTable teilnahmen;
    teilnahmen.FieldDefs().Add(QStringLiteral("Datum"), ftDateTime);
    teilnahmen.FieldDefs().Add(QStringLiteral("DSImage"), ftBlob);
    teilnahmen.FieldDefs().Add(QStringLiteral("DSImageUEL"), ftBlob);
    teilnahmen.FieldDefs().Add(QStringLiteral("DSImageLEB"), ftBlob);
    teilnahmen.CreateDataSet();
    for (size_t i = 0; i < Inhalt.Teilnahmen.size(); ++i) {
        const bool letzte = i + 1 == Inhalt.Teilnahmen.size();
        const auto& t = Inhalt.Teilnahmen[i];
        teilnahmen.Append();
        // The date field stays null for a visit without a date instead of holding NullDate as a
        // value.
        if (!IsNullDate(t.Datum))
            teilnahmen.FieldByName(QStringLiteral("Datum")).SetAsDateTime(t.Datum);
        teilnahmen.FieldByName(QStringLiteral("DSImage")).SetValue(png(t.Unterschrift));
        // The confirmers sign the case once: their pictures sit on the last visit.
        if (letzte) {
            if (!Inhalt.UnterschriftUEL.isNull())
                teilnahmen.FieldByName(QStringLiteral("DSImageUEL")).SetValue(png(Inhalt.UnterschriftUEL));
            if (!Inhalt.UnterschriftLEB.isNull())
                teilnahmen.FieldByName(QStringLiteral("DSImageLEB")).SetValue(png(Inhalt.UnterschriftLEB));
        }
        teilnahmen.Post();
    }
    // Filling leaves the cursor on the last row, so it is set back to the start before the report
    // reads the table.
    teilnahmen.First();

    TReportDataSet grunddatenSet(nullptr, kGrunddaten, &grunddaten);
    TReportDataSet teilnahmenSet(nullptr, kTeilnahmen, &teilnahmen);
    r.AddDataSet(&grunddatenSet);
    r.AddDataSet(&teilnahmenSet);
    r.PrepareReport();
    TPreparedReport pages = r.Prepared();
    // The report was created before these tables and data sets and is destroyed after them, so it
    // must let go of them here. The finished pages are taken out first.
    r.ClearDataSets();
    return pages;
}

QString WriteTeilnahmebestaetigung(TConnection& Connection, const QString& IK, const QString& Rezept_ID,
                                   int StID, TADOQuery& Teilnahmen,
                                   const TTeilnahmebestaetigungOptionen& Optionen)
{
    TTeilnahmebestaetigungInhalt inhalt;
    // An empty path tells the caller that no visit was signed; real failures come as exceptions.
    if (!LeseTeilnahmebestaetigung(Connection, IK, Rezept_ID, StID, Teilnahmen, Optionen, inhalt))
        return QString();
    const TPreparedReport pages = SetzeTeilnahmebestaetigung(inhalt);
    const QString fileName =
        Optionen.Ordner + QStringLiteral("OSD_") + inhalt.Belegnummer + QStringLiteral(".PDF");
    // The PDF is complete in memory before saving starts, so an error while building it leaves no
    // file behind.
    if (!SavePrivateFile(fileName, PreparedReportPdf(pages)))
        throw Exception(
            QStringLiteral("Die Teilnahmebestätigung \"%1\" kann nicht geschrieben werden.").arg(fileName));
    return fileName;
}
