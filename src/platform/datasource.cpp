/*
 * Carries dataset events to the controls and grids that show the data. A dataset calls DataEvent
 * on its source, which filters the event and hands it to each registered link, and the link's
 * notify() turns it into a virtual hook. Source and links remember the last state they announced,
 * so repeated state events cause no second call. Links register themselves through SetDataSource
 * and are not owned by the source; either side may be destroyed first.
 */
#include "platform/datasource.h"

#include <algorithm>

// Unregisters, so the source keeps no dangling pointer. Overrides in derived classes no longer run
// at this point; hooks called from here reach the base versions.
TDataLink::~TDataLink()
{
    SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource* source)
{
    if (m_source == source)
        return;
    if (m_source)
        m_source->removeLink(this);
    m_source = source;
    if (m_source)
        m_source->addLink(this);
    const bool active = Active();
    // Moving between two active sources skips ActiveChanged and reports only LayoutChanged below.
    if (active != m_active) {
        m_active = active;
        ActiveChanged();
    }
    m_editing = Editing();
    // Another dataset may hold other fields: links look theirs up again.
    if (m_active)
        LayoutChanged();
}

TDataSet* TDataLink::DataSet() const
{
    return m_source ? m_source->DataSet() : nullptr;
}

bool TDataLink::Active() const
{
    TDataSet* ds = DataSet();
    return ds && m_source->Enabled() && ds->Active();
}

bool TDataLink::Editing() const
{
    TDataSet* ds = DataSet();
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

bool TDataLink::Edit()
{
    if (!Active())
        return false;
    if (!Editing() && m_source->AutoEdit)
        DataSet()->Edit();
    // Asks the dataset again instead of assuming that Edit() took effect. With AutoEdit off, the
    // result is true only if editing had already begun.
    return Editing();
}

void TDataLink::notify(TDataEvent event, TField* field)
{
    switch (event) {
    case deUpdateState: {
        // Opening calls ActiveChanged and then DataSetChanged; closing calls only ActiveChanged.
        // Going from browsing to editing leaves active unchanged and calls just EditingChanged.
        const bool active = Active();
        if (active != m_active) {
            m_active = active;
            ActiveChanged();
            if (m_active)
                DataSetChanged();
        }
        const bool editing = Editing();
        if (editing != m_editing) {
            m_editing = editing;
            EditingChanged();
        }
        break;
    }
    case deFieldChange:
    case deRecordChange:
        if (m_active)
            RecordChanged(field);
        break;
    case deDataSetChange:
        if (m_active)
            DataSetChanged();
        break;
    case deDataSetScroll:
        if (m_active)
            DataSetScrolled(0);
        break;
    case deLayoutChange:
        if (m_active)
            LayoutChanged();
        break;
    case deUpdateRecord:
        if (m_active)
            UpdateData();
        break;
    case deCheckBrowseMode:
        break;
    }
}

void TFieldDataLink::SetFieldName(const QString& name)
{
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    updateField();
}

void TFieldDataLink::updateField()
{
    TDataSet* ds = DataSet();
    m_field = (Active() && ds && !m_fieldName.isEmpty()) ? ds->FindField(m_fieldName) : nullptr;
    Reset();
}

// Drops the pending-edit mark before the handler runs, so the control can replace its text with
// the field's value.
void TFieldDataLink::Reset()
{
    Modified = false;
    if (OnDataChange)
        OnDataChange(*this);
}

void TFieldDataLink::ActiveChanged()
{
    // The field is looked up first, so OnActiveChange already sees the new Field().
    updateField();
    if (OnActiveChange)
        OnActiveChange(*this);
}

void TFieldDataLink::LayoutChanged()
{
    updateField();
}

void TFieldDataLink::RecordChanged(TField* field)
{
    if (!m_field && Active())
        updateField();
    // A null field means the whole record changed; changes to other fields are ignored.
    if (!field || field == m_field)
        Reset();
}

void TFieldDataLink::EditingChanged()
{
    if (OnEditingChange)
        OnEditingChange(*this);
}

void TFieldDataLink::UpdateData()
{
    if (Modified && m_field && OnUpdateData)
        OnUpdateData(*this);
    Modified = false;
}

TDataSource::~TDataSource()
{
    SetDataSet(nullptr);
    // Each link removes itself from m_links during this call, so the loop walks a copy.
    for (TDataLink* link : std::vector<TDataLink*>(m_links))
        link->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->DetachDataSource(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->AttachDataSource(this);
    DataEvent(deUpdateState, nullptr);
    DataEvent(deDataSetChange, nullptr);
}

void TDataSource::SetEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    DataEvent(deUpdateState, nullptr);
}

TDataSetState TDataSource::State() const
{
    return m_dataSet && m_enabled ? m_dataSet->State() : dsInactive;
}

void TDataSource::DataEvent(TDataEvent event, TField* field)
{
    if (event == deUpdateState) {
        // State() yields dsInactive for a disabled source, so disabling one with an open dataset
        // reaches the links as a close.
        const TDataSetState s = State();
        if (s != m_lastState) {
            m_lastState = s;
            for (TDataLink* link : std::vector<TDataLink*>(m_links))
                link->notify(event, field);
            if (OnStateChange)
                OnStateChange(*this);
        }
        return;
    }
    if (!m_enabled && event != deUpdateRecord)
        return;
    // Iterates over a copy because a hook may add or remove links.
    for (TDataLink* link : std::vector<TDataLink*>(m_links))
        link->notify(event, field);
    if (event == deUpdateRecord) {
        if (OnUpdateData)
            OnUpdateData(*this);
    } else if (event == deFieldChange || event == deRecordChange || event == deDataSetChange ||
               event == deDataSetScroll || event == deLayoutChange) {
        if (OnDataChange && m_dataSet && m_dataSet->Active())
            OnDataChange(*this, event == deFieldChange ? field : nullptr);
    }
}

// Clears the pointer without detaching, as the dataset is already going away, then lets the links
// see the inactive state.
void TDataSource::DataSetDestroyed()
{
    m_dataSet = nullptr;
    DataEvent(deUpdateState, nullptr);
}

void TDataSource::addLink(TDataLink* link)
{
    m_links.push_back(link);
}

void TDataSource::removeLink(TDataLink* link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

void TFieldDataLink::Detach()
{
    // Handlers go first: leaving an active source runs ActiveChanged, which would otherwise call
    // back into a control that is being destroyed.
    OnDataChange = nullptr;
    OnEditingChange = nullptr;
    OnUpdateData = nullptr;
    OnActiveChange = nullptr;
    SetDataSource(nullptr);
}
