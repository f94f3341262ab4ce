/*
 * Fills the calculated fields of one course-assignment row in place, reading and writing the same
 * data set. Dates come in through dateOf, which turns a missing field and a null value alike into
 * NaN, so later steps need one test for absence. Text results go out through setText, which passes
 * over fields the data set lacks.
 */
#include "customers/record/kurszuordnungfields.h"

#include "platform/dataset.h"
#include "platform/datetime.h"

#include <cmath>

namespace {

TDateTime dateOf(const TDataSet& ds, const char* name)
{
    const TField* f = ds.FindField(QString::fromLatin1(name));
    return f && !f->IsNull() ? f->AsDateTime() : std::nan("");
}

void setText(TDataSet& ds, const char* name, const QString& value)
{
    if (TField* f = ds.FindField(QString::fromLatin1(name)))
        f->SetAsString(value);
}

} // namespace

void CalcKurszuordnungFields(TDataSet* DataSet)
{
    if (!DataSet)
        return;
    TDataSet& ds = *DataSet;
    const TDateTime kurstag = dateOf(ds, "Kurstag");
    if (TField* f = ds.FindField(QStringLiteral("Uhrzeit")))
        f->SetAsDateTime(kurstag);
    setText(ds, "Tag", std::isnan(kurstag) ? QString() : FormatDateTime(QStringLiteral("ddd"), kurstag));

    const TField* rkv = ds.FindField(QStringLiteral("RKV_ID"));
    // "VG" anywhere in the id marks a contract; without the field the row counts as a
    // prescription.
    const bool vertrag = rkv && rkv->AsString().contains(QLatin1String("VG"));
    const struct
    {
        const char* field;
        QString kind;
    } ends[] = {{"VOEnde", vertrag ? QStringLiteral("VT") : QStringLiteral("VO")},
                {"KSEnde", QStringLiteral("KI")},
                {"KuzuEnde", QStringLiteral("TN")},
                {"Kursende", QStringLiteral("KU")}};
    TDateTime earliest = std::nan("");
    QString kind = QStringLiteral("--");
    // With VOEnde 45000.75 and KSEnde 45000.25 both floor to 45000, so VOEnde stays; a KSEnde of
    // 44999.9 would replace it.
    for (const auto& end : ends) {
        const TDateTime value = dateOf(ds, end.field);
        // Whole days: a later end of the same day does not win over an earlier field.
        if (!std::isnan(value) && (std::isnan(earliest) || std::floor(value) < std::floor(earliest))) {
            earliest = value;
            kind = end.kind;
        }
    }
    setText(ds, "TED", kind);
    if (TField* f = ds.FindField(QStringLiteral("GueltigBis")))
        f->SetAsDateTime(std::isnan(earliest) ? earliest : std::floor(earliest));
}
