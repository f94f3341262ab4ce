/*
 * Gives record frames a tool bar, a save action for their data sets and a way to open one record
 * by its id. Saving covers just the data sets a derived frame has entered in FrameDataSets.
 */
#include "core/frames/frame_default_form.h"

#include "components/ostradevadodataset.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"

#include <QAction>
#include <QToolBar>
#include <QVBoxLayout>

TFRAME_DEFAULT_FORM::TFRAME_DEFAULT_FORM(QWidget* parent) : TFRAME_DEFAULT(parent)
{
    Action_SaveAllDataSets = new QAction(QStringLiteral("Speichern"), this);
    Action_SaveAllDataSets->setObjectName(QStringLiteral("Action_SaveAllDataSets"));
    connect(Action_SaveAllDataSets, &QAction::triggered, this, [this] { Action_SaveAllDataSetsExecute(); });
    ToolBar_Bottom = new QToolBar(this);
    ToolBar_Bottom->setObjectName(QStringLiteral("ToolBar_Bottom"));
    ToolBar_Bottom->setFixedHeight(29);
    ToolBar_Bottom->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FrameLayout()->addWidget(ToolBar_Bottom);
}

void TFRAME_DEFAULT_FORM::Action_SaveAllDataSetsExecute()
{
    bool posted = false;
    // Null entries are skipped. With one data set browsing, one in edit and one in insert state,
    // the last two are posted and the frames refresh once, after the loop.
    for (TDataSet* ds : FrameDataSets) {
        if (ds && (ds->State() == dsEdit || ds->State() == dsInsert)) {
            ds->Post();
            posted = true;
        }
    }
    if (posted)
        RefreshAllFrames();
}

bool TFRAME_DEFAULT_FORM::SelectRecord(TDataSet* FQuery, const QString& FTableName,
                                       const QString& FIDFieldName, const QString& ID, bool CheckArchivField)
{
    // A data set that is already open is refused untouched, even if it stands on the wanted
    // record, so close it first.
    if (!FQuery || FQuery->Active())
        return false;
    // Only the ID is quoted; table and field name go into the statement as they stand.
    QStringList lines{QStringLiteral("SELECT * FROM ") + FTableName, QStringLiteral("WHERE ") + FIDFieldName,
                      QStringLiteral(" = ") + sqlfSingleQuoted(ID, true)};
    if (CheckArchivField)
        lines << QStringLiteral("AND istArchiv = 0");
    if (auto* query = dynamic_cast<TADOQuery*>(FQuery)) {
        query->SQL.Clear();
        for (const QString& line : lines)
            query->SQL.Add(line);
    } else if (auto* dataSet = dynamic_cast<TOstraDevADODataSet*>(FQuery)) {
        dataSet->SetSQL(lines);
    }
    FQuery->Open();
    // No row or several rows give false, yet the data set stays open, so the caller has to close
    // it before trying another ID.
    return FQuery->RecordCount() == 1;
}
