#pragma once

#include "platform/report/reporttemplate.h"

#include <QList>
#include <QStringList>
#include <QVariant>

#include <vector>

// What the designer's property table shows and sets, with German captions.
enum class TPropertyKind
{
    Text,
    Lines,       // a memo's text: several lines with [expressions]
    Length,      // report units, shown in millimetres
    Millimetres, // millimetres (paper and margins)
    Number,
    Bool,
    Choice,    // the value is the index into Choices
    Color,     // QColor; an invalid colour is "Keine"
    FontName,  // one of ReportFontNames() or any other family
    DataSet,   // a report data set's name or nothing
    DataField, // a field of the object's data set
    Expression,
    Picture // QImage, taken from a file
};

struct TDesignProperty
{
    QString Key;
    QString Caption;
    TPropertyKind Kind = TPropertyKind::Text;
    QStringList Choices;
};

// The properties all objects of these types have, in table order.
std::vector<TDesignProperty> ObjectProperties(const QList<TReportObjectType>& types);
std::vector<TDesignProperty> BandProperties(TReportBandType type);
std::vector<TDesignProperty> PageProperties();

// Values as the kinds above describe them. The setters throw Exception with a German message
// for a value the template cannot take (a negative size, a faulty expression) and change
// nothing then; names are checked by the document, which knows the others.
QVariant ObjectPropertyValue(const TReportObject& object, const QString& key);
void SetObjectPropertyValue(TReportObject& object, const QString& key, const QVariant& value);
QVariant BandPropertyValue(const TReportBand& band, const QString& key);
void SetBandPropertyValue(TReportBand& band, const QString& key, const QVariant& value);
QVariant PagePropertyValue(const TReportPage& page, const QString& key);
void SetPagePropertyValue(TReportPage& page, const QString& key, const QVariant& value);

// How the table shows a value, and the value a typed text stands for (throws on bad input).
QString PropertyText(const TDesignProperty& property, const QVariant& value);
QVariant PropertyValueFromText(const TDesignProperty& property, const QString& text);

// Throws Exception naming the fault when a text's [expressions] cannot be read.
void CheckReportText(const QString& text);

QStringList ReportFontNames();
// German colour names the table offers ("Schwarz", ...); "Keine" stands for no colour.
QStringList ColorChoices();
