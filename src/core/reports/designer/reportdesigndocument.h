#pragma once

#include "platform/report/reporttemplate.h"

#include <QObject>
#include <QRectF>
#include <QStringList>
#include <QUndoStack>

#include <functional>

enum class TAlignMode;

// Where an object goes: its band and its rectangle in that band (report units).
struct TObjectPlacement
{
    QString Name;
    QString Band;
    QRectF Rect;
};

// German caption of a band or object type, as the designer shows it.
QString BandTypeCaption(TReportBandType type);
QString ObjectTypeCaption(TReportObjectType type);

// The template a designer edits. Every change is one step of the undo stack; a step keeps the
// template as it was before, so undoing gives back exactly the earlier template. After each
// change Changed() is emitted: pointers into the template are then no longer valid, objects
// and bands are found again by their names (unique in the template).
class TReportDesignDocument : public QObject
{
    Q_OBJECT
public:
    explicit TReportDesignDocument(TReportTemplate& reportTemplate, QObject* parent = nullptr);
    ~TReportDesignDocument() override;

    TReportTemplate& Template() const { return m_template; }
    QUndoStack* UndoStack() { return &m_undo; }

    // Runs `change` on the template as one step named `text`. When it throws, the template is
    // put back and the exception passes on. Steps with the same non-empty mergeTag in a row
    // become one (a selection moved with the arrow keys).
    void Edit(const QString& text, const std::function<void(TReportTemplate&)>& change,
              const QString& mergeTag = QString());
    // The whole template replaced as one step.
    void Replace(const QString& text, const TReportTemplate& replacement);

    // Returns the index of the new page.
    int AddPage();
    void RemovePage(int index);
    // A band of `type` on page `page`, placed where its type belongs; `near` (a band name) says
    // which data band a group, detail or child band belongs to. Returns the new band's name.
    QString AddBand(int page, TReportBandType type, const QString& near = QString());
    void RemoveBand(const QString& name);
    // Returns the new object's name.
    QString AddObject(const QString& band, TReportObjectType type, const QRectF& rect,
                      const std::function<void(TReportObject&)>& init = {});
    void RemoveObjects(const QStringList& names);
    // Moves and sizes objects, also into another band.
    void Place(const std::vector<TObjectPlacement>& placements, const QString& text,
               const QString& mergeTag = QString());
    // Aligns or sizes the objects to the first one named.
    void Align(const QStringList& names, TAlignMode mode);

    // A property (designproperties.h) of objects, a band or a page. Throws Exception with the
    // German reason for a value the template cannot take; the template is unchanged then.
    void SetObjectProperty(const QStringList& names, const QString& key, const QVariant& value);
    void SetBandProperty(const QString& band, const QString& key, const QVariant& value);
    void SetPageProperty(int page, const QString& key, const QVariant& value);

    // The objects as text for the clipboard; Paste puts copies into a band (names made unique,
    // shifted by `offset` where a copy would lie exactly on an object of the band) and returns
    // their names. Throws EReportError for a text that holds no objects.
    QString CopyObjects(const QStringList& names) const;
    QStringList Paste(const QString& band, const QString& clipboardText, double offset);

    QString UniqueObjectName(const QString& base) const;
    QString UniqueBandName(const QString& base) const;

signals:
    void Changed();

private:
    friend class TTemplateCommand;
    TReportTemplate& m_template;
    QUndoStack m_undo;
};

// Where on the page a new band of `type` goes: title and page header first, summary and page
// footer last, group, detail and child bands beside the data band `near` (or the last one).
int BandInsertIndex(const TReportPage& page, TReportBandType type, const QString& near);
