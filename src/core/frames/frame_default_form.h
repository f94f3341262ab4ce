#pragma once

#include "core/frames/frame_default.h"

#include <vector>

class QToolBar;
class TDataSet;

// The older record base: a bottom tool bar, one action that posts every editable dataset of the
// frame, and the opening of one record by its id.
class TFRAME_DEFAULT_FORM : public TFRAME_DEFAULT
{
public:
    explicit TFRAME_DEFAULT_FORM(QWidget* parent = nullptr);

    QToolBar* ToolBar_Bottom = nullptr;
    QAction* Action_SaveAllDataSets = nullptr;

    // Posts each dataset of FrameDataSets in edit or insert state, in list order; when one was
    // posted, every frame of the location refreshes. An error stops the rest.
    virtual void Action_SaveAllDataSetsExecute();
    // Opens the record of FTableName whose FIDFieldName is ID in a closed ADO query or
    // dataset; true when exactly one row came back. Other datasets are left alone (false).
    static bool SelectRecord(TDataSet* FQuery, const QString& FTableName, const QString& FIDFieldName,
                             const QString& ID, bool CheckArchivField);

protected:
    std::vector<TDataSet*> FrameDataSets;
};
