#include "core/startup/programtemplates.h"

#include "core/startup/searchindexcheck.h"

#include "platform/connection.h"
#include "platform/report/reporttemplate.h"
#include "platform/transaction.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <optional>

namespace {

struct TChange
{
    const char* Report_ID;
    // What the current text prints, and that the kept text lacks it.
    const char* Sentence;
    // Whether a template holds the change; only what it prints or reads counts, never a name.
    std::function<bool(const TReportTemplate&)> Holds;
};

// Whether a text object prints the pieces in this order (with anything between them).
bool printsText(const TReportTemplate& t, const QStringList& pieces)
{
    for (const auto& page : t.Pages)
        for (const auto& band : page->Bands)
            for (const auto& o : band->Objects) {
                if (o->Type != TReportObjectType::Memo)
                    continue;
                qsizetype at = 0;
                for (const QString& piece : pieces) {
                    at = o->Text.indexOf(piece, at);
                    if (at < 0)
                        break;
                    at += piece.size();
                }
                if (at >= 0)
                    return true;
            }
    return false;
}

// Whether the template reads a data set or field of this name anywhere.
bool reads(const TReportTemplate& t, const QString& name)
{
    for (const auto& page : t.Pages)
        for (const auto& band : page->Bands) {
            for (const QString& s : {band->DataSet, band->Condition, band->PrintCondition})
                if (s.contains(name))
                    return true;
            for (const auto& o : band->Objects)
                for (const QString& s : {o->Text, o->DataSet, o->DataField, o->Expression, o->PrintCondition})
                    if (s.contains(name))
                        return true;
        }
    return false;
}

// The changes of the current texts, in the order they are told.
const std::vector<TChange>& changes()
{
    static const std::vector<TChange> list{
        {"RP00000001",
         "Für eine bereits eingezogene Lastschrift druckt die neue Vorlage „Der Rechnungsbetrag … wurde am … "
         "per "
         "SEPA-Lastschrift … eingezogen“; Ihre Fassung enthält diesen Text nicht.",
         [](const TReportTemplate& t) {
             return printsText(t, {QStringLiteral("Der Rechnungsbetrag"), QStringLiteral("wurde am"),
                                   QStringLiteral("per SEPA-Lastschrift"), QStringLiteral("eingezogen")});
         }},
        {"RP00000001",
         "Als Rechnungsdatum druckt die neue Vorlage das Datum der Rechnung („Rechnung_Datum“); Ihre Fassung "
         "enthält dieses Feld nicht.",
         [](const TReportTemplate& t) { return reads(t, QStringLiteral("Rechnung_Datum")); }},
        {"RP00000002",
         "Die neue Vorlage druckt je Kostenträger der Abrechnung eine eigene Rechnung mit seiner Anschrift "
         "und "
         "seinen Belegen („RechnungsnummernKostentraeger“); Ihre Fassung enthält diese Daten nicht.",
         [](const TReportTemplate& t) { return reads(t, QStringLiteral("RechnungsnummernKostentraeger")); }},
        {"RP00000002",
         "Die neue Vorlage nennt neben dem IK des Leistungserbringers auch das IK des Kostenträgers („IK "
         "Kostenträger:“); Ihre Fassung enthält diesen Text nicht.",
         [](const TReportTemplate& t) { return printsText(t, {QStringLiteral("IK Kostenträger:")}); }},
    };
    return list;
}

QList<TProgramTemplate> loadTemplates()
{
    static const struct
    {
        const char* id;
        const char* name;
        const char* frameClass;
    } known[] = {
        {"RP00000001", "Vertragsrechnung (Vorlage)", "TFRAME_VERTRAEGE_RECHNUNGEN"},
        {"RP00000002", "Kostenträgerrechnung (Vorlage)", "TFRAME_VerordnungenRechnungsnummern_Liste"},
    };
    QList<TProgramTemplate> out;
    for (const auto& k : known) {
        TProgramTemplate t;
        t.Report_ID = QString::fromLatin1(k.id);
        t.Reportname = QString::fromUtf8(k.name);
        t.FrameClassname = QString::fromLatin1(k.frameClass);
        const QDir folder(QStringLiteral(":/db/templates/") + t.Report_ID);
        QStringList files = folder.entryList({QStringLiteral("*.qvr")}, QDir::Files);
        // In the order shipped: 2.qvr before 10.qvr.
        std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
            return a.section(QLatin1Char('.'), 0, 0).toInt() < b.section(QLatin1Char('.'), 0, 0).toInt();
        });
        for (const QString& file : files) {
            QFile f(folder.filePath(file));
            if (f.open(QIODevice::ReadOnly))
                t.Texts << QString::fromUtf8(f.readAll());
        }
        Q_ASSERT_X(!t.Texts.isEmpty(), "ProgramTemplates", "every template ships a text");
        out << t;
    }
    return out;
}

// The statement that finds a template's list entry (only the program's own) with its stored text.
QString storedTextSql(TConnection& c, const TProgramTemplate& t)
{
    return QStringLiteral(
               "SELECT d.Report_ID IS NOT NULL, IFNULL(d.Report_Data, '') FROM systab_reports r "
               "LEFT JOIN systab_reports_data d ON d.Report_ID = r.Report_ID AND d.Standort_ID = 0 "
               "WHERE r.Report_ID = %1 AND r.Reportname = %2 AND r.FrameClassname = %3 AND "
               "r.Standort_ID = 0")
        .arg(c.Literal(t.Report_ID), c.Literal(t.Reportname), c.Literal(t.FrameClassname));
}

} // namespace

bool TProgramTemplate::Shipped(const QString& Stored) const
{
    return std::any_of(Texts.cbegin(), Texts.cend(),
                       [&Stored](const QString& text) { return SameReportTemplate(text, Stored); });
}

const QList<TProgramTemplate>& ProgramTemplates()
{
    static const QList<TProgramTemplate> templates = loadTemplates();
    return templates;
}

QStringList ReplaceShippedTemplates(TConnection& Connection, const QList<TProgramTemplate>& Templates)
{
    for (const TProgramTemplate& t : Templates) {
        const QString current = t.Texts.constLast();
        TTransaction transaction(Connection);
        const TSqlRows rows = Connection.Select(storedTextSql(Connection, t) + QStringLiteral(" FOR UPDATE"));
        if (rows.Rows.isEmpty())
            continue;
        const bool stored = rows.Rows.constFirst().value(0).toInt() == 1;
        const QString text = rows.Rows.constFirst().value(1).toString();
        if (!stored)
            Connection.ExecSQL(QStringLiteral("INSERT INTO systab_reports_data (Report_ID, Standort_ID, "
                                              "Report_Data) VALUES (%1, 0, %2)")
                                   .arg(Connection.Literal(t.Report_ID), Connection.Literal(current)));
        else if (text != current && t.Shipped(text))
            Connection.ExecSQL(QStringLiteral("UPDATE systab_reports_data SET Report_Data = %1 WHERE "
                                              "Report_ID = %2 AND Standort_ID = 0")
                                   .arg(Connection.Literal(current), Connection.Literal(t.Report_ID)));
        transaction.Commit();
    }
    return {};
}

QStringList KeptTemplateNotes(TConnection& Connection, const QList<TProgramTemplate>& Templates)
{
    QStringList notes;
    for (const TProgramTemplate& t : Templates) {
        const TSqlRows rows = Connection.Select(storedTextSql(Connection, t));
        if (rows.Rows.isEmpty() || rows.Rows.constFirst().value(0).toInt() != 1)
            continue;
        const QString text = rows.Rows.constFirst().value(1).toString();
        if (t.Shipped(text))
            continue;
        // A text that cannot be read prints none of the changes.
        std::optional<TReportTemplate> kept;
        try {
            kept = TReportTemplate::FromXml(text);
        } catch (const Exception&) {
        }
        QStringList told;
        for (const TChange& change : changes())
            if (t.Report_ID == QLatin1String(change.Report_ID) && !(kept && change.Holds(*kept)))
                told << QString::fromUtf8(change.Sentence);
        if (!told.isEmpty())
            notes << QStringLiteral("„%1“: %2").arg(t.Reportname, told.join(QLatin1Char(' ')));
    }
    return notes;
}

TSchemaStepCode SchemaStepCode(int Version)
{
    switch (Version) {
    case 8:
        // A template the designer saved unchanged, or changed back, holds a text laid out as the
        // designer writes it, which step 5 took for the centre's own. What is kept after that is
        // the centre's own and named here, once: step 7, which named the kept templates before this
        // step had replaced any, runs before it in every run and now leaves the naming to it.
        return [](TConnection& c, const TStepProgress&) { return ReplaceShippedTemplates(c) + KeptTemplateNotes(c); };
    case 10:
        // Step 9 found the search pieces to derive again through a recursive query over all rows, which
        // the server cut short on a large centre: every customer and contact entry is compared again,
        // by key ranges and without recursion.
        return RederiveSearchPieces;
    default:
        return {};
    }
}
